// The first-person and orbit camera animators on a real camera node, fed
// events and cursor positions, against positions and targets worked out by
// hand.
#include "quarn/scene/CSceneNodeAnimatorCameraFPS.h"
#include "quarn/scene/CSceneNodeAnimatorCameraMaya.h"

#include "CTestCursorControl.h"

#include "quarn/core/SEvent.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CEmptySceneNode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarn {
namespace scene {
namespace {

// Drives the two camera animators by hand: a test sends events with onEvent, moves the fake
// cursor, and calls frame() with a time in milliseconds. Events only change what the animator
// remembers; the camera is expected to change in the following frame, so the order of events,
// cursor moves and frames is part of each test. The cursor object is shared by the animators of
// one test, and its relative position runs from 0 to 1 with 0.5 as the centre. Expected positions
// come from the angle, speed and distance worked out beside the cases.
typedef core::vector3df V;

const f64 DegToRad = 3.14159265358979323846 / 180.0;

// Compares axis by axis, so a failure shows which component is off. The reported line is inside
// this helper, which is why tests that call it several times add a SCOPED_TRACE.
void expectNear(const V& expected, const V& actual, f32 tolerance = 0.01f) {
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// The event starts zeroed, so fields a test doesn't name are 0. The action is a plain number
// because the orbit tests pass raw codes: 0, 1 and 2 press left, right and middle, 3, 4 and 5
// release them in the same order, and 6 is a move.
SEvent pointer(s32 action, s32 x = 0, s32 y = 0) {
    SEvent event = {};
    event.EventType = EET_POINTER_INPUT_EVENT;
    event.PointerInput.Action = action;
    event.PointerInput.X = x;
    event.PointerInput.Y = y;
    return event;
}

SEvent key(s32 code, bool down) {
    SEvent event = {};
    event.EventType = EET_KEY_INPUT_EVENT;
    event.KeyInput.Key = code;
    event.KeyInput.PressedDown = down ? 1 : 0;
    return event;
}

class CameraAnimatorTest : public ::testing::Test {
protected:
    // Adopts the creation reference, so the count is 1 here and becomes 2 once an animator holds
    // the cursor.
    CameraAnimatorTest() : m_cursor(new test::CTestCursorControl(), false) {}

    boost::intrusive_ptr<CCameraSceneNode> camera(const V& position, const V& target) {
        boost::intrusive_ptr<CCameraSceneNode> node(new CCameraSceneNode(-1, position, target, false), false);
        // Brings the transform and matrices up to date before an animator first sees the camera,
        // just as frame() does after each step.
        node->updateAbsolutePosition(false);
        node->recalculateMatrices();
        return node;
    }
    // One frame: the animator, then the node's transform as the scene would.
    static void frame(ISceneNodeAnimator& animator, CCameraSceneNode& node, u32 time) {
        animator.animateNode(&node, time);
        node.updateAbsolutePosition(false);
        node.recalculateMatrices();
    }

    boost::intrusive_ptr<test::CTestCursorControl> m_cursor;
};

// First person ------------------------------------------------------------------------

TEST_F(CameraAnimatorTest, FirstPersonTurnsByTheCursorOffset) {
    auto eye = camera(V(0, 0, 0), V(0, 0, 100));
    boost::intrusive_ptr<CSceneNodeAnimatorCameraFPS> fps(new CSceneNodeAnimatorCameraFPS(m_cursor.get()), false);
    EXPECT_EQ(m_cursor->getReferenceCount(), 2);
    frame(*fps, *eye, 0);
    expectNear(V(0, 0, 100), eye->getTarget());
    EXPECT_TRUE(m_cursor->placed.empty()) << "no offset, no turn";

    // Assigned directly rather than through setPosition, so this move is not recorded in placed
    // and only the animator's own recentring shows up there.
    m_cursor->relative = core::position2d<f32>(0.6f, 0.5f);
    EXPECT_TRUE(fps->onEvent(pointer(EPIE_MOVED)));
    frame(*fps, *eye, 16);
    // Yaw 0 + 100 * (0.5 - 0.6) = -10 degrees.
    expectNear(V(-17.3648f, 0, 98.4808f), eye->getTarget());
    ASSERT_EQ(m_cursor->placed.size(), 1u);
    EXPECT_EQ(m_cursor->placed[0], core::position2d<f32>(0.5f, 0.5f)) << "the cursor goes back to the centre";
    // Recentring also wrote 0.5 back into the fake cursor, so this frame reads a zero offset.
    // Without that step the same 10 degrees would be added again in each frame.
    frame(*fps, *eye, 32);
    {
        SCOPED_TRACE("back at the centre: no further turn");
        expectNear(V(-17.3648f, 0, 98.4808f), eye->getTarget());
    }
}

// Without a cursor control the pixel of the move event stands for the
// cursor (a 640 x 480 reference), and the pitch is held within 88 degrees
// of level.
TEST_F(CameraAnimatorTest, FirstPersonPitchIsClamped) {
    struct SCase {
        s32 pixelY;
        f64 pitch; // degrees, positive looking down
    };
    const SCase cases[] = {
        {480, 50},  // cursor y 1.0: pitch 50
        {720, 88},  // 100 is held at 88
        {1200, 272}, // 200 becomes 360 - 88
        {1680, 300}, // 300 stays
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pixelY);
        // A fresh camera and animator for each case, so no pitch carries over from the one before.
        auto eye = camera(V(0, 0, 0), V(0, 0, 100));
        boost::intrusive_ptr<CSceneNodeAnimatorCameraFPS> fps(new CSceneNodeAnimatorCameraFPS(0), false);
        // X 320 is the middle of 640, so there is no yaw. For Y, 720 / 480 = 1.5, which is 1.0
        // from the centre and gives 100 degrees before the limit.
        EXPECT_TRUE(fps->onEvent(pointer(EPIE_MOVED, 320, c.pixelY)));
        frame(*fps, *eye, 0);
        const f64 p = c.pitch * DegToRad;
        // Positive pitch looks down, hence the minus on Y. At 272 degrees the sine is about
        // -0.999, so the target ends up near (0, 99.9, 3.5), almost straight up.
        expectNear(V(0, (f32)(-100 * std::sin(p)), (f32)(100 * std::cos(p))), eye->getTarget(), 0.05f);
    }
}

TEST_F(CameraAnimatorTest, FirstPersonKeysMoveTheCamera) {
    const f32 s = (f32)std::sqrt(0.5);
    struct SCase {
        const char* what;
        s32 key;
        V target;
        bool vertical;
        f32 jumpSpeed;
        V expected; // after the key is held for 1000 ms
    };
    // The move speed of 500 is per second, so 1000 ms gives 500 units, while the jump speed is per
    // millisecond: 0.01 * 1000 = 10. Looking along +Z, left is +X, which agrees with a cursor move
    // to the right turning the view towards -X. With vertical movement off, the slanted direction
    // is flattened and still covers the full 500 units, not the 353.6 of its level part.
    const SCase cases[] = {
        {"forward", 38, V(0, 0, 100), true, 0, V(0, 0, 500)},
        {"backward", 40, V(0, 0, 100), true, 0, V(0, 0, -500)},
        {"strafe left", 37, V(0, 0, 100), true, 0, V(500, 0, 0)},
        {"strafe right", 39, V(0, 0, 100), true, 0, V(-500, 0, 0)},
        {"jump without speed", 74, V(0, 0, 100), true, 0, V(0, 0, 0)},
        {"jump", 74, V(0, 0, 100), true, 0.01f, V(0, 10, 0)},
        {"forward looking down", 38, V(0, -100, 100), true, 0, V(0, -500 * s, 500 * s)},
        {"forward looking down, level", 38, V(0, -100, 100), false, 0, V(0, 0, 500)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto eye = camera(V(0, 0, 0), c.target);
        // A null key map of size 0 selects the default bindings, which the key codes in the table
        // rely on. The last argument switches vertical movement off, so the flag from the table is
        // inverted.
        boost::intrusive_ptr<CSceneNodeAnimatorCameraFPS> fps(
            new CSceneNodeAnimatorCameraFPS(m_cursor.get(), 100, 500, c.jumpSpeed, 0, 0, !c.vertical), false);
        // Sets the time the next frame counts from; no key is down yet, so the camera stays at the
        // origin.
        frame(*fps, *eye, 1000);
        EXPECT_TRUE(fps->onEvent(key(c.key, true)));
        frame(*fps, *eye, 2000);
        expectNear(c.expected, eye->getPosition(), 0.05f);
        EXPECT_TRUE(fps->onEvent(key(c.key, false)));
        frame(*fps, *eye, 3000);
        {
            SCOPED_TRACE("released: stays");
            expectNear(c.expected, eye->getPosition(), 0.05f);
        }
    }
}

TEST_F(CameraAnimatorTest, FirstPersonKeyMapTakesKnownActionsOnly) {
    // 5 is not an action the animator knows, so the entry is dropped. A map that ends up empty
    // leaves no bindings instead of bringing the default ones back.
    const SKeyMap onlyUnknown[] = {{5, 38}};
    boost::intrusive_ptr<CSceneNodeAnimatorCameraFPS> none(
        new CSceneNodeAnimatorCameraFPS(m_cursor.get(), 100, 500, 0, onlyUnknown, 1), false);
    EXPECT_FALSE(none->onEvent(key(38, true))) << "no bindings";

    // The middle entry has an unknown action but shares key 65 with the last one. It must be
    // skipped without claiming the key, so that 65 still strafes left.
    const SKeyMap wasd[] = {{EKA_MOVE_FORWARD, 87}, {7, 65}, {EKA_STRAFE_LEFT, 65}};
    boost::intrusive_ptr<CSceneNodeAnimatorCameraFPS> fps(
        new CSceneNodeAnimatorCameraFPS(m_cursor.get(), 100, 500, 0, wasd, 3), false);
    EXPECT_FALSE(fps->onEvent(key(38, true))) << "the arrows are not bound any more";
    EXPECT_TRUE(fps->onEvent(key(65, true)));
    EXPECT_FALSE(fps->onEvent(pointer(EPIE_PRESSED))) << "only moves are absorbed";

    auto eye = camera(V(0, 0, 0), V(0, 0, 100));
    frame(*fps, *eye, 0);
    // 100 ms at 0.5 units per millisecond is 50 units.
    frame(*fps, *eye, 100);
    {
        SCOPED_TRACE("A strafes left");
        expectNear(V(50, 0, 0), eye->getPosition());
    }

    // The clone keeps the bindings and the speeds, and starts with no key down.
    boost::intrusive_ptr<ISceneNodeAnimator> clone(fps->createClone(), false);
    auto other = camera(V(0, 0, 0), V(0, 0, 100));
    EXPECT_TRUE(clone->onEvent(key(87, true)));
    frame(*clone, *other, 0);
    frame(*clone, *other, 100);
    // X stays 0 although key 65 is still held on the original, so the pressed keys were not
    // copied.
    expectNear(V(0, 0, 50), other->getPosition());
    // The speed is given per second and kept per millisecond: 500 / 1000 = 0.5.
    EXPECT_EQ(static_cast<CSceneNodeAnimatorCameraFPS&>(*clone).getMoveSpeed(), 0.5f);

    // Only cameras are steered.
    boost::intrusive_ptr<CEmptySceneNode> plain(new CEmptySceneNode(-1), false);
    // Key 65 is still down and 100 ms have passed, so a camera would move by 50 here.
    fps->animateNode(plain.get(), 200);
    EXPECT_EQ(plain->getPosition(), V(0, 0, 0));
}

// Orbit ---------------------------------------------------------------------------------

TEST_F(CameraAnimatorTest, OrbitStartsSeventyAlongXFromTheTarget) {
    auto eye = camera(V(0, 0, 0), V(10, 0, 0));
    boost::intrusive_ptr<CSceneNodeAnimatorCameraMaya> maya(new CSceneNodeAnimatorCameraMaya(m_cursor.get()), false);
    frame(*maya, *eye, 0);
    // The camera's own starting position is ignored: the animator places it at target X 10 + 70 =
    // 80.
    expectNear(V(80, 0, 0), eye->getPosition(), 0.0001f);
    expectNear(V(10, 0, 0), eye->getTarget(), 0.0001f);
    expectNear(V(0, 1, 0), eye->getUpVector(), 0.0001f);
}

TEST_F(CameraAnimatorTest, OrbitTurnIsShownAndStoredOnRelease) {
    auto eye = camera(V(0, 0, 0), V(10, 0, 0));
    boost::intrusive_ptr<CSceneNodeAnimatorCameraMaya> maya(new CSceneNodeAnimatorCameraMaya(m_cursor.get()), false);
    frame(*maya, *eye, 0);
    EXPECT_TRUE(maya->onEvent(pointer(0))); // left down
    // This frame sees the button down with the cursor at 0.5, which becomes the point the drag is
    // measured from.
    frame(*maya, *eye, 16);
    m_cursor->relative = core::position2d<f32>(0.6f, 0.5f);
    EXPECT_TRUE(maya->onEvent(pointer(6)));
    frame(*maya, *eye, 32);
    // 0.1 to the right at -1500 degrees per width: +150 degrees.
    const f64 a = 150 * DegToRad;
    // With the stored angles at 0, the orbit lies in the XZ plane around target X 10: cos 150 =
    // -0.866 and sin 150 = 0.5 give about (-50.6, 0, 35).
    const V turned(10 + (f32)(70 * std::cos(a)), 0, (f32)(70 * std::sin(a)));
    expectNear(turned, eye->getPosition());
    EXPECT_EQ(maya->getRotationX(), 0.0f) << "not stored while the button is down";
    EXPECT_TRUE(maya->onEvent(pointer(3))); // left up
    // The release event alone stores nothing; the turn is added to the stored angle in the next
    // frame. The position must not jump when that happens.
    frame(*maya, *eye, 48);
    EXPECT_NEAR(maya->getRotationX(), 150.0f, 0.001f);
    expectNear(turned, eye->getPosition());
    // Up: (-cos X sin Y, cos Y, -sin X sin Y) with Y = 0.
    expectNear(V(0, 1, 0), eye->getUpVector(), 0.0001f);
}

TEST_F(CameraAnimatorTest, OrbitZoomShowsAtLeastATenthAndKeepsWhatIsNotNegative) {
    struct SCase {
        const char* what;
        f32 mouseX;
        f32 shown, stored;
    };
    // A full window width is worth 200 units of zoom, and moving right brings the camera closer.
    // The limit of 0.1 applies only to what is shown: 0.06 is shown as 0.1 but stored as it is,
    // while -30 is thrown away on release and the earlier 70 stays.
    const SCase cases[] = {
        {"far right: below zero", 1.0f, 0.1f, 70},     // 70 - 100
        {"just short of zero", 0.8497f, 0.1f, 0.06f}, // 70 - 69.94
        {"a little", 0.6f, 50, 50},
        {"to the left", 0.4f, 90, 90},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto eye = camera(V(0, 0, 0), V(0, 0, 0));
        // The cursor is shared by the cases, so it goes back to the centre before the new animator
        // takes its starting point.
        m_cursor->relative = core::position2d<f32>(0.5f, 0.5f);
        boost::intrusive_ptr<CSceneNodeAnimatorCameraMaya> maya(new CSceneNodeAnimatorCameraMaya(m_cursor.get()),
                                                                false);
        EXPECT_TRUE(maya->onEvent(pointer(2))); // middle down
        frame(*maya, *eye, 0);
        m_cursor->relative = core::position2d<f32>(c.mouseX, 0.5f);
        maya->onEvent(pointer(6));
        frame(*maya, *eye, 16);
        // The target is the origin, so the length of the position is the shown zoom.
        EXPECT_NEAR(eye->getPosition().getLength(), c.shown, 0.01f);
        EXPECT_TRUE(maya->onEvent(pointer(5))); // middle up
        frame(*maya, *eye, 32);
        EXPECT_NEAR(maya->getCurrentZoom(), c.stored, 0.01f);
    }
}

TEST_F(CameraAnimatorTest, OrbitLeftAndRightZoomWithoutTurningOrMoving) {
    auto eye = camera(V(0, 0, 0), V(0, 0, 0));
    boost::intrusive_ptr<CSceneNodeAnimatorCameraMaya> maya(new CSceneNodeAnimatorCameraMaya(m_cursor.get()), false);
    maya->onEvent(pointer(0));
    maya->onEvent(pointer(1));
    frame(*maya, *eye, 0);
    // Both axes move, yet only X counts for the zoom: 0.1 * 200 = 20, and 70 - 20 = 50. The Y
    // offset would show up as a turn or a shift if either button were handled alone.
    m_cursor->relative = core::position2d<f32>(0.6f, 0.7f);
    maya->onEvent(pointer(6));
    frame(*maya, *eye, 16);
    {
        SCOPED_TRACE("zoomed in by 20, not turned");
        expectNear(V(50, 0, 0), eye->getPosition());
    }
    expectNear(V(0, 0, 0), eye->getTarget());
    // Both releases arrive before the next frame, so that frame finds neither button down and no
    // single-button drag can begin.
    maya->onEvent(pointer(3));
    maya->onEvent(pointer(4));
    frame(*maya, *eye, 32);
    EXPECT_EQ(maya->getRotationX(), 0.0f);
    EXPECT_EQ(maya->getRotationY(), 0.0f);
}

TEST_F(CameraAnimatorTest, OrbitMoveCarriesTargetAndCamera) {
    auto eye = camera(V(0, 0, 0), V(0, 0, 0));
    boost::intrusive_ptr<CSceneNodeAnimatorCameraMaya> maya(new CSceneNodeAnimatorCameraMaya(m_cursor.get()), false);
    frame(*maya, *eye, 0);
    maya->onEvent(pointer(1)); // right down
    frame(*maya, *eye, 16);
    // Offsets on both axes, so the drag has a sideways and a vertical part.
    m_cursor->relative = core::position2d<f32>(0.52f, 0.47f);
    maya->onEvent(pointer(6));
    frame(*maya, *eye, 32);
    const V target = eye->getTarget();
    EXPECT_GT(target.getLength(), 1.0f) << "moved across the view";
    // The camera looks along X from (70, 0, 0), so a shift across the view can change only Y and
    // Z. The direction and exact size of the shift are left open.
    EXPECT_NEAR(target.X, 0, 0.001f) << "the view plane is across +X";
    // Camera and target must move by the same amount, which leaves the 70 units between them
    // unchanged.
    expectNear(V(70, 0, 0), eye->getPosition() - target, 0.001f);
    maya->onEvent(pointer(4)); // right up
    frame(*maya, *eye, 48);
    {
        SCOPED_TRACE("stored as the new orbit centre");
        expectNear(target, eye->getTarget(), 0.001f);
    }
}

TEST_F(CameraAnimatorTest, OrbitFollowsANewCameraKeepingAnglesAndZoom) {
    auto first = camera(V(0, 0, 0), V(10, 0, 0));
    auto second = camera(V(0, 0, 0), V(0, 5, 0));
    boost::intrusive_ptr<CSceneNodeAnimatorCameraMaya> maya(new CSceneNodeAnimatorCameraMaya(m_cursor.get()), false);
    maya->onEvent(pointer(0));
    frame(*maya, *first, 0);
    m_cursor->relative = core::position2d<f32>(0.56f, 0.5f); // +90 degrees
    maya->onEvent(pointer(6));
    // Move and release come before the same frame, so the turn has to be stored from a drag that
    // no frame has shown yet.
    maya->onEvent(pointer(3));
    frame(*maya, *first, 16);
    frame(*maya, *second, 32);
    expectNear(V(0, 5, 0), second->getTarget());
    // The new camera brings its own target, while angle 90 and zoom 70 carry over: (0, 5, 0) + 70
    // * (cos 90, 0, sin 90) = (0, 5, 70).
    expectNear(V(0, 5, 70), second->getPosition(), 0.01f);

    // A node that is no camera is left alone, and only pointer events count.
    boost::intrusive_ptr<CEmptySceneNode> plain(new CEmptySceneNode(-1), false);
    maya->animateNode(plain.get(), 48);
    EXPECT_EQ(plain->getPosition(), V(0, 0, 0));
    EXPECT_FALSE(maya->onEvent(key(38, true)));
    EXPECT_FALSE(maya->onEvent(pointer(7)));
}

TEST_F(CameraAnimatorTest, OrbitStateFromPositionAndTarget) {
    boost::intrusive_ptr<CSceneNodeAnimatorCameraMaya> maya(new CSceneNodeAnimatorCameraMaya(0), false);
    // The zoom is the distance between the two points: sqrt(3 * 3 + 4 * 4) = 5. No cursor or
    // camera is needed for this call.
    maya->updateAnimationState(V(3, 0, 4), V(0, 0, 0));
    EXPECT_NEAR(maya->getCurrentZoom(), 5.0f, 0.0001f);
    maya->updateAnimationState(V(-2, 0, 0), V(0, 0, 0));
    // The position lies on the -X side of the target, half a turn from the +X direction that
    // counts as angle 0.
    EXPECT_EQ(maya->getRotationX(), 180.0f);
    EXPECT_EQ(maya->getRotationY(), 0.0f);
    maya->updateAnimationState(V(0, 0, -2), V(0, 0, 0));
    EXPECT_EQ(maya->getRotationX(), 90.0f);
}

} // namespace
} // namespace scene
} // namespace quarn
