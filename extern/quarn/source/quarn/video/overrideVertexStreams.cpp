// The vertex half of batch baking: one draw's vertices, moved into world
// space, written into an append buffer laid out for the batch's shader.
//
// Every buffer is mapped once per call, however many attributes share it,
// and the world transform is applied only when it is not the identity.
// Destination vertices of attributes the source lacks get defaults, and
// those of attributes that are neither baked nor defaulted (texture
// coordinates beyond 7, Color1) are zeroed: a batch never draws bytes left
// over from the one before.

#include "quarn/video/batchUtils.h"

#include "quarn/core/CMatrix4.h"
#include "quarn/core/Printer.h"
#include "quarn/video/CMaterial.h"
#include "quarn/video/CVertexStreams.h"
#include "quarn/video/EVertexAttributeValueType.h"
#include "quarn/video/IVideoDriver.h"
#include "quarn/video/SColor.h"

#include <cstring>

namespace quarn {
namespace core {

namespace {

using video::CVertexStreams;
using video::IBuffer;
using video::SVertexStream;

// Marks an attribute without a stream in the source map. The destination map is not compared with
// it; an index there passes only through the range check of streamAt.
const u8 NoStream = 0xFF;

// Buffers mapped during one call, each once; all unmapped at the end.
class CMappings {
public:
    // Runs on every return after the object is constructed, so the loop in overrideVertexStreams
    // can skip an attribute at any step without unmapping anything itself.
    ~CMappings() {
        for (u32 i = 0; i < m_count; ++i)
            m_entries[i].buffer->unmap();
    }
    u8* write(IBuffer* buffer) { return find(buffer, true); }
    const u8* read(IBuffer* buffer) { return find(buffer, false); }

private:
    struct SEntry {
        IBuffer* buffer;
        u8* data;
    };
    // Returns null when the table is full or when mapping fails. A failed mapping is not recorded,
    // so the destructor does not unmap it and a later attribute on the same buffer tries again.
    u8* find(IBuffer* buffer, bool writes) {
        for (u32 i = 0; i < m_count; ++i)
            if (m_entries[i].buffer == buffer)
                return m_entries[i].data;
        if (m_count == Capacity)
            return 0;
        u8* data = writes ? static_cast<u8*>(buffer->map(video::EBMA_WRITE))
                          : static_cast<u8*>(const_cast<void*>(
                                static_cast<const IBuffer*>(buffer)->map(video::EBRMA_CHEAPEST)));
        if (data)
            m_entries[m_count++] = SEntry{buffer, data};
        return data;
    }
    // Every attribute twice (source and destination) at most.
    static const u32 Capacity = 2 * video::EVA_COUNT;
    SEntry m_entries[Capacity];
    u32 m_count = 0;
};

// One component of a source element as a float, for the value types that
// baking reads.
f32 component(const u8* element, u16 valueType, u32 c) {
    // Values come out unscaled: a short of 32767 reads as 32767.0 and a byte of 0xFF as -1.0.
    // Scaling is left to bakeAttribute, which knows the kind. The memcpy calls allow elements at
    // any alignment.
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
    // The type is compared with EVAVT_COUNT before it indexes the size table, so an out-of-range
    // type gives 0 instead of reading past the table.
    const u16 type = stream.getValueType();
    return type < video::EVAVT_COUNT ? stream.getComponentCount() * video::detail::SVertexAttributeTypeInspection::ValueTypeSize[type]
                                     : 0;
}

// Whether vertices first .. first + count - 1 lie inside the stream's buffer.
bool covers(const SVertexStream& stream, u32 first, u32 count) {
    // The last vertex needs only its element, not a whole stride. With offset 12, stride 32, a
    // 12-byte element, first 10 and count 5, the end is 12 + 14 * 32 + 12 = 472. Count must be at
    // least 1, which the early return in overrideVertexStreams ensures.
    const u64 end = (u64)stream.getOffset() + (u64)(first + count - 1) * stream.getStride() + elementSize(stream);
    return end <= stream.getBuffer()->getSize();
}

// The kind decides three things together: what the destination must offer (acceptsKind), how
// source values are converted (bakeAttribute) and what a missing source gives (fillDefault). A new
// kind needs a case in each.
enum E_KIND { EK_POSITION, EK_TEXCOORD, EK_DIRECTION, EK_COLOR, EK_OTHER };

// The range tests rely on the order of the enumeration: the texture coordinates must stay
// consecutive, and nothing but tangents and binormals may stand between EVA_TANGENT0 and
// EVA_BINORMAL3.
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
    // These minimums match the bytes written per vertex: 12 for positions and directions, 8 for
    // texture coordinates, 4 for colours. Loosening one would let a write run into the
    // neighbouring attribute. Other kinds only receive zeros, so any non-empty element will do.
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
    // Both pointers already stand at the first vertex to read and to write, and each loop advances
    // them by their own stride. Each return of false comes before the first write, so the caller
    // can still fill in the default.
    const E_KIND kind = kindOf(attribute);
    const u16 type = from.getValueType();
    const u32 srcStride = from.getStride();
    const u32 flags = context.src->getFlags();
    const CVertexStreams::STransform* transforms = context.src->getTransforms();
    if (kind == EK_POSITION) {
        if (type != video::EVAVT_FLOAT && type != video::EVAVT_SHORT)
            return false;
        // Only shorts are dequantised; a float stream is taken as it is even when the flag is set.
        const bool dequantise = type == video::EVAVT_SHORT && (flags & CVertexStreams::EF_QUANTIZED_POSITIONS);
        if (type == video::EVAVT_FLOAT && from.getComponentCount() >= 3) {
            for (u32 i = 0; i < context.count; ++i, source += srcStride, destination += dstStride) {
                vector3df p;
                // Copies 12 bytes in one go, which relies on X, Y and Z lying next to each other
                // in vector3df.
                std::memcpy(&p.X, source, 12);
                if (context.world)
                    context.world->transformVect(p);
                std::memcpy(destination, &p.X, 12);
            }
            return true;
        }
        // The general path, for shorts and for floats with fewer than three components; a
        // two-component position gets Z = 0 from readVector.
        for (u32 i = 0; i < context.count; ++i, source += srcStride, destination += dstStride) {
            f32 v[3];
            readVector(source, from, 3, v);
            vector3df p(v[0], v[1], v[2]);
            // Dequantising must come before the world transform, because the matrix expects
            // object-space positions. On one axis, a stored 100 with scale 0.5 and offset 10
            // becomes 10 + 100 * 0.5 = 60.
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
        // Entry 0 of the transforms belongs to positions, so texture set k uses entry k + 1 and
        // the flag shifted by k. For EVA_TEXCOORD2, k is 2 and the entry is 3. The count is tested
        // first, so a set without a transform stays as stored.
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
        // Brings packed directions back to unit range: a short of 32767 or a byte of 127 becomes
        // 1.0, and a byte of 64 about 0.504. Unlike positions, this uses fixed factors and none of
        // the stream's transforms.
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
                // A direction has no place in space, so it goes through rotateVect and not
                // transformVect, which positions use.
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
        // Colours move as four raw bytes, with no conversion of channels or value type.
        if (elementSize(from) < 4)
            return false;
        for (u32 i = 0; i < context.count; ++i, source += srcStride, destination += dstStride)
            std::memcpy(destination, source, 4);
        return true;
    }
    // Kinds without a conversion always end here, which sends the caller to fillDefault and its
    // zeros.
    return false;
}

// Gives white when the material has no diffuse parameter or when it cannot be converted. The
// second assignment discards whatever a failed conversion may have left in the colour.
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
    // One zeroed value is built and copied to each vertex, so positions, texture coordinates and
    // other kinds default to 0. Directions become (0, 1, 0), which is not turned by the world
    // matrix. The size is capped at 16 bytes so that the copy stays within the template.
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

// An index past the last stream gives null, which callers treat as an absent stream.
const SVertexStream* streamAt(const CVertexStreams& streams, u8 index) {
    return index < streams.getStreamCount() ? streams.begin() + index : 0;
}

} // namespace

// Walks the attributes of the shader in the technique's first pass. Each one is checked against
// its destination stream, then baked from the source or given its default. vertexEnd is exclusive,
// and dstVertexOffset counts vertices, not bytes: vertices 4 to 10 with offset 20 fill destination
// vertices 20 to 25.
void overrideVertexStreams(const u8* srcAttributeMap, const video::CVertexStreams& src, u32 vertexStart,
                           u32 vertexEnd, const u8* dstAttributeMap, video::CVertexStreams& dst,
                           const video::CMaterial& material, u8 technique, const video::IVideoDriver& driver,
                           u32 dstVertexOffset, u32 attributeMask) {
    const video::CMaterialRenderer& renderer = *material.getMaterialRenderer();
    // The order matters: the technique index is checked before it is used, and the pass count
    // before pass 0 is fetched. Refusing an empty range also keeps count - 1 in covers from
    // wrapping.
    if (vertexEnd <= vertexStart || technique >= renderer.getTechniqueCount() ||
        renderer.getTechnique(technique).passCount == 0 || !renderer.getPass(technique, 0).shader)
        return;
    const video::IShader& shader = *renderer.getPass(technique, 0).shader;
    // An attribute is written only if the shader reads it, the batch stores it and the caller
    // asked for it.
    const u32 mask = shader.getVertexAttributeMask() & dst.getAttributeMask() & attributeMask;
    const matrix4& world = driver.getTransform(video::ETS_WORLD);
    // A false answer for a matrix that is in fact the identity costs only needless
    // multiplications.
    const bool identity = world.getDefinitelyIdentityMatrix();
    const SBakeContext context = {&src, identity ? 0 : &world, vertexEnd - vertexStart, vertexStart};
    CMappings mappings;
    const video::SShaderVertexAttributeDef* defs = shader.getVertexAttributeDefinitions();
    // One bit per attribute already handled, so a shader that defines an attribute twice has it
    // baked once.
    u32 done = 0;
    for (u32 a = 0; a < shader.getVertexAttributeCount(); ++a) {
        const u32 attribute = defs[a].attribute;
        if (attribute >= video::EVA_COUNT || !(mask & (1u << attribute)) || (done & (1u << attribute)))
            continue;
        done |= 1u << attribute;
        const SVertexStream* to = streamAt(dst, dstAttributeMap[attribute]);
        if (!to || !to->getBuffer() || !acceptsKind(*to, kindOf(attribute)))
            continue;
        // Tested before mapping, so an attribute that does not fit is never written. The others
        // carry on, since each may sit in a different buffer.
        if (!covers(*to, dstVertexOffset, context.count)) {
            os::Printer::logf(ELL_ERROR, "Batch baking: %u vertices at %u do not fit the batch", context.count,
                              dstVertexOffset);
            continue;
        }
        u8* out = mappings.write(to->getBuffer().get());
        if (!out)
            continue;
        out += to->getOffset() + (std::size_t)dstVertexOffset * to->getStride();
        const SVertexStream* from = srcAttributeMap[attribute] == NoStream ? 0 : streamAt(src, srcAttributeMap[attribute]);
        if (from && from->getBuffer()) {
            if (!covers(*from, vertexStart, context.count)) {
                os::Printer::logf(ELL_ERROR, "Batch baking: vertices %u to %u lie outside the source buffer",
                                  vertexStart, vertexEnd);
                continue;
            }
            const u8* in = mappings.read(from->getBuffer().get());
            if (in && bakeAttribute(context, attribute, *from, in + from->getOffset() +
                                                                    (std::size_t)vertexStart * from->getStride(),
                                    out, to->getStride()))
                continue;
            if (!in)
                continue;
        }
        // Reached when the source has no stream or buffer for the attribute, or when bakeAttribute
        // refused its value type. The pointer was passed by value, so it still stands at the first
        // destination vertex.
        fillDefault(attribute, *to, out, to->getStride(), context.count, material);
    }
}

} // namespace core
} // namespace quarn
