#pragma once

namespace quarn {
namespace video {

// The two parameter tables of a shader. A GLSL program keeps every uniform
// in the first.
enum E_SHADER_STAGE {
    ESS_VERTEX = 0,
    ESS_FRAGMENT,
    ESS_COUNT
};

} // namespace video
} // namespace quarn
