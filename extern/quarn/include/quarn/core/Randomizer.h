#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace os {

// The engine's small generator (particles); not for gameplay. Multiplier
// 40,692, modulus 2,147,483,399, by Schrage's method.
class Randomizer {
public:
    // Advances the seed and returns it: 1 to 2,147,483,398.
    static s32 rand();
    static void reset(s32 seed = 0x0f0f0f0f) { Seed = seed; }
    static s32 getSeed() { return Seed; }

private:
    static s32 Seed;
};

} // namespace os
} // namespace quarn
