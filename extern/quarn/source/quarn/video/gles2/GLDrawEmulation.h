#pragma once

#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/shader/EPolygonMode.h"

#include <cstdint>

namespace quarn {
namespace video {
namespace detail {

// What OpenGL ES 2 cannot draw itself: line and point polygon modes and
// quads without indices. Each draws with the arrays and programs already
// set up and answers true.

// Indices at indexAddress (an offset into the bound index buffer, or a
// client address).
bool drawIndexedSoftPolygonMode(const CPrimitiveStream& primitives, E_POLYGON_MODE mode, std::uintptr_t indexAddress);
bool drawUnindexedSoftPolygonMode(const CPrimitiveStream& primitives, E_POLYGON_MODE mode);
// Quads and quad strips as one triangle list of 16-bit indices from the
// process-buffer heap.
bool drawUnindexedSoftQuads(const CPrimitiveStream& primitives);

// Vertices (or indices) from the start of one face to the next, for the
// primitive types from triangle strips on; 0 for the others.
u32 getFaceStride(E_PRIMITIVE_TYPE type);
// Vertices of one face drawn as an outline: 3, or 4 for quads.
u32 getFaceSize(E_PRIMITIVE_TYPE type);
// Faces whose vertices all lie among count consecutive ones.
u32 getWholeFaceCount(E_PRIMITIVE_TYPE type, u32 count);
u32 getIndexSize(E_INDEX_TYPE type);
// The two triangles of a quad, as corners of its group of four: the
// corners go round the quad, with or without indices.
extern const u32 QuadCornerOrder[6];

} // namespace detail
} // namespace video
} // namespace quarn
