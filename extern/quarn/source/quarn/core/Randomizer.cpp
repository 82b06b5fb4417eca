#include "quarn/core/Randomizer.h"

namespace quarn {
namespace os {

s32 Randomizer::Seed = 0x0f0f0f0f;

s32 Randomizer::rand() {
    const s32 m = 2147483399; // a non-Mersenne prime
    const s32 a = 40692;      // a primitive root of m
    const s32 q = m / a;      // 52774
    const s32 r = m % a;      // 3791
    Seed = a * (Seed % q) - r * (Seed / q);
    if (Seed < 0)
        Seed += m;
    return Seed;
}

} // namespace os
} // namespace quarn
