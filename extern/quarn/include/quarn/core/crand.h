#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace core {

// The C library's rand as the game's formulas expect it: 0 to 32767, the
// same sequence on every machine (the classic portable generator
// seed = seed * 1103515245 + 12345, bits 16 to 30). Seed 1 at start.
s32 crand();
void csrand(u32 seed);

const s32 CRAND_MAX = 32767;

} // namespace core
} // namespace quarn
