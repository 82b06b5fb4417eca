#pragma once

#include "quarn/core/IReferenceCounted.h"

namespace quarn {
namespace video {

// Merges small draws of materials that share one shader into one draw. Shaders
// of equal hash share one baker through the baker map (BakerMap.h). The baking
// operations (bake, getBatchMaterial, getVertexAttributeMap,
// configureAppendBuffer, isCompatible) come with the batching in the driver,
// which owns the materials and append buffers they take. A new baker starts
// with one reference: the baker map's.
class IBatchBaker : public IReferenceCounted {};

} // namespace video
} // namespace quarn
