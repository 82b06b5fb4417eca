#pragma once

// Text helpers of the XML reader and the tweakable registry, over the
// engine's own conversions.

#include "quarn/core/coreutil.h"
#include "quarn/core/fast_atof.h"
#include "quarn/core/quarnMath.h"
#include "quarn/core/quarnString.h"

namespace quarn {
namespace io {
namespace xml {

// Both reader widths narrow their values the engine's way (low 8 bits).
inline core::stringc narrowText(const char* text) { return core::stringc(text ? text : ""); }
inline core::stringc narrowText(const wchar_t* text) { return core::string2stringc(text); }

inline core::stringw widenText(const char* text) { return core::stringc2stringw(text); }

inline int floatToIntTruncated(float value) { return core::truncateSaturated32(value); }

} // namespace xml
} // namespace io
} // namespace quarn
