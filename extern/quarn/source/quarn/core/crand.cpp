/*
 * Steps one shared 32-bit seed by a linear congruence and returns its bits 16 to 30, a value from
 * 0 to 32767.
 */
#include "quarn/core/crand.h"

namespace quarn {
namespace core {

namespace {
u32 s_crandSeed = 1;
} // namespace

s32 crand() {
    s_crandSeed = s_crandSeed * 1103515245u + 12345u;
    return (s32)((s_crandSeed >> 16) & 0x7fff);
}

void csrand(u32 seed) { s_crandSeed = seed; }

} // namespace core
} // namespace quarn
