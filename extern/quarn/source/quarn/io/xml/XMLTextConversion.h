#pragma once

// Text helpers of the XML reader and the tweakable registry, over the
// engine's own conversions.

#include "quarn/coreutil.h"
#include "quarn/fast_atof.h"
#include "quarn/quarnString.h"

#include <climits>
#include <cmath>

namespace quarn {
namespace io {
namespace xml {

// Both reader widths narrow their values the engine's way (low 8 bits).
inline core::stringc narrowText(const char* text) { return core::stringc(text ? text : ""); }
inline core::stringc narrowText(const wchar_t* text) { return core::string2stringc(text); }

inline core::stringw widenText(const char* text) { return core::stringc2stringw(text); }

// Truncation toward zero that stays defined for values no int holds: those
// saturate, and NaN gives 0.
inline int floatToIntTruncated(float value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace xml
} // namespace io
} // namespace quarn
