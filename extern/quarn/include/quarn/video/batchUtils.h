#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {
class CMaterial;
class CPrimitiveStream;
} // namespace video

namespace core {

// Copies every element the two parameters have in common (the smaller array
// size) from the source material's parameter to the destination's, through
// the destination's setters so that its dirty marks and hashes follow.
// Textures and lights are shared, not duplicated. Both ids must name
// parameters of their renderers; false when either does not.
bool copyParameter(video::CMaterial& destination, u16 destinationId, const video::CMaterial& source, u16 sourceId);

// Writes primitives first .. end - 1 of src (or, without an index buffer,
// the whole vertex range of src) into dst's index buffer as a 16-bit
// triangle list starting at triangle dstPrimitiveOffset, each vertex number
// shifted by vertexDelta. Points, lines and quads write nothing. Returns the
// triangles written; 0 as well when a buffer cannot be mapped or the output
// would run past the end of dst's index buffer (logged).
u32 overridePrimitiveStream(const video::CPrimitiveStream& src, u32 firstPrimitive, u32 endPrimitive,
                            const video::CPrimitiveStream& dst, u32 dstPrimitiveOffset, s32 vertexDelta);

} // namespace core
} // namespace quarn
