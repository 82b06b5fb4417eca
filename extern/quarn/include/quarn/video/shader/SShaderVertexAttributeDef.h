#pragma once

#include "quarn/core/SSharedString.h"
#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {

// One attribute input of a shader program.
struct SShaderVertexAttributeDef {
    core::SSharedString name;
    // E_VERTEX_ATTRIBUTE.
    u16 attribute = 0xFF;
    // The location in the linked program.
    u16 location = 0;
};

} // namespace video
} // namespace quarn
