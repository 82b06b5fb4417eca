#include "Application/Presentation/CPresentationRandom.h"

#include <gtest/gtest.h>

#include <set>

// Declared first, so that it sees the seed before any draw: seeded before main
// from the clock's millisecond within its second.
TEST(PresentationRandom, StartsBelowOneThousand) {
    EXPECT_LT(CPresentationRandom::getSeed(), 1000u);
}

TEST(PresentationRandom, RangeAndSeedRules) {
    CPresentationRandom::setSeed(0);
    EXPECT_EQ((int)(1013904223u >> 16), CPresentationRandom::getRand());
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        const int r = CPresentationRandom::random(1, 4);
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 3);
        seen.insert(r);
    }
    EXPECT_EQ(3u, seen.size());
    const uint32_t seed = CPresentationRandom::getSeed();
    EXPECT_EQ(0, CPresentationRandom::random(5, 5));
    EXPECT_EQ(0, CPresentationRandom::random(6, 5));
    EXPECT_EQ(seed, CPresentationRandom::getSeed());
    // The widest range does not overflow.
    const int wide = CPresentationRandom::random(-2147483647 - 1, 2147483647);
    EXPECT_LE(wide, -2147483647 - 1 + 65535);

    // The same seed gives the same sequence.
    CPresentationRandom::setSeed(417);
    const int a = CPresentationRandom::getRand(), b = CPresentationRandom::getRand();
    CPresentationRandom::setSeed(417);
    EXPECT_EQ(a, CPresentationRandom::getRand());
    EXPECT_EQ(b, CPresentationRandom::getRand());
}
