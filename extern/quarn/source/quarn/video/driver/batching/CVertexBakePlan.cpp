// Batch baking of vertices through a plan made once per shape. The plan
// keeps, per attribute, the destination and source streams it was made
// with and the loop that bakes it; a run compares those with the streams it
// is handed, so a draw of an unchanged shape pays for the vertex loops, the
// range checks and one mapping per buffer, and nothing else.
//
// Destination vertices of attributes the source lacks get defaults, and
// those of attributes that are neither baked nor defaulted (texture
// coordinates beyond 7, Color1) are zeroed: a batch never draws bytes left
// over from the one before.

#include "CVertexBakePlan.h"

#include "quarn/core/CMatrix4.h"
#include "quarn/core/Printer.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/shader/EVertexAttributeValueType.h"
#include "quarn/video/shader/IShader.h"
#include "quarn/video/shader/SBakeJob.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/core/SColor.h"

#include <cstdint>
#include <cstring>

namespace quarn {
namespace video {

namespace {

using core::matrix4;
using core::vector3df;

const u8 NoStream = 0xFF;
const u8 NoSlot = 0xFF;

// One component of a source element as a float, for the value types that
// baking reads.
f32 component(const u8* element, u16 valueType, u32 c) {
    switch (valueType) {
    case video::EVAVT_FLOAT: {
        f32 v;
        std::memcpy(&v, element + 4 * c, 4);
        return v;
    }
    case video::EVAVT_SHORT: {
        s16 v;
        std::memcpy(&v, element + 2 * c, 2);
        return (f32)v;
    }
    case video::EVAVT_BYTE: return (f32)(s8)element[c];
    default: return 0.0f;
    }
}

// Up to n components; missing ones read as 0.
void readVector(const u8* element, const SVertexStream& stream, u32 n, f32* out) {
    for (u32 c = 0; c < n; ++c)
        out[c] = c < stream.getComponentCount() ? component(element, stream.getValueType(), c) : 0.0f;
}

void writeFloats(u8* element, const f32* values, u32 n) { std::memcpy(element, values, 4 * n); }

// Bytes of one value of the stream (0 for an unused one).
u32 elementSize(const SVertexStream& stream) {
    const u16 type = stream.getValueType();
    return type < video::EVAVT_COUNT ? stream.getComponentCount() * video::detail::SVertexAttributeTypeInspection::ValueTypeSize[type]
                                     : 0;
}

enum E_KIND { EK_POSITION, EK_TEXCOORD, EK_DIRECTION, EK_COLOR, EK_OTHER };

E_KIND kindOf(u32 attribute) {
    if (attribute == video::EVA_POSITION)
        return EK_POSITION;
    if (attribute >= video::EVA_TEXCOORD0 && attribute <= video::EVA_TEXCOORD7)
        return EK_TEXCOORD;
    if (attribute == video::EVA_NORMAL || (attribute >= video::EVA_TANGENT0 && attribute <= video::EVA_BINORMAL3))
        return EK_DIRECTION;
    if (attribute == video::EVA_COLOR0)
        return EK_COLOR;
    return EK_OTHER;
}

// Whether the destination stream takes what baking writes for the kind.
bool acceptsKind(const SVertexStream& stream, E_KIND kind) {
    switch (kind) {
    case EK_POSITION:
    case EK_DIRECTION: return stream.getValueType() == video::EVAVT_FLOAT && stream.getComponentCount() >= 3;
    case EK_TEXCOORD: return stream.getValueType() == video::EVAVT_FLOAT && stream.getComponentCount() >= 2;
    case EK_COLOR: return elementSize(stream) >= 4;
    default: return elementSize(stream) > 0;
    }
}

struct SBakeContext {
    const CVertexStreams* src;
    const matrix4* world; // null for the identity
    u32 count;
    u32 vertexStart;
};

// Writes the baked values of one attribute; false when the source type is
// not one baking reads for it.
bool bakeAttribute(const SBakeContext& context, u32 attribute, const SVertexStream& from, const u8* source,
                   u8* destination, u32 dstStride) {
    const E_KIND kind = kindOf(attribute);
    const u16 type = from.getValueType();
    const u32 srcStride = from.getStride();
    const u32 flags = context.src->getFlags();
    const CVertexStreams::STransform* transforms = context.src->getTransforms();
    if (kind == EK_POSITION) {
        if (type != video::EVAVT_FLOAT && type != video::EVAVT_SHORT)
            return false;
        const bool dequantise = type == video::EVAVT_SHORT && (flags & CVertexStreams::EF_QUANTIZED_POSITIONS);
        if (type == video::EVAVT_FLOAT && from.getComponentCount() >= 3) {
            for (u32 i = 0; i < context.count; ++i, source += srcStride, destination += dstStride) {
                vector3df p;
                std::memcpy(&p.X, source, 12);
                if (context.world)
                    context.world->transformVect(p);
                std::memcpy(destination, &p.X, 12);
            }
            return true;
        }
        for (u32 i = 0; i < context.count; ++i, source += srcStride, destination += dstStride) {
            f32 v[3];
            readVector(source, from, 3, v);
            vector3df p(v[0], v[1], v[2]);
            if (dequantise)
                p = transforms[0].offset + p * transforms[0].scale;
            if (context.world)
                context.world->transformVect(p);
            const f32 out[3] = {p.X, p.Y, p.Z};
            writeFloats(destination, out, 3);
        }
        return true;
    }
    if (kind == EK_TEXCOORD) {
        if (type != video::EVAVT_FLOAT && type != video::EVAVT_SHORT)
            return false;
        const u32 k = attribute - video::EVA_TEXCOORD0;
        const bool dequantise = type == video::EVAVT_SHORT && k < context.src->getTextureCoordTransformCount() &&
                                (flags & (CVertexStreams::EF_QUANTIZED_TEXCOORD0 << k));
        if (type == video::EVAVT_FLOAT && from.getComponentCount() >= 2) {
            for (u32 i = 0; i < context.count; ++i, source += srcStride, destination += dstStride)
                std::memcpy(destination, source, 8);
            return true;
        }
        for (u32 i = 0; i < context.count; ++i, source += srcStride, destination += dstStride) {
            f32 uv[2];
            readVector(source, from, 2, uv);
            if (dequantise) {
                uv[0] = transforms[k + 1].offset.X + uv[0] * transforms[k + 1].scale.X;
                uv[1] = transforms[k + 1].offset.Y + uv[1] * transforms[k + 1].scale.Y;
            }
            writeFloats(destination, uv, 2);
        }
        return true;
    }
    if (kind == EK_DIRECTION) {
        f32 unit;
        if (type == video::EVAVT_FLOAT)
            unit = 1.0f;
        else if (type == video::EVAVT_SHORT)
            unit = 1.0f / 32767.0f;
        else if (type == video::EVAVT_BYTE)
            unit = 1.0f / 127.0f;
        else
            return false;
        if (type == video::EVAVT_FLOAT && from.getComponentCount() >= 3) {
            for (u32 i = 0; i < context.count; ++i, source += srcStride, destination += dstStride) {
                vector3df n;
                std::memcpy(&n.X, source, 12);
                if (context.world)
                    context.world->rotateVect(n);
                std::memcpy(destination, &n.X, 12);
            }
            return true;
        }
        for (u32 i = 0; i < context.count; ++i, source += srcStride, destination += dstStride) {
            f32 v[3];
            readVector(source, from, 3, v);
            vector3df n(v[0] * unit, v[1] * unit, v[2] * unit);
            if (context.world)
                context.world->rotateVect(n);
            const f32 out[3] = {n.X, n.Y, n.Z};
            writeFloats(destination, out, 3);
        }
        return true;
    }
    if (kind == EK_COLOR) {
        if (elementSize(from) < 4)
            return false;
        for (u32 i = 0; i < context.count; ++i, source += srcStride, destination += dstStride)
            std::memcpy(destination, source, 4);
        return true;
    }
    return false;
}

video::SColor diffuseColor(const video::CMaterial& material) {
    const u16 id = material.getMaterialRenderer()->getParameterID(video::ESPT_DIFFUSE_COLOR);
    video::SColor color(255, 255, 255, 255);
    if (id != 0xFFFF && !material.getParameterCvt(id, 0, color))
        color = video::SColor(255, 255, 255, 255);
    return color;
}

// The default of an attribute the source does not supply.
void fillDefault(u32 attribute, const SVertexStream& to, u8* destination, u32 dstStride, u32 count,
                 const video::CMaterial& material) {
    const E_KIND kind = kindOf(attribute);
    u8 value[16] = {};
    u32 size = elementSize(to);
    if (size > sizeof(value))
        size = sizeof(value);
    if (kind == EK_DIRECTION) {
        const f32 up[3] = {0.0f, 1.0f, 0.0f};
        writeFloats(value, up, 3);
    } else if (kind == EK_COLOR) {
        const video::SColor color = diffuseColor(material);
        std::memcpy(value, &color, 4);
    }
    for (u32 i = 0; i < count; ++i, destination += dstStride)
        std::memcpy(destination, value, size);
}

const SVertexStream* streamAt(const CVertexStreams& streams, u8 index) {
    return index < streams.getStreamCount() ? streams.begin() + index : 0;
}

// What a run does with one attribute.
enum E_OP_CODE {
    // The destination has no stream that takes the attribute.
    EOC_SKIP,
    // No source data: the default.
    EOC_DEFAULT,
    // A source of a type baking does not read: the default once the source
    // range is checked and mapped.
    EOC_UNREADABLE,
    EOC_POSITION_FLOAT3,
    EOC_TEXCOORD_FLOAT2,
    EOC_DIRECTION_FLOAT3,
    EOC_COLOR,
    // Any other readable source: dequantised or widened value by value.
    EOC_CONVERT
};

bool readable(E_KIND kind, const SVertexStream& from) {
    const u16 type = from.getValueType();
    switch (kind) {
    case EK_POSITION:
    case EK_TEXCOORD: return type == video::EVAVT_FLOAT || type == video::EVAVT_SHORT;
    case EK_DIRECTION: return type == video::EVAVT_FLOAT || type == video::EVAVT_SHORT || type == video::EVAVT_BYTE;
    case EK_COLOR: return elementSize(from) >= 4;
    default: return false;
    }
}

u8 codeFor(E_KIND kind, const SVertexStream& from) {
    if (!readable(kind, from))
        return EOC_UNREADABLE;
    const bool float3 = from.getValueType() == video::EVAVT_FLOAT && from.getComponentCount() >= 3;
    const bool float2 = from.getValueType() == video::EVAVT_FLOAT && from.getComponentCount() >= 2;
    switch (kind) {
    case EK_POSITION: return float3 ? EOC_POSITION_FLOAT3 : EOC_CONVERT;
    case EK_TEXCOORD: return float2 ? EOC_TEXCOORD_FLOAT2 : EOC_CONVERT;
    case EK_DIRECTION: return float3 ? EOC_DIRECTION_FLOAT3 : EOC_CONVERT;
    default: return EOC_COLOR;
    }
}

// Whether vertices first .. first + count - 1 lie inside the buffer.
// The offset is read as a stream's address offset: below zero for a buffer
// that holds a later range of vertices.
bool fits(const IBuffer& buffer, u32 offset, u32 stride, u32 size, u32 first, u32 count) {
    const s64 start = (s64)(s32)offset + (s64)first * stride;
    const s64 end = start + (s64)(count - 1) * stride + size;
    return start >= 0 && end <= (s64)buffer.getSize();
}

void bakePositions(const matrix4* world, const u8* source, u32 srcStride, u8* destination, u32 dstStride,
                   u32 count) {
    if (!world) {
        for (u32 i = 0; i < count; ++i, source += srcStride, destination += dstStride)
            std::memcpy(destination, source, 12);
        return;
    }
    for (u32 i = 0; i < count; ++i, source += srcStride, destination += dstStride) {
        vector3df p;
        std::memcpy(&p.X, source, 12);
        world->transformVect(p);
        std::memcpy(destination, &p.X, 12);
    }
}

void bakeDirections(const matrix4* world, const u8* source, u32 srcStride, u8* destination, u32 dstStride,
                    u32 count) {
    if (!world) {
        for (u32 i = 0; i < count; ++i, source += srcStride, destination += dstStride)
            std::memcpy(destination, source, 12);
        return;
    }
    for (u32 i = 0; i < count; ++i, source += srcStride, destination += dstStride) {
        vector3df n;
        std::memcpy(&n.X, source, 12);
        world->rotateVect(n);
        std::memcpy(destination, &n.X, 12);
    }
}

template <u32 Bytes>
void copyValues(const u8* source, u32 srcStride, u8* destination, u32 dstStride, u32 count) {
    for (u32 i = 0; i < count; ++i, source += srcStride, destination += dstStride)
        std::memcpy(destination, source, Bytes);
}

// Four floats in one register where the target has them (the compiler
// splits it where it does not); built without contraction, so every lane
// rounds as the scalar sums do.
typedef f32 TFloat4 __attribute__((vector_size(16)));

// A vertex at a time: the position, then one run of bytes copied as they
// are. Writes what bakePositions and the copies of the run write one after
// the other, when the two regions and the vertices do not overlap.
template <u32 RunBytes, bool Transformed>
void bakeVertices(const SFusedBake& bake, const matrix4& world, const u8* source, u8* destination, u32 count) {
    // Locals: the writes through destination could otherwise alias them.
    const std::ptrdiff_t positionSrc = bake.positionSrc;
    const std::ptrdiff_t positionDst = bake.positionDst;
    const std::ptrdiff_t runSrc = bake.runSrc;
    const std::ptrdiff_t runDst = bake.runDst;
    const u32 srcStride = bake.srcStride;
    const u32 dstStride = bake.dstStride;
    // The matrix's rows are kept in registers and a position is
    // transformed in one four-lane sum (a position copied as one 12-byte
    // block went through the stack). Each of the three lanes written sums
    // in transformVect's order; the fourth is left unread.
    const f32* m = world.pointer();
    TFloat4 c0, c1, c2, c3;
    std::memcpy(&c0, m, sizeof(c0));
    std::memcpy(&c1, m + 4, sizeof(c1));
    std::memcpy(&c2, m + 8, sizeof(c2));
    std::memcpy(&c3, m + 12, sizeof(c3));
    for (u32 i = 0; i < count; ++i, source += srcStride, destination += dstStride) {
        f32 x, y, z;
        std::memcpy(&x, source + positionSrc, 4);
        std::memcpy(&y, source + positionSrc + 4, 4);
        std::memcpy(&z, source + positionSrc + 8, 4);
        if (Transformed) {
            const TFloat4 p = x * c0 + y * c1 + z * c2 + c3;
            const f32 pz = p[2];
            std::memcpy(destination + positionDst, &p, 8);
            std::memcpy(destination + positionDst + 8, &pz, 4);
        } else {
            std::memcpy(destination + positionDst, &x, 4);
            std::memcpy(destination + positionDst + 4, &y, 4);
            std::memcpy(destination + positionDst + 8, &z, 4);
        }
        std::memcpy(destination + runDst, source + runSrc, RunBytes);
    }
}

// A vertex at a time: the position, then one run of bytes copied as they
// are. Writes what bakePositions and the copies of the run write one after
// the other, when the two regions and the vertices do not overlap.
template <u32 RunBytes>
void bakePositionAndRun(const void* shape, const matrix4* world, const u8* source, u8* destination, u32 count) {
    const SFusedBake& bake = *static_cast<const SFusedBake*>(shape);
    if (world)
        bakeVertices<RunBytes, true>(bake, *world, source, destination, count);
    else
        bakeVertices<RunBytes, false>(bake, matrix4(), source, destination, count);
}

// By run length in 4-byte words.
const TFusedBake FusedBakes[] = {bakePositionAndRun<0>,  bakePositionAndRun<4>,  bakePositionAndRun<8>,
                                 bakePositionAndRun<12>, bakePositionAndRun<16>, bakePositionAndRun<20>,
                                 bakePositionAndRun<24>, bakePositionAndRun<28>, bakePositionAndRun<32>};
const u32 LongestFusedRun = 32;
static_assert(sizeof(FusedBakes) / sizeof(FusedBakes[0]) == LongestFusedRun / 4 + 1, "one kernel per run length");

} // namespace

CVertexBakePlan::CVertexBakePlan()
    : m_shader(0), m_definitions(0), m_definitionCount(0), m_mask(0), m_srcStreamCount(0), m_dstStreamCount(0),
      m_built(false), m_opCount(0), m_slotCount(0), m_buildCount(0), m_lastSrc(0), m_lastDst(0),
      m_lastStreamEdits(0), m_srcMap(), m_dstMap(), m_interleaved(false), m_interleavedReads(false),
      m_dstSlot(NoSlot), m_srcSlot(NoSlot), m_dstStride(0), m_srcStride(0), m_dstLow(0), m_dstHigh(0), m_srcLow(0),
      m_srcHigh(0), m_stepCount(0), m_fusedBake(0), m_repeatReady(false), m_repeatCount(0), m_repeatBufferEdits(0),
      m_repeatSrcStart(0), m_repeatSrcEnd(0), m_repeatIn(0), m_repeatOut(0), m_repeatTargetSize(0), m_repeatDstEnd(0) {}

// What one run works with.
struct CVertexBakePlan::SRun {
    const CVertexStreams* src;
    CVertexStreams* dst;
    const CMaterial* material;
    const matrix4* transform; // null for the identity
    u32 vertexStart;
    u32 vertexEnd;
    u32 count;
    u32 dstVertexOffset;
};

namespace {

// The key is the first 20 bytes of a stream (no padding among them); a
// stream that grows past them must grow the key too.
static_assert(sizeof(SVertexStream) == 24, "stream key covers every field of a vertex stream");

template <class TKey>
void setKey(TKey& key, const SVertexStream* stream) {
    key.present = stream != 0;
    key.head = key.middle = key.tail = 0;
    if (stream) {
        const u8* bytes = reinterpret_cast<const u8*>(stream);
        std::memcpy(&key.head, bytes, 8);
        std::memcpy(&key.middle, bytes + 8, 8);
        std::memcpy(&key.tail, bytes + 16, 4);
    }
    key.buffer = stream ? stream->getBuffer().get() : 0;
    key.offset = stream ? stream->getOffset() : 0;
    key.stride = stream ? stream->getStride() : 0;
}

// Branch-free: run after run every field matches, and the plan is only made
// anew when one does not.
template <class TKey>
inline bool sameKey(const TKey& key, const SVertexStream* stream) {
    if (!stream)
        return !key.present;
    const u8* bytes = reinterpret_cast<const u8*>(stream);
    u64 head;
    u64 middle;
    u32 tail;
    std::memcpy(&head, bytes, 8);
    std::memcpy(&middle, bytes + 8, 8);
    std::memcpy(&tail, bytes + 16, 4);
    return key.present & (head == key.head) & (middle == key.middle) & (tail == key.tail);
}

} // namespace

bool CVertexBakePlan::sameHead(const CVertexStreams& src, const CVertexStreams& dst, const IShader& shader,
                               u32 mask) const {
    return m_built && &shader == m_shader && mask == m_mask &&
           shader.getVertexAttributeDefinitions() == m_definitions &&
           shader.getVertexAttributeCount() == m_definitionCount && src.getStreamCount() == m_srcStreamCount &&
           dst.getStreamCount() == m_dstStreamCount;
}

bool CVertexBakePlan::sameMapEntries(const u8* srcAttributeMap, const u8* dstAttributeMap) const {
    u32 differ = 0;
    for (u32 i = 0; i < m_opCount; ++i) {
        const SOp& op = m_ops[i];
        differ |= (u32)(dstAttributeMap[op.attribute] ^ op.dstMapEntry) | (u32)(srcAttributeMap[op.attribute] ^ op.srcMapEntry);
    }
    return differ == 0;
}

bool CVertexBakePlan::matches(const u8* srcAttributeMap, const CVertexStreams& src, const u8* dstAttributeMap,
                              const CVertexStreams& dst, const IShader& shader, u32 mask) const {
    if (!sameHead(src, dst, shader, mask) || !sameMapEntries(srcAttributeMap, dstAttributeMap))
        return false;
    for (u32 i = 0; i < m_opCount; ++i) {
        const SOp& op = m_ops[i];
        if (!sameKey(op.dst, streamAt(dst, op.dstMapEntry)))
            return false;
        // A skipped attribute never reads its source.
        if (op.code != EOC_SKIP && !sameKey(op.src, op.srcMapEntry == NoStream ? 0 : streamAt(src, op.srcMapEntry)))
            return false;
    }
    return true;
}

u8 CVertexBakePlan::slotOf(const IBuffer* buffer) {
    if (!buffer)
        return NoSlot;
    for (u8 i = 0; i < m_slotCount; ++i)
        if (m_slotBuffers[i] == buffer)
            return i;
    m_slotBuffers[m_slotCount] = buffer;
    return m_slotCount++;
}

void CVertexBakePlan::build(const u8* srcAttributeMap, const CVertexStreams& src, const u8* dstAttributeMap,
                            const CVertexStreams& dst, const IShader& shader, u32 mask) {
    m_shader = &shader;
    m_definitions = shader.getVertexAttributeDefinitions();
    m_definitionCount = shader.getVertexAttributeCount();
    m_mask = mask;
    m_srcStreamCount = src.getStreamCount();
    m_dstStreamCount = dst.getStreamCount();
    std::memcpy(m_srcMap, srcAttributeMap, EVA_COUNT);
    std::memcpy(m_dstMap, dstAttributeMap, EVA_COUNT);
    m_opCount = 0;
    m_slotCount = 0;
    const SShaderVertexAttributeDef* defs = shader.getVertexAttributeDefinitions();
    u32 done = 0;
    for (u32 a = 0; a < m_definitionCount; ++a) {
        const u32 attribute = defs[a].attribute;
        if (attribute >= EVA_COUNT || !(mask & (1u << attribute)) || (done & (1u << attribute)))
            continue;
        done |= 1u << attribute;
        SOp& op = m_ops[m_opCount++];
        op.attribute = (u8)attribute;
        op.dstMapEntry = dstAttributeMap[attribute];
        op.srcMapEntry = srcAttributeMap[attribute];
        const SVertexStream* to = streamAt(dst, op.dstMapEntry);
        const SVertexStream* from = op.srcMapEntry == NoStream ? 0 : streamAt(src, op.srcMapEntry);
        setKey(op.dst, to);
        setKey(op.src, from);
        op.srcSlot = op.dstSlot = NoSlot;
        op.dstElementSize = to ? (u16)elementSize(*to) : 0;
        op.srcElementSize = from ? (u16)elementSize(*from) : 0;
        const E_KIND kind = kindOf(attribute);
        if (!to || !to->getBuffer() || !acceptsKind(*to, kind)) {
            op.code = EOC_SKIP;
            continue;
        }
        op.dstSlot = slotOf(to->getBuffer().get());
        if (!from || !from->getBuffer()) {
            op.code = EOC_DEFAULT;
            continue;
        }
        op.srcSlot = slotOf(from->getBuffer().get());
        op.code = codeFor(kind, *from);
    }
    findInterleavedShape();
    m_built = true;
    ++m_buildCount;
}

namespace {

// Ops whose loop needs only the two mapped addresses.
bool runsOnAddresses(u8 code) {
    return code == EOC_DEFAULT || code == EOC_POSITION_FLOAT3 || code == EOC_TEXCOORD_FLOAT2 || code == EOC_COLOR ||
           code == EOC_DIRECTION_FLOAT3;
}

// Widens [low, high) by one op's bytes; false when the op's buffer or stride
// is not the side's.
bool joinSide(bool& seen, u8& slot, u16& stride, s64& low, s64& high, u8 opSlot, const u32 opOffset, u16 opStride,
              u16 size) {
    const s64 start = (s64)(s32)opOffset;
    if (!seen) {
        seen = true;
        slot = opSlot;
        stride = opStride;
        low = start;
        high = start + size;
        return true;
    }
    if (opSlot != slot || opStride != stride)
        return false;
    low = start < low ? start : low;
    high = start + size > high ? start + size : high;
    return true;
}

} // namespace

namespace {

bool overlaps(std::ptrdiff_t a, u32 aBytes, std::ptrdiff_t b, u32 bBytes) {
    return a < b + (std::ptrdiff_t)bBytes && b < a + (std::ptrdiff_t)aBytes;
}

} // namespace

void CVertexBakePlan::findFusedShape() {
    m_fusedBake = 0;
    if (!m_interleaved || !m_interleavedReads)
        return;
    // One float3 position and copies that follow one another on both sides.
    const SStep* position = 0;
    const SStep* runStart = 0;
    u32 runBytes = 0;
    for (const SStep* step = m_steps; step != m_steps + m_stepCount; ++step) {
        if (step->code == EOC_POSITION_FLOAT3 && !position) {
            position = step;
            continue;
        }
        const u32 bytes = step->code == EOC_TEXCOORD_FLOAT2 ? 8 : step->code == EOC_COLOR ? 4 : 0;
        if (bytes == 0)
            return;
        if (!runStart) {
            runStart = step;
        } else if (step->srcOffset != runStart->srcOffset + (std::ptrdiff_t)runBytes ||
                   step->dstOffset != runStart->dstOffset + (std::ptrdiff_t)runBytes) {
            return;
        }
        runBytes += bytes;
    }
    // Vertex by vertex writes what op by op writes only when no written
    // byte is written twice.
    if (!position || runBytes > LongestFusedRun || m_dstHigh - m_dstLow > (s64)m_dstStride ||
        (runStart && overlaps(position->dstOffset, 12, runStart->dstOffset, runBytes)))
        return;
    m_fused.srcStride = m_srcStride;
    m_fused.dstStride = m_dstStride;
    m_fused.positionSrc = position->srcOffset;
    m_fused.positionDst = position->dstOffset;
    m_fused.runSrc = runStart ? runStart->srcOffset : 0;
    m_fused.runDst = runStart ? runStart->dstOffset : 0;
    m_fusedBake = FusedBakes[runBytes / 4];
}

void CVertexBakePlan::findInterleavedShape() {
    bool writes = false;
    bool reads = false;
    bool interleaved = true;
    for (u32 i = 0; i < m_opCount && interleaved; ++i) {
        const SOp& op = m_ops[i];
        if (op.code == EOC_SKIP)
            continue;
        interleaved = runsOnAddresses(op.code) &&
                      joinSide(writes, m_dstSlot, m_dstStride, m_dstLow, m_dstHigh, op.dstSlot, op.dst.offset,
                               op.dst.stride, op.dstElementSize) &&
                      (op.code == EOC_DEFAULT || joinSide(reads, m_srcSlot, m_srcStride, m_srcLow, m_srcHigh,
                                                          op.srcSlot, op.src.offset, op.src.stride,
                                                          op.srcElementSize));
    }
    // One buffer on both sides would nest its read mapping in the write one.
    m_interleaved = interleaved && writes && !(reads && m_srcSlot == m_dstSlot);
    m_interleavedReads = reads;
    m_stepCount = 0;
    for (u32 i = 0; i < m_opCount && m_interleaved; ++i) {
        const SOp& op = m_ops[i];
        if (op.code == EOC_SKIP)
            continue;
        const SStep step = {op.code, (u8)i, (std::ptrdiff_t)(s32)op.dst.offset, (std::ptrdiff_t)(s32)op.src.offset};
        m_steps[m_stepCount++] = step;
    }
    findFusedShape();
}

// False, with nothing mapped or written, when some op does not fit: the
// op-by-op run then bakes those that do and logs the others.
bool CVertexBakePlan::runInterleaved(const SRun& run) {
    const IBuffer& target = *m_slotBuffers[m_dstSlot];
    const IBuffer* source = m_interleavedReads ? m_slotBuffers[m_srcSlot] : 0;
    if (!spanFits(target, m_dstLow, m_dstHigh, m_dstStride, run.dstVertexOffset, run.count) ||
        (source && !spanFits(*source, m_srcLow, m_srcHigh, m_srcStride, run.vertexStart, run.count)))
        return false;
    // A batch keeps its vertex buffer mapped while it is filled.
    u8* out = static_cast<u8*>(target.peekOpenClientMapping());
    const bool targetMapped = !out;
    if (targetMapped)
        out = static_cast<u8*>(const_cast<IBuffer&>(target).map(EBMA_WRITE));
    if (!out)
        return true;
    out += (std::size_t)run.dstVertexOffset * m_dstStride;
    // Client vertices are read where they lie when a mapping would reach
    // them anyway.
    const u8* in = source ? static_cast<const u8*>(source->peekCheapestRead()) : 0;
    const bool mapped = source && !in;
    if (mapped)
        in = static_cast<const u8*>(source->map(EBRMA_CHEAPEST));
    const u8* first = in ? in + (std::size_t)run.vertexStart * m_srcStride : 0;
    // The steps hold the ops that run, with their offsets, so that the
    // loops of a sprite's or mesh's attributes are dispatched here.
    for (const SStep* step = m_steps; step != m_steps + m_stepCount; ++step) {
        u8* to = out + step->dstOffset;
        if (step->code == EOC_DEFAULT) {
            bakeOp(m_ops[step->op], run, 0, to);
            continue;
        }
        if (!in)
            continue;
        const u8* from = first + step->srcOffset;
        switch (step->code) {
        case EOC_POSITION_FLOAT3: bakePositions(run.transform, from, m_srcStride, to, m_dstStride, run.count); break;
        case EOC_TEXCOORD_FLOAT2: copyValues<8>(from, m_srcStride, to, m_dstStride, run.count); break;
        case EOC_COLOR: copyValues<4>(from, m_srcStride, to, m_dstStride, run.count); break;
        default: bakeOp(m_ops[step->op], run, from, to);
        }
    }
    if (mapped && in)
        source->unmap();
    if (targetMapped)
        target.unmap();
    return true;
}

bool CVertexBakePlan::run(const SBakeJob& job) {
    const CMaterial& material = *job.srcMaterial;
    const u8 technique = job.srcTechnique;
    const CMaterialRenderer& renderer = *material.getMaterialRenderer();
    if (job.vertexEnd <= job.vertexStart || technique >= renderer.getTechniqueCount() ||
        renderer.getTechnique(technique).passCount == 0 || !renderer.getPass(technique, 0).shader)
        return false;
    const IShader& shader = *renderer.getPass(technique, 0).shader;
    const CVertexStreams& src = *job.srcStreams;
    CVertexStreams& dst = *job.dstStreams;
    const u32 mask = shader.getVertexAttributeMask() & dst.getAttributeMask() & job.attributeMask;
    const u64 streamEdits = SVertexStream::getEditCount();
    // No stream anywhere changed since these two sets last came: their
    // streams are the ones the plan holds, and only the rest is compared.
    const bool streamsUnchanged = &src == m_lastSrc && &dst == m_lastDst && streamEdits == m_lastStreamEdits;
    // Maps equal to the ones the plan was made with are the usual case.
    const bool same = streamsUnchanged
                          ? sameHead(src, dst, shader, mask) &&
                                ((std::memcmp(job.srcAttributeMap, m_srcMap, EVA_COUNT) == 0 &&
                                  std::memcmp(job.dstAttributeMap, m_dstMap, EVA_COUNT) == 0) ||
                                 sameMapEntries(job.srcAttributeMap, job.dstAttributeMap))
                          : matches(job.srcAttributeMap, src, job.dstAttributeMap, dst, shader, mask);
    if (!same)
        build(job.srcAttributeMap, src, job.dstAttributeMap, dst, shader, mask);
    m_lastSrc = &src;
    m_lastDst = &dst;
    m_lastStreamEdits = streamEdits;
    const matrix4* transform = worldOf(job);
    const u32 count = job.vertexEnd - job.vertexStart;
    m_repeatReady = false;
    if (m_fusedBake && bakeFused(job, transform, count))
        return true;
    SRun run = {&src, &dst, &material, transform, job.vertexStart, job.vertexEnd, count, job.dstVertexOffset};
    if (m_interleaved && runInterleaved(run))
        return false;
    runEach(run);
    return false;
}

void CVertexBakePlan::bakeOp(const SOp& op, const SRun& run, const u8* in, u8* out) const {
    const u32 dstStride = op.dst.stride;
    const u32 srcStride = op.src.stride;
    switch (op.code) {
    case EOC_POSITION_FLOAT3: bakePositions(run.transform, in, srcStride, out, dstStride, run.count); break;
    case EOC_DIRECTION_FLOAT3: bakeDirections(run.transform, in, srcStride, out, dstStride, run.count); break;
    case EOC_TEXCOORD_FLOAT2: copyValues<8>(in, srcStride, out, dstStride, run.count); break;
    case EOC_COLOR: copyValues<4>(in, srcStride, out, dstStride, run.count); break;
    case EOC_CONVERT: {
        const SBakeContext context = {run.src, run.transform, run.count, run.vertexStart};
        bakeAttribute(context, op.attribute, *(run.src->begin() + op.srcMapEntry), in, out, dstStride);
        break;
    }
    // The default, and a source of a type baking does not read.
    default: fillDefault(op.attribute, run.dst->begin()[op.dstMapEntry], out, dstStride, run.count, *run.material);
    }
}

void CVertexBakePlan::runEach(const SRun& run) {
    const u32 count = run.count;
    // Mapped on first use with that use's access, as each buffer is only
    // mapped once however many attributes share it.
    u8* mapped[2 * EVA_COUNT];
    static_assert(2 * EVA_COUNT <= 64, "one bit per buffer slot");
    u64 tried = 0;
    for (u32 i = 0; i < m_opCount; ++i) {
        const SOp& op = m_ops[i];
        if (op.code == EOC_SKIP)
            continue;
        const IBuffer& target = *op.dst.buffer;
        if (!fits(target, op.dst.offset, op.dst.stride, op.dstElementSize, run.dstVertexOffset, count)) {
            os::Printer::logf(ELL_ERROR, "Batch baking: %u vertices at %u do not fit the batch", count,
                              run.dstVertexOffset);
            continue;
        }
        if (!(tried & (1ull << op.dstSlot))) {
            tried |= 1ull << op.dstSlot;
            mapped[op.dstSlot] = static_cast<u8*>(const_cast<IBuffer&>(target).map(EBMA_WRITE));
        }
        if (!mapped[op.dstSlot])
            continue;
        u8* out = mapped[op.dstSlot] + (std::ptrdiff_t)(s32)op.dst.offset +
                  (std::size_t)run.dstVertexOffset * op.dst.stride;
        if (op.code == EOC_DEFAULT) {
            bakeOp(op, run, 0, out);
            continue;
        }
        const IBuffer& source = *op.src.buffer;
        if (!fits(source, op.src.offset, op.src.stride, op.srcElementSize, run.vertexStart, count)) {
            os::Printer::logf(ELL_ERROR, "Batch baking: vertices %u to %u lie outside the source buffer",
                              run.vertexStart, run.vertexEnd);
            continue;
        }
        if (!(tried & (1ull << op.srcSlot))) {
            tried |= 1ull << op.srcSlot;
            mapped[op.srcSlot] = static_cast<u8*>(const_cast<void*>(source.map(EBRMA_CHEAPEST)));
        }
        if (!mapped[op.srcSlot])
            continue;
        bakeOp(op, run,
               mapped[op.srcSlot] + (std::ptrdiff_t)(s32)op.src.offset + (std::size_t)run.vertexStart * op.src.stride,
               out);
    }
    for (u32 i = 0; i < m_slotCount; ++i)
        if ((tried & (1ull << i)) && mapped[i])
            m_slotBuffers[i]->unmap();
}

} // namespace video
} // namespace quarn
