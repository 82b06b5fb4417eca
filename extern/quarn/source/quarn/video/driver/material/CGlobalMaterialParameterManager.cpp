/*
 * Keeps parameters shared between materials: definitions in a registry that gives out ids, and
 * values in one growing byte block that each definition points into by offset. addParameter aligns
 * an offset at the end of the used bytes, grows the block through reserve and then registers the
 * definition. Removing a parameter does not move the others, so their offsets stay valid but the
 * block is no longer contiguous, and pack then leaves it alone. Loading checks the stored
 * definitions and values first, registers the parameters second and reads the values last.
 */
#include "quarn/video/driver/material/CGlobalMaterialParameterManager.h"

#include "quarn/core/Printer.h"
#include "quarn/core/quarnAlloc.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/attributes/SAttributeReadWriteOptions.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace quarn {
namespace video {

namespace detail {
namespace globalmaterialparametermanager {

// Hands the removed id back to the owning manager, which can then let go of what the value holds.
// addParameter sets the owner after insertion; without one there is nothing to tell.
void SPropeties::onRemove(void*, u16 id) {
    if (manager)
        manager->dropParameter(id);
}

} // namespace globalmaterialparametermanager
} // namespace detail

namespace {

typedef detail::SShaderParameterTypeInspection Inspection;

// No parameter set needs more than this; a larger request comes from a bad
// document and would only exhaust memory.
const u32 MaxBlockSize = 1u << 24;

// Rounds up to a multiple, for example 13 with alignment 4 to 16. The alignment must not be 0.
u32 alignUp(u32 value, u32 alignment) { return (value + alignment - 1) / alignment * alignment; }

// The null pointer is never a real object; its type alone selects the overload that returns the
// matching name table.
const char* const* typeNames() { return getStringsInternal((const E_SHADER_PARAMETER_TYPE*)0); }
const char* const* valueTypeNames() { return getStringsInternal((const E_SHADER_PARAMETER_VALUE_TYPE*)0); }

// Null options mean the full form, with definitions.
bool valuesOnly(const io::SAttributeReadWriteOptions* options) {
    return options && options->has(io::SAttributeReadWriteOptions::EF_VALUES_ONLY);
}

} // namespace

// An empty block counts as contiguous and tight, so pack has nothing to do until a parameter is
// added.
CGlobalMaterialParameterManager::CGlobalMaterialParameterManager(IVideoDriver* driver)
    : m_driver(driver), m_begin(0), m_used(0), m_capacityEnd(0), m_contiguous(true), m_tight(true),
      m_autoPacking(true) {}

CGlobalMaterialParameterManager::~CGlobalMaterialParameterManager() { delete[] m_begin; }

// Makes room for needed bytes in total, not in addition. On success the block may have moved, so
// pointers into it from before the call must not be used again.
bool CGlobalMaterialParameterManager::reserve(u32 needed) {
    const u32 capacity = getCapacity();
    if (needed <= capacity)
        return true;
    // Starts at 1 because doubling 0 would never end, and is 64-bit so that doubling cannot wrap.
    // A capacity of 64 asked for 200 grows to 256.
    u64 grown = capacity == 0 ? 1 : capacity;
    while (grown < needed)
        grown *= 2;
    // The old block is freed only after this succeeds, so a failed allocation leaves the values
    // and pointers intact.
    u8* block = new (std::nothrow) u8[(std::size_t)grown];
    if (!block)
        return false;
    const u32 used = getUsedSize();
    if (used)
        std::memcpy(block, m_begin, used);
    // Space beyond the used bytes is kept zero, so a new parameter starts from zero bytes and not
    // from leftovers.
    std::memset(block + used, 0, (std::size_t)grown - used);
    delete[] m_begin;
    m_begin = block;
    m_used = block + used;
    m_capacityEnd = block + grown;
    return true;
}

// Returns the new id, or 0xFFFF on failure. A name already registered gives its existing id, and
// the type and array size asked for are then ignored.
u16 CGlobalMaterialParameterManager::addParameter(const char* name, E_SHADER_PARAMETER_TYPE type,
                                                  E_SHADER_PARAMETER_VALUE_TYPE valueType, u32 arraySize, u8 subId) {
    if (!name || !name[0]) {
        os::Printer::log("addParameter", "invalid parameter name", ELL_ERROR);
        return 0xFFFF;
    }
    const u16 existing = m_registry.getId(name);
    if (existing != 0xFFFF) {
        os::Printer::log("Global parameter exists already", name, ELL_WARNING);
        return existing;
    }
    // Types index the value-type tables: anything outside them is refused,
    // not only the "unknown" marker.
    if ((u32)type >= ESPT_COUNT) {
        os::Printer::log(name, "unknown parameter type", ELL_ERROR);
        return 0xFFFF;
    }
    if ((u32)valueType >= ESPVT_COUNT) {
        os::Printer::log(name, "unknown parameter value type", ELL_ERROR);
        return 0xFFFF;
    }
    if (arraySize == 0) {
        os::Printer::log(name, "null array size", ELL_ERROR);
        return 0xFFFF;
    }
    // With 13 bytes used and an alignment of 4, the value starts at 16 and 3 bytes stay as
    // padding. Two elements of 16 bytes then make needed 48.
    const u32 offset = alignUp(getUsedSize(), Inspection::ValueTypeAlignment[valueType]);
    const u64 needed = (u64)offset + (u64)arraySize * Inspection::ValueTypeSize[valueType];
    // The 64-bit total is compared with the limit first, so the cast to u32 cannot lose bits.
    if (needed > MaxBlockSize || !reserve((u32)needed)) {
        os::Printer::log(name, "parameter block too large", ELL_ERROR);
        return 0xFFFF;
    }
    // Must follow reserve, which may have replaced m_begin.
    m_used = m_begin + needed;
    // Tight means no spare capacity: true when 64 bytes are needed and the capacity is 64, false
    // when only 48 are.
    m_tight = m_contiguous && getCapacity() == needed;

    SShaderParameterDef def;
    def.name = name;
    def.type = (u16)type;
    def.valueType = (u8)valueType;
    def.subId = subId;
    def.arraySize = arraySize;
    def.index = offset;
    const u16 id = m_registry.insert(def.name.c_str(), def);
    if (id != 0xFFFF)
        m_registry.getProperties(id).manager = this;
    return id;
}

const SShaderParameterDef* CGlobalMaterialParameterManager::getParameterDef(u16 id) const {
    const SShaderParameterDef& def = m_registry.get(id);
    // The registry returns a reference even for an id that names nothing; a null name marks that
    // case and becomes a null pointer here.
    return def.name.isNull() ? 0 : &def;
}

bool CGlobalMaterialParameterManager::remove(u16 id) {
    if (!m_registry.remove(id, false))
        return false;
    // The removed value's bytes stay in the block as a hole, and m_used does not shrink.
    m_contiguous = false;
    return true;
}

u16 CGlobalMaterialParameterManager::removeAll() {
    const u16 removed = m_registry.removeAll(false);
    if (removed)
        m_contiguous = false;
    return removed;
}

u16 CGlobalMaterialParameterManager::removeUnused() { return removeAll(); }

void CGlobalMaterialParameterManager::clearParameters() { dropParameters(); }

// The id is not checked here, unlike in getUseCount, so it must be a registered one.
void CGlobalMaterialParameterManager::grabInternal(u16 id) { ++m_registry.getProperties(id).useCount; }

void CGlobalMaterialParameterManager::dropInternal(u16 id) { --m_registry.getProperties(id).useCount; }

u32 CGlobalMaterialParameterManager::getUseCount(u16 id) const {
    return getParameterDef(id) ? m_registry.getProperties(id).useCount : 0;
}

// Trims spare capacity by moving the used bytes into a block of exactly their size. Offsets do not
// change, but addresses do. If the allocation fails, the larger block simply stays.
void CGlobalMaterialParameterManager::pack() {
    if (!m_contiguous || m_tight)
        return;
    const u32 used = getUsedSize();
    // With nothing used no block is allocated, and the three pointers all become null.
    u8* block = used ? new (std::nothrow) u8[used] : 0;
    if (used && !block)
        return;
    if (used)
        std::memcpy(block, m_begin, used);
    delete[] m_begin;
    m_begin = block;
    m_used = block + used;
    m_capacityEnd = m_used;
    m_tight = true;
}

void CGlobalMaterialParameterManager::setAutoPacking(bool enabled) {
    if (enabled == m_autoPacking)
        return;
    m_autoPacking = enabled;
    // Switching on packs at once; switching off leaves the block as it is.
    if (enabled)
        pack();
}

// Writes bare values for the values-only form, otherwise a "Definitions" group followed by a
// "Content" group, the layout deserializeAttributes expects.
void CGlobalMaterialParameterManager::serializeAttributes(io::IAttributes* out,
                                                          io::SAttributeReadWriteOptions* options) const {
    if (valuesOnly(options)) {
        IMaterialParameters::serializeAttributes(out);
        return;
    }
    out->push("Definitions");
    out->addInt("ParameterCount", (s32)m_registry.size(), false);
    u32 n = 0;
    // Groups are numbered by position and not by id, so ids freed by removal leave no gaps in the
    // Param_ numbers that readDefinitions counts through.
    for (TRegistry::const_iterator it = m_registry.idBegin(); it != m_registry.idEnd(); ++it, ++n) {
        const SShaderParameterDef& def = *getParameterDef(it->second.id);
        char group[24];
        std::snprintf(group, sizeof(group), "Param_%u", n);
        out->push(group);
        out->addString("Name", def.name.c_str(), false);
        out->addEnum("Type", (s32)def.type, typeNames(), false);
        out->addEnum("ValueType", (s32)def.valueType, valueTypeNames(), false);
        out->addInt("ArraySize", (s32)def.arraySize, false);
        out->pop();
    }
    out->pop();
    out->push("Content");
    IMaterialParameters::serializeAttributes(out);
    out->pop();
}

namespace {

// One definition as a document states it.
struct SStoredDefinition {
    core::stringc name;
    // The numbers stay signed, so that a negative one from the document can be refused before it
    // is cast to an unsigned type.
    s32 type;
    s32 valueType;
    s32 arraySize;
};

bool readDefinitions(io::IAttributes* in, std::vector<SStoredDefinition>& definitions) {
    if (!detail::parameterblock::enterExistingGroup(in, "Definitions")) {
        os::Printer::log("Global parameters: no \"Definitions\" group", ELL_ERROR);
        return false;
    }
    const s32 count = in->getInt("ParameterCount");
    // Each definition has a group of its own, so the groups bound the count.
    bool valid = count >= 0 && count <= in->getGroupsCount();
    for (s32 n = 0; valid && n < count; ++n) {
        char group[24];
        std::snprintf(group, sizeof(group), "Param_%d", n);
        if (!detail::parameterblock::enterExistingGroup(in, group)) {
            valid = false;
            // Only "Definitions" is open at this point, and the pop after the loop closes it.
            break;
        }
        SStoredDefinition def;
        def.name = in->getString("Name");
        def.type = in->getEnum("Type", typeNames());
        def.valueType = in->getEnum("ValueType", valueTypeNames());
        def.arraySize = in->getInt("ArraySize");
        // Leaves the group before judging its contents, so the nesting is balanced for an invalid
        // definition too.
        in->pop();
        // Upper limits of the types are not tested here; deserializeAttributes and addParameter
        // deal with those.
        valid = !def.name.empty() && def.type >= 0 && def.valueType >= 0 && def.arraySize > 0;
        definitions.push_back(def);
    }
    in->pop();
    if (!valid)
        os::Printer::log("Global parameters: the definitions are incomplete or invalid", ELL_ERROR);
    return valid;
}

} // namespace

// The values-only form reads into parameters that are already registered. The full form returns
// false before registering anything if a definition or value group fails its check.
bool CGlobalMaterialParameterManager::deserializeAttributes(io::IAttributes* in,
                                                            io::SAttributeReadWriteOptions* options) {
    if (valuesOnly(options))
        return IMaterialParameters::deserializeAttributes(in);
    std::vector<SStoredDefinition> definitions;
    if (!readDefinitions(in, definitions))
        return false;
    // Check the values against the definitions they will have (a registered
    // name keeps its own) before registering anything.
    if (!detail::parameterblock::enterExistingGroup(in, "Content")) {
        os::Printer::log("Global parameters: no \"Content\" group", ELL_ERROR);
        return false;
    }
    bool valid = true;
    for (const SStoredDefinition& stored : definitions) {
        const SShaderParameterDef* registered = getParameterDef(m_registry.getId(stored.name.c_str()));
        SShaderParameterDef def;
        if (registered) {
            def = *registered;
        } else {
            def.name = stored.name.c_str();
            // A plain cast to u8 could turn a bad number into a good one, as 257 would become 1.
            // Out-of-range types are therefore mapped to the unknown marker before the check.
            def.valueType = (u8)(stored.valueType < ESPVT_COUNT ? stored.valueType : ESPVT_UNKNOWN);
            def.arraySize = (u32)stored.arraySize;
        }
        // After the first failure the remaining groups are not checked, but the loop still ends
        // normally and the pop below runs.
        valid = valid && detail::parameterblock::checkParameterGroup(def, in);
    }
    in->pop();
    if (!valid)
        return false;
    // Names already registered only produce a warning and keep their definition and id. The
    // document stores no sub-id, so new parameters get 0xFF.
    for (const SStoredDefinition& stored : definitions)
        addParameter(stored.name.c_str(), (E_SHADER_PARAMETER_TYPE)stored.type,
                     (E_SHADER_PARAMETER_VALUE_TYPE)stored.valueType, (u32)stored.arraySize, 0xFF);
    // Entered a second time because values can be read only once their parameters exist. The
    // result is not tested, as the same group was found above.
    detail::parameterblock::enterExistingGroup(in, "Content");
    const bool read = IMaterialParameters::deserializeAttributes(in);
    in->pop();
    return read;
}

} // namespace video
} // namespace quarn
