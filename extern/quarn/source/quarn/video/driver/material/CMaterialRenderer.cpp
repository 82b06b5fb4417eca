// A renderer is one block: the fields, the technique records, the parameter
// definitions, the default values, the passes, the binding area (per pass its
// bound ids, then its binding pairs), the name and the techniques' order
// steps (at most one per binding and one end per pass). Regions are aligned for
// what they hold, since this build's pointers are 8 bytes.

#include "quarn/video/driver/material/CMaterialRenderer.h"

#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/video/driver/material/CGlobalMaterialParameterManager.h"
#include "quarn/video/driver/material/IMaterialServices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace quarn {
namespace video {

namespace {

typedef detail::material_renderer_manager::STechniqueList STechniqueList;

// Rounds by division rather than masking, so the alignment needs only to be nonzero. A value of 97
// with alignment 8 gives 104 / 8 * 8 = 104, and a value already on a multiple stays put.
std::size_t alignUp(std::size_t value, std::size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Region offsets of a renderer's block.
struct SLayout {
    // Byte offsets from the start of the block, which is also the address of the renderer itself;
    // total is the size to allocate.
    std::size_t techniques;
    std::size_t parameters;
    std::size_t data;
    std::size_t passes;
    std::size_t bindings;
    std::size_t name;
    std::size_t order;
    std::size_t total;

    // Each region starts where the previous one ends, rounded up to the alignment of its element
    // type. The layout is a pure function of the six arguments, which lets allocate size the block
    // and the constructor find the same regions again without storing the offsets.
    SLayout(u8 techniqueCount, u16 parameterCount, u32 dataSize, u16 passCount, u16 bindingCount,
            std::size_t nameLength) {
        techniques = alignUp(sizeof(CMaterialRenderer), alignof(CMaterialRenderer::STechnique));
        parameters = alignUp(techniques + techniqueCount * sizeof(CMaterialRenderer::STechnique),
                             alignof(SShaderParameterDef));
        data = alignUp(parameters + parameterCount * sizeof(SShaderParameterDef), 16);
        passes = alignUp(data + dataSize, alignof(SRenderPass));
        bindings = alignUp(passes + passCount * sizeof(SRenderPass), alignof(SShaderParameterBinding));
        // Per binding one id and one pair: six bytes.
        name = bindings + (std::size_t)bindingCount * (sizeof(u16) + sizeof(SShaderParameterBinding));
        // The extra byte is the terminating zero of the name, reserved even when the length is 0.
        order = alignUp(name + nameLength + 1, alignof(CMaterialRenderer::SOrderStep));
        total = order + ((std::size_t)bindingCount + passCount) * sizeof(CMaterialRenderer::SOrderStep);
    }
};

// Sums in 32 bits and narrows at the end, so the passes of all techniques together must fit in 16
// bits.
u16 countPasses(const STechniqueList& list) {
    u32 passes = 0;
    for (u8 t = 0; t < list.count; ++t)
        passes += list.techniques[t].passCount;
    return (u16)passes;
}

// Each stage numbers its automatic parameters first, and the rest are what a material binds. A
// stage with 7 parameters of which 3 are automatic adds 4 to the sum.
u16 bindableCount(const IShader& shader) {
    u32 count = 0;
    for (u32 stage = 0; stage < ESS_COUNT; ++stage)
        count += (u32)(shader.getParameterCount((E_SHADER_STAGE)stage) -
                       shader.getAutomaticParameterCount((E_SHADER_STAGE)stage));
    return (u16)count;
}

bool isIndirectType(u32 type) { return type == ESPT_TEXTURE || type == ESPT_LIGHT || type == ESPT_TEXTURE_BIAS; }

} // namespace

// Measures the block, allocates it in one piece and constructs the renderer at its start. A failed
// allocation returns a null pointer instead of throwing, so callers must test the result.
boost::intrusive_ptr<CMaterialRenderer>
CMaterialRenderer::allocate(IMaterialServices* driver, u16 id, const char* name, const STechniqueList& techniques,
                            u16 parameterCount, const SShaderParameterDef* const* parameters, u32 dataSize,
                            u16 bindingCount, const u16* boundIds) {
    const u16 passCount = countPasses(techniques);
    const SLayout layout(techniques.count, parameterCount, dataSize, passCount, bindingCount,
                         name ? std::strlen(name) : 0);
    void* block = ::operator new(layout.total, std::nothrow);
    if (!block)
        return boost::intrusive_ptr<CMaterialRenderer>();
    // The constructor relies on these zeros behind the renderer object: a null name writes nothing
    // into the name region, and the zero left there makes it an empty string.
    std::memset(block, 0, layout.total);
    CMaterialRenderer* renderer = new (block) CMaterialRenderer(driver, id, name, techniques, passCount,
                                                                parameterCount, parameters, dataSize, bindingCount,
                                                                boundIds);
    return boost::intrusive_ptr<CMaterialRenderer>(renderer);
}

// Builds the regions in order of dependency: definitions, then passes with their bindings, then
// the order steps, which read both. The technique mask has one bit per technique, so 3 techniques
// give (1 << 3) - 1 = 7; from 16 on it is 0xFFFF, which also keeps the shift within range.
CMaterialRenderer::CMaterialRenderer(IMaterialServices* driver, u16 id, const char* name,
                                     const STechniqueList& techniques, u16 passCount, u16 parameterCount,
                                     const SShaderParameterDef* const* parameters, u32 dataSize, u16 bindingCount,
                                     const u16* boundIds)
    : m_driver(driver), m_id(id), m_parameterCount(parameterCount), m_techniqueCount(techniques.count),
      m_techniqueMask((u16)(techniques.count >= 16 ? 0xFFFFu : (1u << techniques.count) - 1)), m_passCount(passCount),
      m_dataSize(dataSize) {
    u8* base = reinterpret_cast<u8*>(this);
    // Must receive the same values allocate used for its layout, or the regions would run past the
    // block.
    const SLayout layout(techniques.count, parameterCount, dataSize, passCount, bindingCount,
                         name ? std::strlen(name) : 0);
    m_techniques = reinterpret_cast<STechnique*>(base + layout.techniques);
    m_parameters = reinterpret_cast<SShaderParameterDef*>(base + layout.parameters);
    m_data = base + layout.data;
    m_passes = reinterpret_cast<SRenderPass*>(base + layout.passes);
    // A cursor through the binding area. buildPass takes it and boundIds by reference and moves
    // both forward, so each pass starts where the one before it stopped.
    u16* area = reinterpret_cast<u16*>(base + layout.bindings);

    // Definitions first: grouping the bindings reads their types.
    for (u16 p = 0; p < parameterCount; ++p)
        new (&m_parameters[p]) SShaderParameterDef(*parameters[p]);

    // The passes of all techniques lie in one run, each technique pointing at its own part. The
    // destructor depends on this when it walks m_passes with a single index.
    SRenderPass* pass = m_passes;
    for (u8 t = 0; t < techniques.count; ++t) {
        const detail::material_renderer_manager::STechniqueDesc& desc = techniques.techniques[t];
        STechnique* technique = new (&m_techniques[t]) STechnique();
        technique->name = desc.name;
        technique->passCount = desc.passCount;
        technique->passes = pass;
        for (u8 p = 0; p < desc.passCount; ++p, ++pass)
            buildPass(*new (pass) SRenderPass(), desc.passes[p], area, boundIds);
    }
    // One cursor for all techniques, as with the binding area: buildOrder leaves it behind the
    // last step it wrote.
    SOrderStep* steps = reinterpret_cast<SOrderStep*>(base + layout.order);
    for (u8 t = 0; t < techniques.count; ++t)
        buildOrder(m_techniques[t], steps);
    char* ownName = reinterpret_cast<char*>(base + layout.name);
    if (name)
        std::strcpy(ownName, name);
    m_name = ownName;
}

// Fills one pass from its description and consumes its share of the ids. The caller's ids must
// therefore be ordered by technique, pass, stage and parameter, with nothing in between.
void CMaterialRenderer::buildPass(SRenderPass& pass, const SRenderPass& desc, u16*& area, const u16*& boundIds) {
    pass.state = desc.state;
    pass.shader = desc.shader;
    pass.renderStateChanged = 1;
    // Neither cursor moves for such a pass, so the caller's id array must hold no entries for it.
    if (!desc.bindings || !desc.shader)
        return;
    const u16 n = bindableCount(*desc.shader);
    pass.bindingCount = n;
    if (n == 0)
        return;
    // The pass takes 3 * n 16-bit units: n ids, then n pairs. With n = 4 that is 4 + 8 units, or
    // 24 bytes. The ids stay in parameter order and keep their global bit, while the pairs are
    // regrouped below.
    pass.boundIds = area;
    std::memcpy(pass.boundIds, boundIds, n * sizeof(u16));
    boundIds += n;
    area += n;
    pass.bindings = reinterpret_cast<SShaderParameterBinding*>(area);
    area += 2 * n;
    // Runs on across the stages, so it matches each slot with the id at the same place in
    // boundIds. The slot carries its stage in the high part: parameter 3 of stage 0 is 3, of stage
    // 1 it is 0x8003.
    u16 next = 0;
    for (u32 stage = 0; stage < ESS_COUNT; ++stage) {
        const u16 first = desc.shader->getAutomaticParameterCount((E_SHADER_STAGE)stage);
        const u16 end = desc.shader->getParameterCount((E_SHADER_STAGE)stage);
        for (u16 k = first; k < end; ++k, ++next)
            pass.bindings[next] = SShaderParameterBinding{(u16)(k + stage * 0x8000u), pass.boundIds[next]};
    }
    // Takes one reference per occurrence, so a global bound twice is grabbed twice. The destructor
    // walks the same ids and drops as many; without a driver neither side does anything.
    for (u16 i = 0; i < n; ++i)
        if ((pass.boundIds[i] & GlobalParameterBit) && m_driver)
            m_driver->getGlobalMaterialParameterManager()->grabInternal(pass.boundIds[i] & ~GlobalParameterBit);
    groupBindings(pass);
}

// Three stable groups, so the driver runs one loop per kind: renderer values,
// renderer textures, lights and texture biases, globals (bit cleared).
void CMaterialRenderer::groupBindings(SRenderPass& pass) {
    // Sources 5 (global), 2 (value), 1 (texture), 0 (value) come out as 2, 0, 1, 5 with
    // directCount 2 and indirectCount 1.
    const u16 n = pass.bindingCount;
    const core::SScopedEnableProcessBufferHeapExcess excess(true);
    core::SScopedProcessArray<SShaderParameterBinding> scratch(n);
    SShaderParameterBinding* original = scratch.get();
    QUARN_ASSERT(original);
    // The pairs are rewritten in place, so the groups must be picked from a copy that keeps the
    // original order and the global bits.
    std::memcpy(original, pass.bindings, n * sizeof(SShaderParameterBinding));
    enum E_GROUP { EG_DIRECT, EG_INDIRECT, EG_GLOBAL };
    // The global bit has to be tested first, since a global's id does not index this renderer's
    // own definitions. An id without a definition counts as direct.
    auto groupOf = [&](const SShaderParameterBinding& binding) {
        if (binding.source & GlobalParameterBit)
            return EG_GLOBAL;
        const SShaderParameterDef* def = getParameterDef(binding.source);
        return def && isIndirectType(def->type) ? EG_INDIRECT : EG_DIRECT;
    };
    u16 counts[3] = {0, 0, 0};
    u16 out = 0;
    // One sweep over the copy per group keeps the order inside each group. The bit can be cleared
    // on output because from here on the position of a pair tells its group.
    for (int group = EG_DIRECT; group <= EG_GLOBAL; ++group) {
        for (u16 i = 0; i < n; ++i) {
            if (groupOf(original[i]) != group)
                continue;
            pass.bindings[out++] = SShaderParameterBinding{original[i].slot, (u16)(original[i].source & ~GlobalParameterBit)};
            ++counts[group];
        }
    }
    // The number of globals is not stored: it is bindingCount less these two counts.
    pass.directCount = counts[EG_DIRECT];
    pass.indirectCount = counts[EG_INDIRECT];
}

// The general comparison's rules, resolved once: a differing texture
// anywhere in a pass decides before any value; among the other values the
// first differing byte decides, and a value of unknown type ends the pass's
// comparison as "not less". Neighbouring byte values merge into one step
// (comparing them one after the other is comparing their joined bytes).
namespace {

// A texture slot stands for its pointer's bytes, a matrix slot for its
// record's 68 bytes; an unknown value ends the key.
u32 orderKeyLength(const CMaterialRenderer::SOrderStep* step, u8 passCount) {
    // The unit of a step's length depends on its kind: slots for textures and matrices, bytes for
    // plain values. Two texture slots, 12 value bytes and one matrix give 16 + 12 + 68 = 96 with
    // 8-byte pointers.
    typedef CMaterialRenderer::SOrderStep SStep;
    u32 length = 0;
    // Steps carry no count, so the walk is bounded by the pass ends. Only an end step advances the
    // pass, while every step advances the pointer.
    for (u8 pass = 0; pass < passCount; ++step) {
        switch (step->kind) {
        case SStep::EOK_PASS_END:
            ++pass;
            break;
        case SStep::EOK_TEXTURES:
            length += step->length * (u32)sizeof(uintptr_t);
            break;
        case SStep::EOK_BYTES:
            length += step->length;
            break;
        case SStep::EOK_MATRICES:
            length += step->length * 68;
            break;
        default:
            // Leaves the whole walk, not just this pass: steps of later passes add nothing to the
            // length.
            return length;
        }
    }
    return length;
}

} // namespace

// Writes, per pass, the texture steps, then the value steps, then an end. A binding yields at most
// one step, because the second loop skips the textures the first one wrote; the size reserved for
// the order region rests on that. Globals yield none, as their values are not in the material's
// own block.
void CMaterialRenderer::buildOrder(STechnique& technique, SOrderStep*& area) const {
    typedef detail::SShaderParameterTypeInspection Inspection;
    technique.order = area;
    for (u8 p = 0; p < technique.passCount; ++p) {
        const SRenderPass& pass = technique.passes[p];
        const u16 count = pass.boundIds ? pass.bindingCount : 0;
        for (u16 i = 0; i < count; ++i) {
            const SShaderParameterDef* def =
                pass.boundIds[i] & GlobalParameterBit ? 0 : getParameterDef(pass.boundIds[i]);
            // Textures get their own loop ahead of the values because a differing texture decides
            // first, wherever in the pass it is bound.
            if (def && Inspection::isValid(def->valueType) && def->type == ESPT_TEXTURE)
                *area++ = SOrderStep{def->index, def->arraySize, SOrderStep::EOK_TEXTURES,
                                     Inspection::ValueTypeSize[def->valueType]};
        }
        // The byte step that a following value may still extend, or null when a new one must be
        // started.
        SOrderStep* previous = 0;
        for (u16 i = 0; i < count; ++i) {
            const SShaderParameterDef* def =
                pass.boundIds[i] & GlobalParameterBit ? 0 : getParameterDef(pass.boundIds[i]);
            if (!def)
                continue;
            // Checked before the texture test, so a texture of unknown value type ends the values
            // too. The end step is still written after the break, which keeps the walk over the
            // passes intact.
            if (!Inspection::isValid(def->valueType)) {
                *area++ = SOrderStep{0, 0, SOrderStep::EOK_UNKNOWN, 0};
                break;
            }
            if (def->type == ESPT_TEXTURE)
                continue;
            const u8 size = Inspection::ValueTypeSize[def->valueType];
            if (def->valueType == ESPVT_FLOAT4X4) {
                *area++ = SOrderStep{def->index, def->arraySize, SOrderStep::EOK_MATRICES, size};
                // Without this reset a value bound after the matrix could join a step before it
                // and be compared too early. Skipped textures and globals need no reset, since
                // they have no place among the value steps.
                previous = 0;
            } else if (previous && previous->offset + previous->length == def->index) {
                // A value of 12 bytes at offset 16 followed by one of 4 bytes at offset 28 becomes
                // a single step of 16 bytes at 16. A gap between them, or a different binding
                // order, starts a new step.
                previous->length += def->arraySize * size;
            } else {
                // Taken before the cursor moves, so it points at the step written next.
                previous = area;
                *area++ = SOrderStep{def->index, def->arraySize * size, SOrderStep::EOK_BYTES, 0};
            }
        }
        *area++ = SOrderStep{0, 0, SOrderStep::EOK_PASS_END, 0};
    }
    // Needs the finished steps, including the last pass end that stops the walk.
    technique.orderKeyLength = orderKeyLength(technique.order, technique.passCount);
}

// The regions were built by placement new, so their elements are destroyed by hand here.
// dropParameters runs first, while the definitions, techniques and passes all still exist.
CMaterialRenderer::~CMaterialRenderer() {
    dropParameters();
    CGlobalMaterialParameterManager* globals = m_driver ? m_driver->getGlobalMaterialParameterManager() : 0;
    for (u16 p = 0; p < m_passCount; ++p) {
        SRenderPass& pass = m_passes[p];
        // Reads boundIds, not the bindings, because grouping cleared the global bit there. This
        // has to happen before the pass is destroyed.
        if (globals && pass.boundIds)
            for (u16 i = 0; i < pass.bindingCount; ++i)
                if (pass.boundIds[i] & GlobalParameterBit)
                    globals->dropInternal(pass.boundIds[i] & ~GlobalParameterBit);
        pass.~SRenderPass();
    }
    for (u8 t = 0; t < m_techniqueCount; ++t)
        m_techniques[t].~STechnique();
    for (u16 p = 0; p < m_parameterCount; ++p)
        m_parameters[p].~SShaderParameterDef();
}

// Finds the first match at or after start, or 0xFFFF. To visit all parameters of a type, call
// again with the last result plus 1 and stop at 0xFFFF, since adding 1 to that would wrap a 16-bit
// id to 0.
u16 CMaterialRenderer::getParameterID(E_SHADER_PARAMETER_TYPE type, u16 start) const {
    for (u16 id = start; id < m_parameterCount; ++id)
        if (m_parameters[id].type == (u16)type)
            return id;
    return 0xFFFF;
}

// Compares shared string entries by address, not by characters. A null name, or one for which no
// entry is found, ends the search before it starts.
u16 CMaterialRenderer::getParameterID(const char* name, u16 start) const {
    const core::SSharedString::SData* entry = name ? core::SSharedString::SData::get(name, false) : 0;
    if (!entry)
        return 0xFFFF;
    for (u16 id = start; id < m_parameterCount; ++id)
        if (m_parameters[id].name.getData() == entry)
            return id;
    return 0xFFFF;
}

// Same lookup as for parameter names, with 255 meaning not found. If two techniques share a name,
// the lower index wins.
u8 CMaterialRenderer::getTechniqueID(const char* name) const {
    const core::SSharedString::SData* entry = name ? core::SSharedString::SData::get(name, false) : 0;
    if (!entry)
        return 255;
    for (u8 t = 0; t < m_techniqueCount; ++t)
        if (m_techniques[t].name.getData() == entry)
            return t;
    return 255;
}

void CMaterialRenderer::setRenderState(u8 technique, u8 pass, const detail::renderpass::SRenderState& state) {
    QUARN_ASSERT(technique < m_techniqueCount && pass < m_techniques[technique].passCount);
    SRenderPass& target = m_techniques[technique].passes[pass];
    // Setting an equal state leaves the changed flag as it was, so repeated calls with the same
    // state do not raise it.
    if (target.state == state)
        return;
    target.state = state;
    target.renderStateChanged = 1;
}

// Counts distinct light parameters, not bindings: a light bound in several slots counts once.
u16 CMaterialRenderer::getBindedLightCount(u8 technique, u8 pass) const {
    QUARN_ASSERT(technique < m_techniqueCount && pass < m_techniques[technique].passCount);
    const SRenderPass& source = m_techniques[technique].passes[pass];
    if (!source.boundIds || source.bindingCount == 0)
        return 0;
    const core::SScopedEnableProcessBufferHeapExcess excess(true);
    core::SScopedProcessArray<u16> lights(source.bindingCount);
    u16* found = lights.get();
    QUARN_ASSERT(found);
    u16 count = 0;
    for (u16 i = 0; i < source.bindingCount; ++i) {
        const u16 id = source.boundIds[i];
        // The range test comes first because the id is used as an index right after it.
        if (id < m_parameterCount && m_parameters[id].type == ESPT_LIGHT)
            found[count++] = id;
    }
    // unique removes only neighbouring duplicates, hence the sort: ids 4, 2, 4 become 2, 4, 4 and
    // then 2, 4, which counts 2.
    std::sort(found, found + count);
    return (u16)(std::unique(found, found + count) - found);
}

// Writes nested groups, techniques by name and passes by number. Each push has its pop, and the
// group names must stay the same as those deserializeAttributes enters.
void CMaterialRenderer::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    out->addString("Name", m_name, true);
    out->push("Parameter Defaults");
    IMaterialParameters::serializeAttributes(out);
    out->pop();
    out->push("Techniques");
    for (u8 t = 0; t < m_techniqueCount; ++t) {
        const STechnique& technique = m_techniques[t];
        // A group needs a name: a technique without one has no attribute form.
        if (technique.name.empty())
            continue;
        out->push(technique.name.c_str());
        for (u8 p = 0; p < technique.passCount; ++p) {
            // The pass index is 8 bits wide, so the longest text, "Pass 255", takes 9 bytes with
            // its zero.
            char group[16];
            std::snprintf(group, sizeof(group), "Pass %u", (unsigned)p);
            out->push(group);
            technique.passes[p].serializeAttributes(out, options);
            out->pop();
        }
        out->pop();
    }
    out->pop();
}

// Reads into the techniques and passes that already exist and never adds or removes any. A missing
// group is skipped and what it would have set stays as it is. The stored name is not read back.
void CMaterialRenderer::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    if (detail::parameterblock::enterExistingGroup(in, "Parameter Defaults")) {
        IMaterialParameters::deserializeAttributes(in);
        in->pop();
    }
    if (!detail::parameterblock::enterExistingGroup(in, "Techniques"))
        return;
    for (u8 t = 0; t < m_techniqueCount; ++t) {
        STechnique& technique = m_techniques[t];
        // A group that could not be entered must not be popped, so the continue has to skip the
        // pop at the end of the loop body as well.
        if (technique.name.empty() || !detail::parameterblock::enterExistingGroup(in, technique.name.c_str()))
            continue;
        for (u8 p = 0; p < technique.passCount; ++p) {
            char group[16];
            std::snprintf(group, sizeof(group), "Pass %u", (unsigned)p);
            if (!detail::parameterblock::enterExistingGroup(in, group))
                continue;
            technique.passes[p].deserializeAttributes(in, options);
            in->pop();
        }
        in->pop();
    }
    in->pop();
}

} // namespace video
} // namespace quarn
