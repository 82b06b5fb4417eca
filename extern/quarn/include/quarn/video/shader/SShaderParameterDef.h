#pragma once

#include "quarn/core/SSharedString.h"
#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {

// One shader parameter: of a shader (a uniform), of a material renderer or of
// the global parameters.
struct SShaderParameterDef {
    core::SSharedString name;
    // E_SHADER_PARAMETER_TYPE.
    u16 type = 0xFF;
    // E_SHADER_PARAMETER_VALUE_TYPE; 255 for a GLSL type without a mapping.
    u8 valueType = 0xFF;
    // Which light, clip plane, fog set, texture unit or bone block the name
    // numbers; 255 when the kind comes alone.
    u8 subId = 0xFF;
    u32 arraySize = 0;
    // A shader's uniform location, or a value's offset in a parameter block.
    u32 index = 0;
};

} // namespace video
} // namespace quarn
