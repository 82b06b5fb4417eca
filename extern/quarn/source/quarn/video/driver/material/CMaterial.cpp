// A material is one block: the object, one hash word per technique of the
// renderer and its value block (laid out by the renderer's definitions).
//
// Hash words pack the shader, the textures, the blend state and the other
// bound values into 32 bits, so that render lists compare one word per
// material and fall back to compare() only on equal words.

#include "quarn/video/driver/material/CMaterial.h"

#include "quarn/core/CProcessBufferHeap.h"
#include "quarn/core/Printer.h"
#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/video/driver/material/IMaterialServices.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quarn {
namespace video {

namespace {

typedef detail::SShaderParameterTypeInspection Inspection;

std::size_t alignUp(std::size_t value, std::size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// The hash words come first, beside the fields a sort reads, so that a
// comparison that ends at the words touches one line of each material.
std::size_t valuesOffset(const CMaterialRenderer& renderer) {
    return alignUp(sizeof(CMaterial) + renderer.getTechniqueCount() * sizeof(u32), 16);
}

const CMaterial::SStateWithoutRenderState FreshState = {0, 0xFFFF, 0xFFFF, 0};

void accumulate(u32& accumulator, const u8* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        accumulator = accumulator * 13u + bytes[i];
}

// The bytes a matrix slot stands for, as a pool record: 16 floats, the
// identity flag and three zero bytes (the identity for a null slot).
void matrixRecordBytes(const u8* slot, u8 (&bytes)[68]) {
    const core::matrix4* record;
    std::memcpy(&record, slot, sizeof(record));
    const core::matrix4& matrix = record ? *record : core::IdentityMatrix;
    std::memcpy(bytes, matrix.pointer(), 64);
    bytes[64] = matrix.getDefinitelyIdentityMatrix() ? 1 : 0;
    bytes[65] = bytes[66] = bytes[67] = 0;
}

const u8* slotOf(const CMaterial& material, const SShaderParameterDef& def, u32 element) {
    return material.getParameterBlock() + def.index + element * Inspection::ValueTypeSize[def.valueType];
}

bool sameIdentity(const core::matrix4& matrix) {
    if (matrix.getDefinitelyIdentityMatrix())
        return true;
    for (u32 i = 0; i < 16; ++i)
        if (!(matrix[i] == core::IdentityMatrix[i]))
            return false;
    return true;
}

const core::matrix4* matrixOf(const u8* slot) {
    const core::matrix4* record;
    std::memcpy(&record, slot, sizeof(record));
    return record;
}

bool matricesEqual(const u8* a, const u8* b) {
    const core::matrix4* x = matrixOf(a);
    const core::matrix4* y = matrixOf(b);
    if (!x && !y)
        return true;
    if (!x || !y)
        return sameIdentity(x ? *x : *y);
    if (x->getDefinitelyIdentityMatrix() && y->getDefinitelyIdentityMatrix())
        return true;
    for (u32 i = 0; i < 16; ++i)
        if (!((*x)[i] == (*y)[i]))
            return false;
    return true;
}

// The order of the first differing byte read as unsigned (memcmp's order).
// Values are a few words long, so eight bytes at a time read big-endian
// compare in that order without a library call per parameter.
s32 compareBytes(const u8* a, const u8* b, std::size_t count) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word swap reads bytes in memory order");
    for (; count >= 8; count -= 8, a += 8, b += 8) {
        u64 x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
    }
    if (count >= 4) {
        u32 x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        if (x != y)
            return __builtin_bswap32(x) < __builtin_bswap32(y) ? -1 : 1;
        count -= 4, a += 4, b += 4;
    }
    for (; count; --count, ++a, ++b)
        if (*a != *b)
            return *a < *b ? -1 : 1;
    return 0;
}

// The order of two matrix slots by their record bytes (matrixRecordBytes),
// without copying them out: the same record or two nulls are equal at once.
s32 compareMatrixSlots(const u8* a, const u8* b) {
    const core::matrix4* x = matrixOf(a);
    const core::matrix4* y = matrixOf(b);
    if (x == y)
        return 0;
    const core::matrix4& p = x ? *x : core::IdentityMatrix;
    const core::matrix4& q = y ? *y : core::IdentityMatrix;
    if (const s32 sign = compareBytes(reinterpret_cast<const u8*>(p.pointer()),
                                      reinterpret_cast<const u8*>(q.pointer()), 64))
        return sign;
    const u8 identityP = p.getDefinitelyIdentityMatrix() ? 1 : 0;
    const u8 identityQ = q.getDefinitelyIdentityMatrix() ? 1 : 0;
    return identityP == identityQ ? 0 : identityP < identityQ ? -1 : 1;
}

// The sign of the first differing value byte of two bound parameters.
s32 compareValues(const CMaterial& a, const SShaderParameterDef& d, const CMaterial& b, const SShaderParameterDef& e) {
    if (d.valueType == ESPVT_FLOAT4X4) {
        for (u32 k = 0; k < d.arraySize; ++k)
            if (const s32 sign = compareMatrixSlots(slotOf(a, d, k), slotOf(b, e, k)))
                return sign;
        return 0;
    }
    return compareBytes(slotOf(a, d, 0), slotOf(b, e, 0), (std::size_t)d.arraySize * Inspection::ValueTypeSize[d.valueType]);
}

// Definitions of two renderers bound to the same shader slot may still differ
// in layout; comparing their bytes would read past the shorter one.
bool sameLayout(const SShaderParameterDef& d, const SShaderParameterDef& e) {
    return d.valueType == e.valueType && d.arraySize == e.arraySize && Inspection::isValid(d.valueType);
}

s32 compareLayout(const SShaderParameterDef& d, const SShaderParameterDef& e) {
    if (d.valueType != e.valueType)
        return d.valueType < e.valueType ? -1 : 1;
    return d.arraySize < e.arraySize ? -1 : 1;
}

} // namespace

std::size_t CMaterial::getBlockSize(const CMaterialRenderer& renderer) {
    return valuesOffset(renderer) + renderer.getParameterDataSize();
}

boost::intrusive_ptr<CMaterial> CMaterial::allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                    const char* name, const SStateWithoutRenderState& state,
                                                    const u8* values, const detail::material::SRenderState* renderState) {
    QUARN_ASSERT(renderer);
    const std::size_t size = getBlockSize(*renderer);
    void* block = ::operator new(size, std::nothrow);
    if (!block)
        return boost::intrusive_ptr<CMaterial>();
    std::memset(block, 0, size);
    return boost::intrusive_ptr<CMaterial>(new (block) CMaterial(renderer, name, state, values, renderState));
}

boost::intrusive_ptr<CMaterial> CMaterial::allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                    const char* name, u8) {
    return allocate(renderer, name, FreshState, 0, 0);
}

CMaterial* CMaterial::allocateProcessBufferHeap(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                const char* name, const SStateWithoutRenderState& state,
                                                const u8* values, const detail::material::SRenderState* renderState) {
    QUARN_ASSERT(renderer);
    const std::size_t size = getBlockSize(*renderer);
    void* block = core::allocProcessBuffer((s32)size);
    if (!block)
        return 0;
    std::memset(block, 0, size);
    return new (block) CMaterial(renderer, name, state, values, renderState);
}

void CMaterial::destroyProcessBufferHeap(CMaterial* material) {
    if (!material)
        return;
    material->~CMaterial();
    core::releaseProcessBuffer(material);
}

CMaterial::CMaterial(const boost::intrusive_ptr<CMaterialRenderer>& renderer, const char* name,
                     const SStateWithoutRenderState& state, const u8* values,
                     const detail::material::SRenderState* renderState)
    : m_renderer(renderer), m_state(state), m_name(name) {
    u8* base = reinterpret_cast<u8*>(this);
    m_values = base + valuesOffset(*renderer);
    init(values ? values : renderer->getParameterBlock(), renderState, false);
    for (u8 t = 0; t < renderer->getTechniqueCount(); ++t) {
        const CMaterialRenderer::STechnique& technique = renderer->getTechnique(t);
        const u16 id = technique.passCount && technique.passes[0].shader ? technique.passes[0].shader->getId() : 0;
        hashWords()[t] = (hashWords()[t] & 0x00FFFFFFu) | ((u32)((id & 0xFF) ^ (id >> 8)) << 24);
    }
}

CMaterial::~CMaterial() {
    dropParameters();
    if (IMaterialServices* driver = m_renderer->getDriver())
        driver->onMaterialDestroyed(this);
}

void CMaterial::init(const u8* values, const detail::material::SRenderState*, bool reinitialise) {
    if (m_renderer->getParameterCount() == 0)
        return;
    if (reinitialise)
        dropParameters();
    if (values != m_values)
        std::memcpy(m_values, values, m_renderer->getParameterDataSize());
    grabParameters();
}

void CMaterial::reset(const detail::material::SRenderState* renderState) {
    m_state = FreshState;
    init(m_renderer->getParameterBlock(), renderState, true);
}

// A copy takes over the source's hash words with its masks: its values are
// the same, so the words describe them exactly as they do the source's
// (a word the driver left without its dirty bits would otherwise never be
// recomputed for the copy).
void CMaterial::copyHashWords(const CMaterial& source) {
    std::memcpy(hashWords(), source.hashWords(), m_renderer->getTechniqueCount() * sizeof(u32));
}

boost::intrusive_ptr<CMaterial> CMaterial::clone(const char* name) const {
    boost::intrusive_ptr<CMaterial> copy = allocate(m_renderer, name ? name : m_name.c_str(), m_state, m_values, 0);
    if (copy)
        copy->copyHashWords(*this);
    return copy;
}

CMaterial* CMaterial::cloneHeap(const char* name) const {
    CMaterial* copy = allocateProcessBufferHeap(m_renderer, name ? name : m_name.c_str(), m_state, m_values, 0);
    if (copy)
        copy->copyHashWords(*this);
    return copy;
}

void CMaterial::updateHashCode(u8 technique) const {
    const CMaterialRenderer::STechnique& record = m_renderer->getTechnique(technique);
    if (record.passCount > 1) {
        hashWords()[technique] = 0xFFFFFFFFu;
    } else if (record.passCount == 1) {
        if (technique < 16 && (m_state.parametersDirty & (1u << technique)))
            updateParametersHashCode(technique);
        // Always: the driver clears the pass's state flag on every apply, and
        // a material made after that must hash like one made before.
        updateRenderStateHashCode(technique);
    }
    if (technique < 16)
        m_state.hashDirty &= (u16)~(1u << technique);
}

void CMaterial::updateParametersHashCode(u8 technique) const {
    const CMaterialRenderer::STechnique& record = m_renderer->getTechnique(technique);
    if (record.passCount == 0)
        return;
    const SRenderPass& pass = record.passes[0];
    u32 textures = 0;
    u32 values = 0;
    for (u16 i = 0; pass.boundIds && i < pass.bindingCount; ++i) {
        if (pass.boundIds[i] & GlobalParameterBit)
            continue;
        const SShaderParameterDef* def = getParameterDef(pass.boundIds[i]);
        if (!def || !Inspection::isValid(def->valueType))
            continue;
        if (def->type == ESPT_TEXTURE) {
            accumulate(textures, slotOf(*this, *def, 0), (std::size_t)def->arraySize * sizeof(void*));
        } else if (def->type == ESPT_BONE_MATRICES || def->type == ESPT_WEIGHT_MASK) {
            continue;
        } else if (def->valueType == ESPVT_FLOAT4X4) {
            for (u32 k = 0; k < def->arraySize; ++k) {
                u8 bytes[68];
                matrixRecordBytes(slotOf(*this, *def, k), bytes);
                accumulate(values, bytes, sizeof(bytes));
            }
        } else {
            accumulate(values, slotOf(*this, *def, 0),
                       (std::size_t)def->arraySize * Inspection::ValueTypeSize[def->valueType]);
        }
    }
    hashWords()[technique] = (hashWords()[technique] & 0xFF000F00u) | ((textures & 0xFFFu) << 12) | (values & 0xFFu);
}

void CMaterial::updateRenderStateHashCode(u8 technique) const {
    const CMaterialRenderer::STechnique& record = m_renderer->getTechnique(technique);
    if (record.passCount == 0)
        return;
    const u32 blend = record.passes[0].state.getBlendByte() & 0x0Fu;
    hashWords()[technique] = (hashWords()[technique] & ~0x00000F00u) | (blend << 8);
}

// Two materials of one renderer in one technique share every pass: the
// shaders, bindings, layouts and blend bytes are the same, so only the
// bound values can tell them apart. This is the common tie of a render
// list (multi-pass techniques all share one hash word); the renderer's
// order steps give the general path's order without walking definitions.
bool CMaterial::compareInSameTechnique(u8 technique, u8 passCount, const CMaterial& other) const {
    typedef CMaterialRenderer::SOrderStep SStep;
    const CMaterialRenderer::STechnique& record = m_renderer->getTechnique(technique);
    const u8 passes = std::min(passCount, record.passCount);
    // Most ties are materials made alike: equal value blocks bind equal
    // values in every pass, which orders neither first.
    if (compareBytes(m_values, other.m_values, m_renderer->getParameterDataSize()) == 0)
        return false;
    const SStep* step = record.order;
    for (u8 p = 0; p < passes; ++p, ++step) {
        for (; step->kind != SStep::EOK_PASS_END; ++step) {
            const u8* a = m_values + step->offset;
            const u8* b = other.m_values + step->offset;
            s32 sign = 0;
            switch (step->kind) {
            case SStep::EOK_TEXTURES:
                for (u32 k = 0; k < step->length; ++k) {
                    uintptr_t x, y;
                    std::memcpy(&x, a + k * step->stride, sizeof(x));
                    std::memcpy(&y, b + k * step->stride, sizeof(y));
                    if (x != y)
                        return x < y;
                }
                break;
            case SStep::EOK_BYTES:
                sign = compareBytes(a, b, step->length);
                break;
            case SStep::EOK_MATRICES:
                for (u32 k = 0; k < step->length && !sign; ++k)
                    sign = compareMatrixSlots(a + k * step->stride, b + k * step->stride);
                break;
            default:
                return false;
            }
            if (sign)
                return sign < 0;
        }
    }
    return false;
}

// The steps of compareInSameTechnique laid end to end: a texture slot as
// its pointer's bytes high first (so that the bytes order as the pointers
// do), byte values as they lie, a matrix slot as its record's bytes; an
// unknown value ends the string, as it ends the comparison. The walk stops
// once capacity is full; the renderer knows the whole length.
u32 CMaterial::getOrderKey(u8 technique, u8* out, u32 capacity) const {
    typedef CMaterialRenderer::SOrderStep SStep;
    static_assert(sizeof(uintptr_t) == sizeof(u64), "texture slots are written as 64-bit words");
    const CMaterialRenderer::STechnique& record = m_renderer->getTechnique(technique);
    u32 length = 0;
    auto put = [&](const void* bytes, u32 count) {
        const u32 n = std::min(count, capacity - length);
        std::memcpy(out + length, bytes, n);
        length += n;
    };
    const SStep* step = record.order;
    for (u8 pass = 0; pass < record.passCount && length < capacity; ++step) {
        const u8* a = m_values + step->offset;
        switch (step->kind) {
        case SStep::EOK_PASS_END:
            ++pass;
            break;
        case SStep::EOK_TEXTURES:
            for (u32 k = 0; k < step->length && length < capacity; ++k) {
                u64 x;
                std::memcpy(&x, a + k * step->stride, sizeof(x));
                x = __builtin_bswap64(x);
                if (capacity - length >= sizeof(x)) {
                    std::memcpy(out + length, &x, sizeof(x));
                    length += sizeof(x);
                } else {
                    put(&x, sizeof(x));
                }
            }
            break;
        case SStep::EOK_BYTES:
            put(a, step->length);
            break;
        case SStep::EOK_MATRICES:
            // The record's bytes (matrixRecordBytes) without copying them out.
            for (u32 k = 0; k < step->length && length < capacity; ++k) {
                const core::matrix4* matrix = matrixOf(a + k * step->stride);
                const core::matrix4& m = matrix ? *matrix : core::IdentityMatrix;
                put(m.pointer(), 64);
                const u8 tail[4] = {(u8)(m.getDefinitelyIdentityMatrix() ? 1 : 0), 0, 0, 0};
                if (length < capacity)
                    put(tail, sizeof(tail));
            }
            break;
        default:
            return record.orderKeyLength;
        }
    }
    return record.orderKeyLength;
}

bool CMaterial::compare(u8 technique, u8 passCount, const CMaterial& other, u8 otherTechnique) const {
    if (m_renderer == other.m_renderer && technique == otherTechnique)
        return compareInSameTechnique(technique, passCount, other);
    const CMaterialRenderer::STechnique& mine = m_renderer->getTechnique(technique);
    const CMaterialRenderer::STechnique& theirs = other.m_renderer->getTechnique(otherTechnique);
    for (u8 p = 0; p < passCount && p < mine.passCount && p < theirs.passCount; ++p) {
        const SRenderPass& a = mine.passes[p];
        const SRenderPass& b = theirs.passes[p];
        const u16 shaderA = a.shader ? a.shader->getId() : 0;
        const u16 shaderB = b.shader ? b.shader->getId() : 0;
        if (shaderA != shaderB)
            return shaderA < shaderB;
        s32 recorded = 0;
        const u16 count = a.boundIds && b.boundIds ? std::min(a.bindingCount, b.bindingCount) : 0;
        for (u16 i = 0; i < count; ++i) {
            if ((a.boundIds[i] | b.boundIds[i]) & GlobalParameterBit)
                continue;
            const SShaderParameterDef* d = getParameterDef(a.boundIds[i]);
            const SShaderParameterDef* e = other.getParameterDef(b.boundIds[i]);
            if (!d || !e)
                continue;
            if (!sameLayout(*d, *e)) {
                if (recorded == 0)
                    recorded = compareLayout(*d, *e);
                continue;
            }
            if (d->type == ESPT_TEXTURE) {
                for (u32 k = 0; k < d->arraySize; ++k) {
                    uintptr_t x, y;
                    std::memcpy(&x, slotOf(*this, *d, k), sizeof(x));
                    std::memcpy(&y, slotOf(other, *e, k), sizeof(y));
                    if (x != y)
                        return x < y;
                }
            } else if (recorded == 0) {
                recorded = compareValues(*this, *d, other, *e);
            }
        }
        const u8 blendA = a.state.getBlendByte();
        const u8 blendB = b.state.getBlendByte();
        if (blendA != blendB)
            return blendA < blendB;
        if (recorded != 0)
            return recorded < 0;
    }
    return false;
}

bool CMaterial::areParametersEqual(u8 technique, u8 passCount, const CMaterial& other, u8 otherTechnique) const {
    const CMaterialRenderer::STechnique& mine = m_renderer->getTechnique(technique);
    const CMaterialRenderer::STechnique& theirs = other.m_renderer->getTechnique(otherTechnique);
    for (u8 p = 0; p < passCount && p < mine.passCount && p < theirs.passCount; ++p) {
        const SRenderPass& a = mine.passes[p];
        const SRenderPass& b = theirs.passes[p];
        const u16 count = a.boundIds && b.boundIds ? std::min(a.bindingCount, b.bindingCount) : 0;
        for (u16 i = 0; i < count; ++i) {
            if ((a.boundIds[i] | b.boundIds[i]) & GlobalParameterBit)
                continue;
            const SShaderParameterDef* d = getParameterDef(a.boundIds[i]);
            const SShaderParameterDef* e = other.getParameterDef(b.boundIds[i]);
            if (!d || !e)
                continue;
            if (!sameLayout(*d, *e))
                return false;
            if (d->valueType == ESPVT_FLOAT4X4) {
                for (u32 k = 0; k < d->arraySize; ++k)
                    if (!matricesEqual(slotOf(*this, *d, k), slotOf(other, *e, k)))
                        return false;
            } else if (std::memcmp(slotOf(*this, *d, 0), slotOf(other, *e, 0),
                                   (std::size_t)d->arraySize * Inspection::ValueTypeSize[d->valueType]) != 0) {
                return false;
            }
        }
    }
    return true;
}

bool CMaterial::lessOnEqualWords(u8 a, const CMaterial& other, u8 b) const {
    if (m_renderer == other.m_renderer && a == b)
        return compareInSameTechnique(a, m_renderer->getTechnique(a).passCount, other);
    const u8 passesA = m_renderer->getTechnique(a).passCount;
    const u8 passesB = other.m_renderer->getTechnique(b).passCount;
    if (passesA != passesB)
        return passesA < passesB;
    return compare(a, passesA, other, b);
}

void CMaterial::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    out->addString("Name", m_name.c_str(), true);
    out->addString("Material Renderer", m_renderer->getName(), true);
    // The effect databases a renderer can come from are those of the asset
    // layer; none is loaded into this registry yet, so no file has it.
    out->addString("BDAE File", "", true);
    {
        const u8 count = m_renderer->getTechniqueCount();
        const core::SScopedEnableProcessBufferHeapExcess excess(true);
        core::SScopedProcessArray<const char*> names((std::size_t)count + 1);
        QUARN_ASSERT(names.get());
        for (u8 t = 0; t < count; ++t)
            names[t] = m_renderer->getTechnique(t).name.c_str() ? m_renderer->getTechnique(t).name.c_str() : "";
        names[count] = 0;
        out->addEnum("BaseTechnique", (s32)m_state.technique, names.get(), false);
    }
    out->push("Parameters");
    IMaterialParameters::serializeAttributes(out);
    out->pop();
}

void CMaterial::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    const char* techniqueName = in->getEnum("BaseTechnique");
    const u8 technique = m_renderer->getTechniqueID(techniqueName);
    if (technique != 255)
        m_state.technique = technique;
    else
        os::Printer::log("Material: the renderer has no technique named", techniqueName ? techniqueName : "",
                         ELL_WARNING);
    if (detail::parameterblock::enterExistingGroup(in, "Parameters")) {
        IMaterialParameters::deserializeAttributes(in);
        in->pop();
    }
}

} // namespace video
} // namespace quarn
