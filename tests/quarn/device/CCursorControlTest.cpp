/*
 * Pins down how the cursor control converts between stored pixel positions and fractions. Whole
 * pixels are what it keeps: float setters scale by the window size and cut off the remainder,
 * while getRelativePosition divides the stored pixels by the reference rectangle's size if one is
 * set, else by the window's. The cases run without a real window, so sizes and results are plain
 * arithmetic.
 */
#include "CCursorControl.h"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

TEST(CCursorControl, StartsVisibleAtTheOriginWithoutReferenceRect) {
    CCursorControl cursor(core::dimension2d<u32>(1024, 600));
    EXPECT_EQ(cursor.getReferenceCount(), 1);
    EXPECT_TRUE(cursor.isVisible());
    EXPECT_EQ(cursor.getPosition(), core::position2d<s32>(0, 0));
    EXPECT_FALSE(cursor.isReferenceRectUsed());
    cursor.setVisible(false);
    EXPECT_FALSE(cursor.isVisible());
    EXPECT_EQ(cursor.getPosition(), core::position2d<s32>(0, 0));
}

TEST(CCursorControl, RelativePositionsAgainstTheWindow) {
    struct Case {
        f32 x, y;
        s32 pixelX, pixelY;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 512, 300},
        {0.f, 1.f, 0, 600},
        {0.9999f, 0.0009f, 1023, 0}, // truncated, not rounded
        {-0.0015f, -0.5f, -1, -300}, // toward zero
        {2.f, 1.5f, 2048, 900},
    };
    CCursorControl cursor(core::dimension2d<u32>(1024, 600));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        cursor.setPosition(core::position2d<f32>(c.x, c.y));
        EXPECT_EQ(cursor.getPosition(), core::position2d<s32>(c.pixelX, c.pixelY));
        const core::position2d<f32> back = cursor.getRelativePosition();
        // The way back starts from the stored pixel, so the cut-off part is lost: 0.9999 returns
        // as 1023 / 1024.
        EXPECT_FLOAT_EQ(back.X, (f32)c.pixelX / 1024.f);
        EXPECT_FLOAT_EQ(back.Y, (f32)c.pixelY / 600.f);
    }
    // Integer positions are stored as given, with no clamping to the window.
    cursor.setPosition(core::position2d<s32>(7, -9));
    EXPECT_EQ(cursor.getPosition(), core::position2d<s32>(7, -9));
}

// An odd or zero size grows by one through the lower right corner, so 99 becomes 100, 0 becomes 1
// and -3 becomes -2.
TEST(CCursorControl, ReferenceRectIsEvenedOutOnEachAxis) {
    struct Case {
        core::rect<s32> given, stored;
    };
    const Case cases[] = {
        {{0, 0, 99, 49}, {0, 0, 100, 50}},     // odd sizes
        {{10, 10, 10, 10}, {10, 10, 11, 11}},  // zero sizes
        {{0, 0, 100, 50}, {0, 0, 100, 50}},    // even: unchanged
        {{5, 0, 5, 7}, {5, 0, 6, 8}},          // zero width, odd height
        {{0, 0, -3, -4}, {0, 0, -2, -4}},      // negative odd width
    };
    for (const Case& c : cases) {
        CCursorControl cursor(core::dimension2d<u32>(1024, 600));
        core::rect<s32> given = c.given;
        cursor.setReferenceRect(&given);
        EXPECT_TRUE(cursor.isReferenceRectUsed());
        EXPECT_EQ(cursor.getReferenceRect(), c.stored);
        EXPECT_EQ(given, c.given); // the caller's rectangle is copied, not changed
    }
}

TEST(CCursorControl, RelativePositionAgainstTheReferenceRectIsNotOffset) {
    CCursorControl cursor(core::dimension2d<u32>(1024, 600));
    core::rect<s32> reference(100, 100, 200, 200);
    cursor.setReferenceRect(&reference);
    cursor.setPosition(150, 150);
    // 150 / 100 gives 1.5; subtracting the rectangle's corner first would give 0.5.
    EXPECT_EQ(cursor.getRelativePosition(), core::position2d<f32>(1.5f, 1.5f));

    // The float setter still scales by the window.
    cursor.setPosition(0.5f, 0.5f);
    EXPECT_EQ(cursor.getPosition(), core::position2d<s32>(512, 300));

    cursor.setReferenceRect(nullptr);
    EXPECT_FALSE(cursor.isReferenceRectUsed());
    EXPECT_EQ(cursor.getRelativePosition(), core::position2d<f32>(0.5f, 0.5f));
}

TEST(CCursorControl, ZeroSizesGiveZeroRatherThanInfinity) {
    CCursorControl cursor(core::dimension2d<u32>(0, 600));
    cursor.setPosition(30, 300);
    // X is 0 although the pixel is 30, because a zero width is not divided by.
    EXPECT_EQ(cursor.getRelativePosition(), core::position2d<f32>(0.f, 0.5f));
    cursor.setPosition(0.5f, 0.5f);
    EXPECT_EQ(cursor.getPosition(), core::position2d<s32>(0, 300));

    // A width of -1 is odd and grows to 0.
    core::rect<s32> reference(0, 0, -1, 10);
    cursor.setReferenceRect(&reference);
    cursor.setPosition(5, 5);
    EXPECT_EQ(cursor.getRelativePosition(), core::position2d<f32>(0.f, 0.5f));
}

} // namespace
