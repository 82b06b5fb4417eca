#pragma once

// Text conversions shared by every attribute kind: one definition of each
// text rule ("%d", "%g", widening and narrowing, the fast float reader).

#include "quarn/core/quarnString.h"
#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace io {
namespace attributeText {

core::stringw widen(const c8* text);
core::stringw widen(const core::stringc& text);
core::stringc narrow(const wchar_t* text);
core::stringc narrow(const core::stringw& text);

// "%d"
core::stringc formatInt(s32 value);
// "%g": six significant digits, as a default-state output stream writes a float.
core::stringc formatFloat(f32 value);

// The engine's fast decimal reader; returns the position after the number.
const c8* readFloat(const c8* text, f32& out);
// The whole text through readFloat (0 for text without a leading number).
f32 toFloat(const c8* text);
// atoi of the text (saturating outside the int range); null reads as 0.
s32 toInt(const c8* text);

// Truncation toward zero, clamped to the int range; NaN gives 0.
s32 floatToInt(f32 value);

} // namespace attributeText
} // namespace io
} // namespace quarn
