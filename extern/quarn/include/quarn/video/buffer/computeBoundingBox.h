#pragma once

#include "quarn/core/aabbox3d.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/video/shader/EVertexAttributeValueType.h"

namespace quarn {
namespace core {

// The axis-aligned box of count elements of vertex attribute data, stride
// bytes apart, starting at data. Only the first min(componentCount, 3)
// components take part; the others are 0 on both edges. Values compare in
// their own type and convert to float without normalisation (unsigned bytes
// give 0 .. 255). A count of 0 gives the zero box; a value type outside the
// table leaves the box untouched. A NaN after the first element never
// replaces an edge. Reads memory only: the caller maps the buffer.
void computeBoundingBox(const void* data, video::E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType, u32 componentCount,
                        u32 stride, u32 count, aabbox3d<f32>& box);

} // namespace core
} // namespace quarn
