#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/IBuffer.h"

#include <cstddef>

namespace quarn {
namespace video {
class CMaterial;
class CVertexStreams;
class IVideoDriver;
} // namespace video

namespace core {

namespace detail {

// A triangle a step: batched draws are a few triangles each. Returns the
// end of the output.
inline u16* shiftTriangles(const u16* in, u16* out, u32 triangles, s32 delta) {
    for (u16* const end = out + 3 * (std::size_t)triangles; out != end; in += 3, out += 3) {
        out[0] = (u16)(in[0] + delta);
        out[1] = (u16)(in[1] + delta);
        out[2] = (u16)(in[2] + delta);
    }
    return out;
}

} // namespace detail

// Copies every element the two parameters have in common (the smaller array
// size) from the source material's parameter to the destination's, through
// the destination's setters so that its dirty marks and hashes follow.
// Textures and lights are shared, not duplicated. Both ids must name
// parameters of their renderers; false when either does not.
bool copyParameter(video::CMaterial& destination, u16 destinationId, const video::CMaterial& source, u16 sourceId);

// Copies the value of every parameter bound by the first pass of the
// source's technique into the parameter bound at the same position of the
// first pass of the destination's technique, stage by stage. Positions that
// bind a global parameter or no parameter on either side are skipped. The
// pairing by position holds for passes of one shader layout.
void copyMaterialParameters(video::CMaterial& destination, u8 destinationTechnique, const video::CMaterial& source,
                            u8 sourceTechnique);
// The same between the techniques in effect of both materials.
void copyMaterialParameters(video::CMaterial& destination, const video::CMaterial& source);

// Writes source vertices vertexStart .. vertexEnd - 1 of every attribute
// that the shader of material's technique reads (and dst holds, and mask
// has) to destination vertices from dstVertexOffset: positions through the
// driver's world transform (dequantised first), normals, tangents and
// binormals rotated by it, texture coordinates 0 to 7 dequantised, Color0
// copied. A destination attribute without source data gets a default:
// (0, 1, 0) for directions, the material's diffuse colour (or white) for
// Color0, and zeros for every other attribute, so no byte of a written
// vertex is left over from an earlier batch. The destination must hold
// float positions, directions and coordinates and 4-byte colours; ranges
// outside a buffer are skipped (logged).
void overrideVertexStreams(const u8* srcAttributeMap, const video::CVertexStreams& src, u32 vertexStart,
                           u32 vertexEnd, const u8* dstAttributeMap, video::CVertexStreams& dst,
                           const video::CMaterial& material, u8 technique, const video::IVideoDriver& driver,
                           u32 dstVertexOffset, u32 attributeMask);

// Writes primitives first .. end - 1 of src (or, without an index buffer,
// the whole vertex range of src) into dst's index buffer as a 16-bit
// triangle list starting at triangle dstPrimitiveOffset, each vertex number
// shifted by vertexDelta. Points, lines and quads write nothing. Returns the
// triangles written; 0 as well when a buffer cannot be mapped or the output
// would run past the end of dst's index buffer (logged).
u32 overridePrimitiveStream(const video::CPrimitiveStream& src, u32 firstPrimitive, u32 endPrimitive,
                            const video::CPrimitiveStream& dst, u32 dstPrimitiveOffset, s32 vertexDelta);

// Whether writeMappedTriangleList takes src's primitives first .. end - 1
// by their shape: an index buffer, a 16-bit triangle list, a triangle.
inline bool isIndexedTriangleList(const video::CPrimitiveStream& src, u32 firstPrimitive, u32 endPrimitive) {
    return src.getIndexBuffer() && src.getPrimitiveType() == video::EPT_TRIANGLES &&
           src.getIndexType() == video::EIT_16BIT && endPrimitive > firstPrimitive;
}

// writeMappedTriangleList for primitives isIndexedTriangleList accepts:
// only the sizes and client addresses of both buffers are looked at.
inline bool writeMappedTriangles(const video::CPrimitiveStream& src, u32 firstPrimitive, u32 endPrimitive,
                                 const video::CPrimitiveStream& dst, u32 dstPrimitiveOffset, s32 vertexDelta) {
    const video::IBuffer* source = src.getIndexBuffer().get();
    video::IBuffer* target = dst.getIndexBuffer().get();
    if (!target)
        return false;
    const u32 triangles = endPrimitive - firstPrimitive;
    const u64 outBegin = dst.getOffset() + (u64)dstPrimitiveOffset * 3 * sizeof(u16);
    if (outBegin + (u64)triangles * 3 * sizeof(u16) > target->getSize() ||
        src.getOffset() + (u64)endPrimitive * 3 * sizeof(u16) > source->getSize())
        return false;
    const u8* in = static_cast<const u8*>(source->peekCheapestRead());
    u8* out = static_cast<u8*>(target->peekOpenClientMapping());
    if (!in || !out)
        return false;
    detail::shiftTriangles(reinterpret_cast<const u16*>(in + src.getOffset()) + 3 * firstPrimitive,
                           reinterpret_cast<u16*>(out + outBegin), triangles, vertexDelta);
    return true;
}

// The same for the usual batched draw, an indexed 16-bit triangle list
// whose client indices are readable in place, into an index buffer mapped
// on its client copy (a batch keeps it so while it is filled), written
// there without a map; false, with nothing written, for anything else or a
// range that does not fit: overridePrimitiveStream then checks, maps and
// logs. Inline: it runs for every batched draw.
inline bool writeMappedTriangleList(const video::CPrimitiveStream& src, u32 firstPrimitive, u32 endPrimitive,
                                    const video::CPrimitiveStream& dst, u32 dstPrimitiveOffset, s32 vertexDelta) {
    return isIndexedTriangleList(src, firstPrimitive, endPrimitive) &&
           writeMappedTriangles(src, firstPrimitive, endPrimitive, dst, dstPrimitiveOffset, vertexDelta);
}

} // namespace core
} // namespace quarn
