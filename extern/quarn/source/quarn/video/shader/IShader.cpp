// Shader description layout, as written into the current group of an
// attribute set:
//   "Name" (string)
//   group "Vertex Attributes": a group per attribute definition, named after
//     it, with "Type" (enum of attribute names) and "Index" (location)
//   "VertexAttributeMask" (int)
//   groups "Stage 0" and "Stage 1": "ParameterCount" (int), then group
//     "Parameters" with a group per definition, named after it: "Type" (enum of
//     parameter type names), "ValueType" (enum), "SubID", "ArraySize", "Index"
// Reading takes back the name, each attribute's type and location, each
// parameter's type and sub id, and the mask as stored; the counts, value
// types, array sizes and parameter indices are the program's own.

#include "quarn/video/shader/IShader.h"

#include "quarn/core/Printer.h"
#include "quarn/core/quarnAssert.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/video/shader/BakerMap.h"
#include "quarn/video/shader/EVertexAttribute.h"

namespace quarn {
namespace video {

namespace {

const char* const StageGroups[] = {"Stage 0", "Stage 1"};
static_assert(sizeof(StageGroups) / sizeof(StageGroups[0]) == ESS_COUNT, "one group name per stage");

// Lets definitions without a name still open a group, under the empty string, so each push keeps
// its matching pop.
const char* groupName(const core::SSharedString& name) { return name.isNull() ? "" : name.c_str(); }

// The value of an enumeration attribute when it names one of the first count
// entries; otherwise the current value, logged when a text was there.
u16 readEnum(io::IAttributes* in, const char* key, const char* const* names, u32 count, u16 current,
             const char* what) {
    const s32 value = in->getEnum(key, names);
    if (value >= 0 && (u32)value < count)
        return (u16)value;
    if (in->existsAttribute(key))
        os::Printer::logf(ELL_ERROR, "Unknown %s \"%s\" in shader description; the definition keeps its value", what,
                          in->getString(key).c_str());
    return current;
}

} // namespace

// Starts without attributes or lights; 0xFF in m_firstLightIndex means that no light parameter
// exists. The reference count of 0 leaves the first reference to whoever takes hold of the shader.
IShader::IShader(u16 id, const char* name, IVideoDriver* driver)
    : m_driver(driver),
      m_name(name ? name : ""),
      m_vertexAttributes(0),
      m_vertexAttributeMask(0),
      m_vertexAttributeCount(0),
      m_firstLightIndex(0xFF),
      m_valid(1),
      m_id(id) {
    setReferenceCount(0);
}

namespace {
// One notifier serves all shaders; while it is null, shaders are destroyed without notice.
IShader::TDestroyedNotifier DestroyedNotifier = 0;
} // namespace

void IShader::setDestroyedNotifier(TDestroyedNotifier notifier) { DestroyedNotifier = notifier; }

// Derived parts are already gone when this runs, so the notifier may use the pointer to identify
// the shader but not to reach anything a derived class added.
IShader::~IShader() {
    if (m_driver && DestroyedNotifier)
        DestroyedNotifier(m_driver, this);
}

const IShader::SParameterTable& IShader::table(E_SHADER_STAGE stage) const {
    QUARN_ASSERT(stage >= 0 && stage < ESS_COUNT);
    return m_parameters[stage];
}

const SShaderParameterDef* IShader::getParameterDefinitions(E_SHADER_STAGE stage) const {
    return table(stage).definitions;
}
u16 IShader::getParameterCount(E_SHADER_STAGE stage) const { return table(stage).count; }
u16 IShader::getAutomaticParameterCount(E_SHADER_STAGE stage) const { return table(stage).automaticCount; }

// Gives the first match at or after start, or 0xFFFF. To find further ones, pass the last result
// plus 1: if entries 0 and 2 have the type, start 0 gives 0, start 1 gives 2 and start 3 gives
// 0xFFFF.
u16 IShader::getParameterID(E_SHADER_PARAMETER_TYPE type, E_SHADER_STAGE stage, u16 start) const {
    const SParameterTable& t = table(stage);
    for (u32 i = start; i < t.count; ++i)
        if (t.definitions[i].type == (u16)type)
            return (u16)i;
    return 0xFFFF;
}

u16 IShader::getParameterID(const char* name, E_SHADER_STAGE stage, u16 start) const {
    const SParameterTable& t = table(stage);
    if (!name || start >= t.count)
        return 0xFFFF;
    // Interned names compare by entry, so a text never interned matches none.
    const core::SSharedString::SData* entry = core::SSharedString::SData::get(name, false);
    if (!entry)
        return 0xFFFF;
    for (u32 i = start; i < t.count; ++i)
        if (t.definitions[i].name.getData() == entry)
            return (u16)i;
    return 0xFFFF;
}

u8 IShader::getVertexAttributeDefIndex(E_VERTEX_ATTRIBUTE attribute) const {
    for (u32 i = 0; i < m_vertexAttributeCount; ++i)
        if (m_vertexAttributes[i].attribute == (u16)attribute)
            return (u8)i;
    return 0xFF;
}

// The array is kept by address, not copied, so it must outlive its use here, and
// deserializeAttributes writes into it. A null array counts as empty whatever count says. The mask
// is rebuilt from nothing, so bits of earlier definitions do not linger.
void IShader::setVertexAttributes(SShaderVertexAttributeDef* definitions, u8 count) {
    m_vertexAttributes = definitions;
    m_vertexAttributeCount = definitions ? count : 0;
    m_vertexAttributeMask = 0;
    for (u32 i = 0; i < m_vertexAttributeCount; ++i)
        m_vertexAttributeMask |= getVertexAttributeBit(m_vertexAttributes[i].attribute);
}

// Replaces the table of one stage, again by address, with a null array counting as empty. The
// light index is then recomputed over all stages, since the replaced table may have held the
// lowest one.
void IShader::setParameters(E_SHADER_STAGE stage, SShaderParameterDef* definitions, u16 count, u16 automaticCount) {
    QUARN_ASSERT(stage >= 0 && stage < ESS_COUNT);
    QUARN_ASSERT(automaticCount <= count);
    SParameterTable& t = m_parameters[stage];
    t.definitions = definitions;
    t.count = definitions ? count : 0;
    t.automaticCount = definitions ? automaticCount : 0;
    updateFirstLightIndex();
}

// Finds the lowest sub id among light parameters of all stages. Sub ids 2 and 1 in one stage and 3
// in the other give 1; without light parameters the result stays 0xFF.
void IShader::updateFirstLightIndex() {
    m_firstLightIndex = 0xFF;
    for (const SParameterTable& t : m_parameters)
        for (u32 i = 0; i < t.count; ++i)
            if (isLightMemberParameterType(t.definitions[i].type) && t.definitions[i].subId < m_firstLightIndex)
                m_firstLightIndex = t.definitions[i].subId;
}

// Shaders that pass the same key share one baker, made by the factory for the first of them, so a
// key must stand for everything the baker depends on. The map takes over the reference from the
// factory and drops it in releaseAll. On failure nothing is inserted, so a later call tries again.
void IShader::initBatchBaker(u32 key) const {
    TBakerMap& bakers = BakerMap();
    TBakerMap::iterator found = bakers.find(key);
    if (found == bakers.end()) {
        const TBatchBakerFactory factory = getBatchBakerFactory();
        IBatchBaker* baker = factory ? factory(*this) : 0;
        if (!baker) {
            os::Printer::log("No batch baker can be made for shader", m_name.c_str(), ELL_ERROR);
            return;
        }
        found = bakers.insert(TBakerMap::value_type(key, baker)).first;
    }
    m_batchBaker = found->second;
}

// Each push needs its pop, because later values go into whichever group is current. The mask is
// written after the attribute group is closed and so lands beside it, where deserializeAttributes
// looks for it.
void IShader::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    out->addString("Name", m_name.c_str(), true);
    out->push("Vertex Attributes");
    for (u32 i = 0; i < m_vertexAttributeCount; ++i) {
        const SShaderVertexAttributeDef& def = m_vertexAttributes[i];
        out->push(groupName(def.name));
        out->addEnum("Type", def.attribute, getStringsInternal((const E_VERTEX_ATTRIBUTE*)0), false);
        out->addInt("Index", def.location, false);
        out->pop();
    }
    out->pop();
    // Bit 31 would make the stored number negative; the cast back to u32 on reading restores the
    // same bits.
    out->addInt("VertexAttributeMask", (s32)m_vertexAttributeMask, true);
    for (u32 stage = 0; stage < ESS_COUNT; ++stage) {
        const SParameterTable& t = m_parameters[stage];
        out->push(StageGroups[stage]);
        out->addInt("ParameterCount", t.count, true);
        out->push("Parameters");
        for (u32 i = 0; i < t.count; ++i) {
            const SShaderParameterDef& def = t.definitions[i];
            out->push(groupName(def.name));
            out->addEnum("Type", def.type, getStringsInternal((const E_SHADER_PARAMETER_TYPE*)0), false);
            out->addEnum("ValueType", def.valueType, getStringsInternal((const E_SHADER_PARAMETER_VALUE_TYPE*)0), true);
            out->addInt("SubID", def.subId, false);
            out->addInt("ArraySize", (s32)def.arraySize, true);
            out->addInt("Index", (s32)def.index, true);
            out->pop();
        }
        out->pop();
        out->pop();
    }
}

// Goes through the definitions the shader already has and looks up each by name, not through the
// groups that are stored. Groups for unknown names are therefore ignored, and no definition is
// added or removed. The tables must be set before this call.
void IShader::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    m_name = in->getString("Name").c_str();
    in->push("Vertex Attributes");
    for (u32 i = 0; i < m_vertexAttributeCount; ++i) {
        SShaderVertexAttributeDef& def = m_vertexAttributes[i];
        in->push(groupName(def.name));
        def.attribute = readEnum(in, "Type", getStringsInternal((const E_VERTEX_ATTRIBUTE*)0), EVA_COUNT, def.attribute,
                                 "vertex attribute");
        const s32 location = in->getInt("Index");
        // The range is checked before narrowing, since 70000 would otherwise turn into location
        // 4464. A bad value is logged and the old location stays.
        if (location >= 0 && location <= 0xFFFF)
            def.location = (u16)location;
        else
            os::Printer::logf(ELL_ERROR, "Attribute location %d out of range in shader description", location);
        in->pop();
    }
    in->pop();
    for (u32 stage = 0; stage < ESS_COUNT; ++stage) {
        SParameterTable& t = m_parameters[stage];
        in->push(StageGroups[stage]);
        if (t.count) {
            in->push("Parameters");
            for (u32 i = 0; i < t.count; ++i) {
                SShaderParameterDef& def = t.definitions[i];
                in->push(groupName(def.name));
                def.type = readEnum(in, "Type", getStringsInternal((const E_SHADER_PARAMETER_TYPE*)0), ESPT_COUNT,
                                    def.type, "parameter type");
                const s32 subId = in->getInt("SubID");
                // Same guard for eight bits: 256 would otherwise become sub id 0 and could pass
                // for the first light.
                if (subId >= 0 && subId <= 0xFF)
                    def.subId = (u8)subId;
                else
                    os::Printer::logf(ELL_ERROR, "Parameter sub id %d out of range in shader description", subId);
                in->pop();
            }
            in->pop();
        }
        in->pop();
    }
    // The stored mask wins over the one the attributes give.
    m_vertexAttributeMask = (u32)in->getInt("VertexAttributeMask");
    // Must come after the loops, because both the parameter types and the sub ids it depends on
    // may have changed.
    updateFirstLightIndex();
}

} // namespace video
} // namespace quarn
