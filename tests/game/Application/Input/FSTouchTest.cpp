/*
 * Follows a single touch through its life with positions and times given by hand. A move is stored
 * as the distance from the start point, and the tests check that distance, the limit above which
 * it counts as movement, and which gestures a touch may still take part in.
 */
#include "Application/Input/FSTouch.h"

#include <gtest/gtest.h>

using quarn::s16;
using quarn::core::position2d;

namespace {

TEST(FSTouch, FollowsOneFinger) {
    FSTouch touch(7, position2d<s16>(100, 200), 1000);
    EXPECT_EQ(touch.m_id, 7);
    EXPECT_EQ(touch.m_start, position2d<s16>(100, 200));
    EXPECT_EQ(touch.m_move, position2d<s16>(0, 0));
    EXPECT_EQ(touch.m_startTime, 1000u);
    EXPECT_EQ(touch.m_moveTime, 1000u);
    EXPECT_EQ(touch.m_endTime, 0u);
    EXPECT_EQ(touch.m_gesture, 0);

    touch.Move(position2d<s16>(90, 230), 1016);
    EXPECT_EQ(touch.m_move, position2d<s16>(-10, 30));
    EXPECT_EQ(touch.m_moveTime, 1016u);
    // The current position becomes the new start, so the next move to 95,230 measures 5,0 and not
    // -5,30. The start time stays at 1000.
    touch.resetMove();
    EXPECT_EQ(touch.m_start, position2d<s16>(90, 230));
    EXPECT_EQ(touch.m_move, position2d<s16>(0, 0));
    touch.Move(position2d<s16>(95, 230), 1032);
    EXPECT_EQ(touch.m_move, position2d<s16>(5, 0));
    touch.End(1048);
    EXPECT_EQ(touch.m_endTime, 1048u);
    EXPECT_EQ(touch.m_startTime, 1000u);
}

TEST(FSTouch, TenPixelsIsStillStationary) {
    struct Case {
        s16 dx, dy;
        bool moved;
    };
    // Each axis is compared alone: 10,10 is about 14 pixels diagonally and still counts as
    // stationary, while 11 on one axis is enough.
    const Case cases[] = {
        {10, 10, false}, {-10, -10, false}, {11, 0, true}, {0, -11, true}, {0, 0, false},
    };
    for (const Case& c : cases) {
        FSTouch touch(0, position2d<s16>(500, 300), 0);
        touch.Move(position2d<s16>((s16)(500 + c.dx), (s16)(300 + c.dy)), 1);
        EXPECT_EQ(touch.hasMoved(), c.moved) << c.dx << ", " << c.dy;
    }
}

TEST(FSTouch, AnUnboundTouchCanMakeAnyGesture) {
    FSTouch touch(0, position2d<s16>(0, 0), 0);
    for (E_GESTURE g = 1; g <= 4; ++g)
        EXPECT_TRUE(touch.canMakeGesture(g));
    // Once bound to gesture 2, the touch accepts that one only; 0 was the unbound value.
    touch.m_gesture = 2;
    EXPECT_TRUE(touch.canMakeGesture(2));
    EXPECT_FALSE(touch.canMakeGesture(1));
    EXPECT_FALSE(touch.canMakeGesture(3));
}

} // namespace
