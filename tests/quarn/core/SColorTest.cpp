// The packed colour: byte order of the word and interpolation.
#include "quarn/core/SColor.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quarn;
using namespace quarn::video;

TEST(SColor, ChannelsLieRedFirstInMemory) {
    SColor c(1, 2, 3, 4);
    EXPECT_EQ(c.color, 0x04030201u);
    u8 bytes[4];
    // Red fills the lowest byte of the word, so it comes first in memory only on a little-endian
    // host; the byte checks below rest on that.
    std::memcpy(bytes, &c.color, 4);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
    c.setGreen(0x1FF); // only the low 8 bits
    EXPECT_EQ(c.getGreen(), 0xFFu);
    EXPECT_EQ(c.getRed(), 1u);
    EXPECT_EQ(c.getBlue(), 3u);
}

TEST(SColor, Interpolation) {
    const SColor a(10, 20, 30, 40), b(20, 40, 60, 80);
    // The factor weighs the receiver, not the argument: 1 gives a, 0 gives b, and a factor outside
    // 0 to 1 acts like the nearer end.
    EXPECT_EQ(a.getInterpolated(b, 1.5f), a);
    EXPECT_EQ(a.getInterpolated(b, 1.0f), a);
    EXPECT_EQ(a.getInterpolated(b, 0.0f), b);
    EXPECT_EQ(a.getInterpolated(b, -2.0f), b);
    EXPECT_EQ(a.getInterpolated(b, 0.5f), SColor(15, 30, 45, 60));
    // Truncated toward zero: 0 + 0.75 x 255 = 191.25.
    EXPECT_EQ(SColor(0, 0, 0, 0).getInterpolated(SColor(255, 255, 255, 255), 0.25f).getRed(), 191u);
}
