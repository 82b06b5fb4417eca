/*
 * Converts between text and numbers for the attribute classes. Numbers in text are read leniently:
 * null or text without a number yields 0, and values too large for an int are clamped, so callers
 * get no error signal.
 */
#include "AttributeText.h"

#include "quarn/core/coreutil.h"
#include "quarn/core/fast_atof.h"
#include "quarn/core/quarnMath.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quarn {
namespace io {
namespace attributeText {

core::stringw widen(const c8* text) { return core::stringc2stringw(text); }
core::stringw widen(const core::stringc& text) { return core::stringc2stringw(text); }
core::stringc narrow(const wchar_t* text) { return core::stringw2stringc(text); }
core::stringc narrow(const core::stringw& text) { return core::stringw2stringc(text); }

core::stringc formatInt(s32 value) { return core::int2stringc(value); }

core::stringc formatFloat(f32 value) {
    c8 buffer[32];
    // Six digits keep the text short: 1234567 becomes "1.23457e+06", well within the 32 bytes.
    std::snprintf(buffer, sizeof(buffer), "%g", (f64)value);
    return core::stringc(buffer);
}

const c8* readFloat(const c8* text, f32& out) { return core::fast_atof_move(text, out); }

f32 toFloat(const c8* text) {
    f32 value = 0.f;
    if (text)
        readFloat(text, value);
    return value;
}

s32 toInt(const c8* text) {
    if (!text)
        return 0;
    // atoi's reading, but text beyond the int range saturates instead of
    // being undefined.
    const long long value = std::strtoll(text, nullptr, 10);
    // "3000000000" ends here as 2147483647; strtoll clamps still longer digit strings to its own
    // limits first.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<s32>(value);
}

s32 floatToInt(f32 value) { return core::truncateSaturated32(value); }

} // namespace attributeText
} // namespace io
} // namespace quarn
