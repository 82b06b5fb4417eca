/*
 * Pins the match generator to exact numbers. A draw first steps the 32-bit state and then uses the
 * upper 16 bits of the new state, so the tests check the draw and the seed together after a call.
 */
#include "Gameplay/Core/Match/CMatchRandom.h"

#include <gtest/gtest.h>

namespace {

TEST(CMatchRandom, SeedAndItsNextTenStates) {
    // seed = seed * 1664525 + 1013904223 (mod 2^32), computed independently.
    const quarn::u32 states[10] = {0x05391C44, 0x043C7AD3, 0x8B0C4216, 0xA289127D, 0xE8F7B1B8,
                                   0x1CCA49B7, 0x7EF29BAA, 0x8C609701, 0x989A046C, 0xC89034DB};
    CMatchRandom random(12345);
    for (quarn::u32 expected : states) {
        EXPECT_EQ(expected >> 16, random.Next());
        EXPECT_EQ(expected, random.GetSeed());
    }
}

TEST(CMatchRandom, DrawBelowTakesHighBitsAfterTheUpdate) {
    struct Case {
        int n;
        quarn::u32 state;
        int draw;
    };
    // From seed 1, one draw per row in sequence.
    const Case cases[] = {
        {1, 0x3C88596C, 0},       {2, 0x5E8885DB, 0},         {7, 0x8116017E, 6},
        {100, 0xB4733AC5, 95},    {65536, 0x0CF06D60, 3312},  {1000000, 0x5E98C13F, 24216},
    };
    CMatchRandom random(1);
    // The draw is the upper half modulo n: state 0x8116017E with n = 7 gives 33046 % 7 = 6. The
    // upper half stays below 65536, so n = 1000000 returns it unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(c.draw, random.Below(c.n)) << "n " << c.n;
        EXPECT_EQ(c.state, random.GetSeed()) << "n " << c.n;
    }
}

TEST(CMatchRandom, EmptyRangeYieldsZeroButKeepsPeersInStep) {
    CMatchRandom a(0xFFFFFFFF), b(0xFFFFFFFF);
    // Zero and negative ranges each use up one step, matched by the two Next calls on b.
    EXPECT_EQ(0, a.Below(0));
    EXPECT_EQ(0, a.Below(-5));
    b.Next();
    b.Next();
    EXPECT_EQ(b.GetSeed(), a.GetSeed());
    // Wrap-around of the multiplication: 0xFFFFFFFF steps to 0x3C558D52.
    CMatchRandom c(0xFFFFFFFF);
    EXPECT_EQ(3, c.Below(7));
    EXPECT_EQ(0x3C558D52u, c.GetSeed());
}

} // namespace
