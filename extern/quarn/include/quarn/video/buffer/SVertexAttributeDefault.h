#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/shader/EVertexAttribute.h"

namespace quarn {
namespace video {
namespace detail {

// The layout an attribute gets when streams are laid out for it without an
// explicit type (CVertexStreams::setupStreams with a buffer).
struct SVertexAttributeDefault {
    u16 valueType; // E_VERTEX_ATTRIBUTE_VALUE_TYPE
    u8 componentCount;
};

// One row per E_VERTEX_ATTRIBUTE.
extern const SVertexAttributeDefault VertexAttributeDefaults[EVA_COUNT];

} // namespace detail
} // namespace video
} // namespace quarn
