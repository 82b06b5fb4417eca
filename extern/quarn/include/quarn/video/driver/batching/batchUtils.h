#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {
class CMaterial;
class CPrimitiveStream;
class CVertexStreams;
class IVideoDriver;
} // namespace video

namespace core {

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
// The same for the usual batched draw, an indexed 16-bit triangle list
// whose client indices are readable in place, into an index buffer mapped
// on its client copy (a batch keeps it so while it is filled), written
// there without a map; false, with nothing written, for anything else or a
// range that does not fit: overridePrimitiveStream then checks, maps and
// logs.
bool writeMappedTriangleList(const video::CPrimitiveStream& src, u32 firstPrimitive, u32 endPrimitive,
                             const video::CPrimitiveStream& dst, u32 dstPrimitiveOffset, s32 vertexDelta);

} // namespace core
} // namespace quarn
