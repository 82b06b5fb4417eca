#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace core {

// 10^-k for k = 0 to 15 digits (0 for none).
extern const f32 fast_atof_table[16];

// Parses a decimal float at in: an optional '-', digits, an optional '.'
// and fraction, then an optional exponent 'e' with an optional sign and at
// least one digit. No locale, no rounding correction; no '+' before the
// number, no upper-case 'E'. Fraction digits beyond the ninth are consumed
// but do not count. Stores the value in out and returns the position after
// the number (after an optional '-' and a lone '.' when there are no digits).
const char* fast_atof_move(const char* in, f32& out);

// The value of fast_atof_move alone.
f32 fast_atof(const char* in);

} // namespace core
} // namespace quarn
