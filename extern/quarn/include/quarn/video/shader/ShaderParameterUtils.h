#pragma once

#include "quarn/core/SSharedString.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/video/shader/EShaderParameterType.h"
#include "quarn/video/shader/SShaderParameterDef.h"

namespace quarn {
namespace video {

// Moves the definitions the driver computes itself (types 33 to 61) to the
// front, keeping the order within both groups, and answers how many there
// are. Used when a program is linked, so that passes bind only what follows.
u16 sortParameters(SShaderParameterDef* definitions, u16 count);

// The number written after the first occurrence of keyword (lower case) in
// name, compared without case, modulo 256; 255 when the keyword or a digit
// after it is missing.
u8 guessSubIdFromName(const char* name, const char* keyword);
// The element index a parameter name carries for its type (which light,
// clip plane, fog set, texture unit or bone block); 255 when the type has
// none.
u8 guessSubIdFromName(const char* name, E_SHADER_PARAMETER_TYPE type);

// "light" followed by the light's number for a numbered light ("light12"),
// "light" for an unnumbered one, null when the name holds no "light".
core::SSharedString getLightParameterName(const char* name);

} // namespace video
} // namespace quarn
