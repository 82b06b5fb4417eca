// The local player controller: scroll inertia per frame, movement by the
// application's frame time (also paused), the clamp to the level's bounds,
// the minimap jump, taps and drags handed to the selection side, scripted
// rectangles, way-point walks, scripted cameras, the visible terrain window
// and the save block.
#include "CameraFixture.h"

#include "Application/Data/RTSStream.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Interface/Camera/CScriptedCameraList.h"
#include "support/CGameLogCapture.h"

using quarn::core::vector2df;
using quarn::core::vector3df;

namespace kvcamera {
namespace {

// SetUp hands the recording selection to the rig right after building it, so the rig keeps a
// pointer into this fixture. A test that calls makeRig() again gets a rig without that wiring
// unless it calls SetSelection itself. The selection notes taps and rectangles in vectors, which
// the tests read back after a frame.
class PlayerControllerTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        makeRig();
        rig->SetSelection(&selection);
    }
    void raise(const IEvent& event) { controller()->onEvent(&event, &bus); }
    // The amounts are cut to 16 bits, so a test must stay within -32768..32767. A larger value
    // would wrap and could scroll the opposite way.
    void scroll(int dx, int dy) { raise(SPairEvent(ECE_SCROLL, quarn::s16(dx), quarn::s16(dy))); }

    CRecordingSelection selection;
};

// The expected numbers fit two rules per call: velocity = velocity x 2/3 + input x 0.05, then
// input x 0.1. An input of 100 gives 5 and leaves 10; the next call gives 5 x 2/3 + 10 x 0.05 =
// 3.8333 and leaves 1. Vertical input drives x, horizontal input drives y.
TEST_F(PlayerControllerTest, ScrollInputDecaysAndTheVelocityBlendsPerFrame) {
    scroll(0, 100);
    controller()->ComputeControlVelocity(0.f);
    EXPECT_NEAR(5.f, controller()->GetVelocity().X, 1e-5f);
    EXPECT_FLOAT_EQ(0.f, controller()->GetVelocity().Y);
    EXPECT_NEAR(10.f, controller()->GetScrollInputY(), 1e-5f);
    EXPECT_EQ(int(CGameCamera::EM_SCROLLED), camera()->m_movementMode);
    controller()->ComputeControlVelocity(0.f);
    EXPECT_NEAR(3.8333333f, controller()->GetVelocity().X, 1e-4f);
    EXPECT_NEAR(1.f, controller()->GetScrollInputY(), 1e-5f);
    // Sideways input moves along y.
    scroll(100, 0);
    controller()->ComputeControlVelocity(0.f);
    EXPECT_NEAR(5.f, controller()->GetVelocity().Y, 1e-5f);
    // The input dies below 0.01 and the velocity below 0.01 on every axis.
    for (int i = 0; i < 60; ++i)
        controller()->ComputeControlVelocity(0.f);
    EXPECT_EQ(vector3df(), controller()->GetVelocity());
    EXPECT_FLOAT_EQ(0.f, controller()->GetScrollInputX());
    // The mode falls back only once the motion has died away, so it tells a camera that is still
    // gliding from one at rest.
    EXPECT_EQ(int(CGameCamera::EM_STILL), camera()->m_movementMode);
}

TEST_F(PlayerControllerTest, MovesByTheApplicationFrameTimeAndStaysInsideTheBounds) {
    const vector3df start = controller()->GetPosition();
    scroll(0, 100);
    // The first argument is the level's frame time, the second the application's. They differ here
    // so that the distance shows which one moved the controller.
    frame(FRAME_MS, 10.f);
    // velocity 5 x 10 ms x the player's scroll speed 1.
    EXPECT_NEAR(start.X + 50.f, controller()->GetPosition().X, 1e-3f);
    // Paused: the level's time stands, scrolling still moves.
    scroll(0, 100);
    const float before = controller()->GetPosition().X;
    frame(0.f, 10.f);
    EXPECT_GT(controller()->GetPosition().X, before);

    // Each case pushes one axis towards one edge of the 0..6400 level. A negative x or y means
    // that axis is not checked, which works because no position inside the bounds is negative.
    // 30000 still fits the 16-bit event, so its sign survives.
    struct Case {
        int dx, dy;
        float x, y;
    } cases[] = {{0, 30000, 6400.f, -1.f}, {0, -30000, 0.f, -1.f}, {30000, 0, -1.f, 6400.f}, {-30000, 0, -1.f, 0.f}};
    for (const Case& c : cases) {
        // Back to the middle, so each push has the same 3200 units to cross whatever edge the case
        // before it ended on.
        controller()->SetPosition(vector3df(3200.f, 3200.f, 0.f));
        for (int i = 0; i < 4; ++i) {
            scroll(c.dx, c.dy);
            frame(FRAME_MS, 100.f);
        }
        if (c.x >= 0.f) {
            EXPECT_FLOAT_EQ(c.x, controller()->GetPosition().X) << c.dx << "," << c.dy;
        }
        if (c.y >= 0.f) {
            EXPECT_FLOAT_EQ(c.y, controller()->GetPosition().Y) << c.dx << "," << c.dy;
        }
        // The controller is shared by all cases. These idle frames let the velocity run out, or
        // the glide of one case would carry over into the next.
        for (int i = 0; i < 80; ++i)
            frame();
    }
}

TEST_F(PlayerControllerTest, AMinimapJumpLandsOnTheGround) {
    // The start height of 350 is there to be lost: the jump has to write z as well, not only x and
    // y.
    controller()->SetPosition(vector3df(1000.f, 1000.f, 350.f));
    // The event carries an offset from the present position, not a target: 1000 + 500 = 1500 and
    // 1000 - 250 = 750.
    raise(SMinimapEvent(500.f, -250.f));
    frame();
    EXPECT_EQ(vector3df(1500.f, 750.f, 0.f), controller()->GetPosition());
    EXPECT_EQ(int(CGameCamera::EM_MINIMAP), camera()->m_movementMode);
    EXPECT_TRUE(controller()->MovedThisFrame());
}

// One frame hands over at most one tap. The double tap goes first although it was raised second,
// and the single tap is kept for the frame after rather than dropped. The third frame shows that a
// tap handed over is not repeated.
TEST_F(PlayerControllerTest, ADoubleTapWinsTheFrameAndTheSingleTapWaits) {
    raise(SPairEvent(ECE_SINGLE_TAP, 10, 20));
    raise(SPairEvent(ECE_DOUBLE_TAP, 30, 40));
    frame();
    // ASSERT rather than EXPECT, since the lines below index the vector and must not run when it
    // is empty.
    ASSERT_EQ(1u, selection.taps.size());
    EXPECT_EQ(unsigned(IControllerSelection::PICK_DOUBLE), selection.taps[0].flags);
    EXPECT_EQ(quarn::core::position2di(30, 40), selection.taps[0].point);
    EXPECT_TRUE(controller()->IsTapPending());
    frame();
    ASSERT_EQ(2u, selection.taps.size());
    EXPECT_EQ(unsigned(IControllerSelection::PICK_SINGLE), selection.taps[1].flags);
    frame();
    EXPECT_EQ(2u, selection.taps.size());
}

TEST_F(PlayerControllerTest, DragsDrawRectanglesOrPanInTargetAreaModes) {
    // A drag is a start point and a signed extent. From x = 100 with -40 the rectangle spans 60 to
    // 100, from y = 80 with 30 it spans 80 to 110: the corners are sorted, so dragging left still
    // gives a valid rectangle.
    raise(SDragEvent(100, 80, -40, 30));
    frame();
    ASSERT_EQ(1u, selection.rects.size());
    EXPECT_EQ(quarn::core::rect<int>(60, 80, 100, 110), selection.rects[0].r);
    EXPECT_FALSE(selection.rects[0].finished);
    // The release itself carries no coordinates. The next frame passes the rectangle on once more,
    // now marked finished, and only then does it stop being active.
    raise(ZeroEvent(ECE_DRAG_RELEASE));
    frame();
    ASSERT_EQ(2u, selection.rects.size());
    EXPECT_TRUE(selection.rects[1].finished);
    EXPECT_FALSE(controller()->IsRectActive());

    // While a target area is being chosen, the same drag events pan instead. The extent goes into
    // the scroll input with its sign turned, so the ground follows the finger: 20, -10 becomes
    // -20, 10.
    selection.targetArea = true;
    raise(SDragEvent(100, 80, 20, -10));
    EXPECT_FLOAT_EQ(-20.f, controller()->GetScrollInputX());
    EXPECT_FLOAT_EQ(10.f, controller()->GetScrollInputY());
    // Extents count from the start of the drag, so only the change since the last event is added:
    // 25 - 20 = 5 more, which makes -25 and not -45.
    raise(SDragEvent(100, 80, 25, -10));
    EXPECT_FLOAT_EQ(-25.f, controller()->GetScrollInputX());
    // Let go: the next drag starts from no extent.
    raise(ZeroEvent(ECE_DRAG_RELEASE));
    controller()->ResetControl();
    // Had the old extent of 25 been remembered, this drag would count as 5 - 25 = -20 and push the
    // input to +20 instead of -5.
    raise(SDragEvent(100, 80, 5, 0));
    EXPECT_FLOAT_EQ(-5.f, controller()->GetScrollInputX());
    EXPECT_EQ(2u, selection.rects.size());
}

TEST_F(PlayerControllerTest, AScriptedRectangleGrowsFromItsCornerAndCommits) {
    CGameLogCapture log;
    // The first point is the far corner, the second the fixed one, and 100 is the duration in ms.
    // After 50 ms the far corner is half way: 100 + 200 x 0.5 = 200 and 100 + 100 x 0.5 = 150.
    controller()->StartFakeRectSelection(vector2df(300.f, 200.f), vector2df(100.f, 100.f), 100, "hint", 2, 2);
    // A name without an extension gets ".bsprite" added, while "arrows.tga" below keeps its own.
    EXPECT_EQ("hint.bsprite", controller()->GetHintSprite());
    frame(0.f);
    EXPECT_TRUE(selection.rects.empty()) << "the scripted rectangle waits while paused";
    frame(50.f);
    ASSERT_FALSE(selection.rects.empty());
    EXPECT_EQ(quarn::core::rect<int>(100, 100, 200, 150), selection.rects.back().r);
    frame(50.f);
    EXPECT_EQ(quarn::core::rect<int>(100, 100, 300, 200), selection.rects.back().r);
    // Reaching the full size does not commit yet. The full rectangle is shown unfinished for one
    // frame, and the next frame commits it and sets the duration to -1, the value for no scripted
    // rectangle.
    EXPECT_FALSE(selection.rects.back().finished);
    frame(10.f);
    EXPECT_TRUE(selection.rects.back().finished);
    EXPECT_EQ(quarn::core::rect<int>(100, 100, 300, 200), selection.rects.back().r);
    EXPECT_EQ(-1, controller()->GetFakeRectDuration());

    controller()->StartFakeRectSelection(vector2df(), vector2df(1.f, 1.f), 10, "arrows.tga", 0, 1);
    EXPECT_EQ("arrows.tga", controller()->GetHintSprite());
    controller()->StartFakeRectSelection(vector2df(), vector2df(1.f, 1.f), 10, "", 0, 1);
    EXPECT_EQ("", controller()->GetHintSprite());
}

// Each segment gets the share of the total time that its squared length has in the sum of squares.
// Lengths 100 and 300 give 10000 + 90000 = 100000, so of 1000 ms the first gets 100 and the second
// 900. The speed therefore differs between segments: 1 unit per ms, then a third of that.
TEST_F(PlayerControllerTest, AWayPointWalkSplitsTimeBySquaredLengths) {
    controller()->SetPosition(vector3df(0.f, 0.f, 0.f));
    CWayPointObject* first = addWayPoint(1, vector3df(100.f, 0.f, 0.f), 2);
    addWayPoint(2, vector3df(400.f, 0.f, 0.f), 0);
    controller()->StartFollowWaypoint(first, 1000);
    EXPECT_FLOAT_EQ(100000.f, controller()->GetChainLength());
    EXPECT_FLOAT_EQ(100.f, controller()->GetSegmentDuration());
    frame(50.f);
    EXPECT_NEAR(50.f, controller()->GetPosition().X, 1e-3f);
    frame(0.f);
    EXPECT_NEAR(50.f, controller()->GetPosition().X, 1e-3f) << "the walk stands while paused";
    // 50 + 60 = 110 ms passes the first segment's 100. The position stops exactly on the way-point
    // and the extra 10 ms are dropped.
    frame(60.f);
    EXPECT_FLOAT_EQ(100.f, controller()->GetPosition().X);
    EXPECT_FLOAT_EQ(900.f, controller()->GetSegmentDuration());
    frame(450.f);
    // Half of 900 ms gives 100 + 300 x 0.5 = 250. With the 10 ms carried over it would be about
    // 253.3, well outside the tolerance.
    EXPECT_NEAR(250.f, controller()->GetPosition().X, 1e-2f);
    frame(500.f);
    EXPECT_FLOAT_EQ(400.f, controller()->GetPosition().X);
    EXPECT_EQ(0, controller()->GetWaypointDuration());

    CGameLogCapture log;
    // A way-point at the controller's own position makes the sum of squares 0, so there is nothing
    // to divide the time by. The walk is refused with a log line and the duration reads -1, unlike
    // the 0 left by a finished walk.
    CWayPointObject* here = addWayPoint(3, controller()->GetPosition(), 0);
    controller()->StartFollowWaypoint(here, 1000);
    EXPECT_EQ(-1, controller()->GetWaypointDuration());
    EXPECT_TRUE(log.contains("FollowWaypoint FAIL, distance is 0; id 3"));
}

TEST_F(PlayerControllerTest, TheActiveScriptedCameraDrivesTheGameCamera) {
    CGameObject* object = new CGameObject();
    object->SetID(7);
    object->SetPosition(vector3df(4000.f, 4000.f, 0.f));
    level->AddObject(object, false);
    CCameraWayPointObject* a = addCameraWayPoint(1, vector3df(1000.f, 1000.f, 3000.f), 2, 1000, 50, -1, "7");
    addCameraWayPoint(2, vector3df(2000.f, 1000.f, 3000.f), 0, 200, 50);
    CScriptedCameraList& list = rig->ScriptedCameras();
    list.Add(std::unique_ptr<CCustomGameCamera>(new CCustomGameCamera(0, a, false)), true);
    controller()->SetCameraOnController(false);
    // Switched off by hand, so that its return at the end of the flight can be seen.
    Game::s_game->m_fogOfWar = false;

    frame(100.f);
    EXPECT_EQ(list.Cameras()[0]->GetPosition(), camera()->GetPosition());
    ASSERT_NE(nullptr, camera()->GetTargetPoint());
    EXPECT_EQ(object->GetPosition(), *camera()->GetTargetPoint());
    // The way-point's 50 degrees in radians, scaled by 320 / 480: 0.8727 x 2/3 = 0.5818.
    EXPECT_NEAR(50.f * 0.017453292f * 320.f / 480.f, camera()->GetCameraNode()->getFOV(), 1e-5f);
    // Paused, the flight stands still.
    const vector3df held = camera()->GetPosition();
    frame(0.f);
    EXPECT_EQ(held, camera()->GetPosition());
    // The flight lasts 1000 + 200 = 1200 ms and 100 are already flown, so twelve more frames are
    // enough. The bound makes a flight that never ends fail the test instead of hanging it.
    for (int i = 0; i < 12 && list.Cameras().size(); ++i)
        frame(100.f);
    EXPECT_EQ(0u, list.Count());
    EXPECT_EQ(int(CScriptedCameraList::NO_CAMERA), list.m_activeId);
    EXPECT_TRUE(Game::s_game->m_fogOfWar) << "one flight: the fog comes back";

    // Two flights in the list leave the fog to the script.
    Game::s_game->m_fogOfWar = false;
    list.Add(std::unique_ptr<CCustomGameCamera>(new CCustomGameCamera(0, a, false)), true);
    list.Add(std::unique_ptr<CCustomGameCamera>(new CCustomGameCamera(1, a, false)), false);
    // Each flight takes 1200 ms. Twenty frames cover 2000 ms, less than two flights in a row would
    // need, so the list empties in time only if both run side by side.
    for (int i = 0; i < 20 && list.Count(); ++i)
        frame(100.f);
    EXPECT_EQ(0u, list.Count());
    EXPECT_FALSE(Game::s_game->m_fogOfWar);
}

TEST_F(PlayerControllerTest, TheFourCornerRaysGiveTheVisibleTerrainWindow) {
    buildTerrain(0.f);
    for (int i = 0; i < 200; ++i)
        frame();
    // The order is lowest x, highest x, lowest y, highest y. The level's limits below come as x0,
    // y0, x1, y1 instead, and are wider by 6 tiles on each side.
    const int* tiles = controller()->GetVisibleTiles();
    // The view reaches further ahead (+x) than behind and is wider at the top.
    EXPECT_GT(controller()->GetCorner(0).X, controller()->GetCorner(2).X);
    EXPECT_GT(controller()->GetViewTopWidth(), controller()->GetViewBottomWidth());
    EXPECT_GT(controller()->GetViewBottomWidth(), 0.f);
    // The two far corners mirror each other around y = 0, so corners are offsets from the view and
    // not world positions.
    EXPECT_NEAR(controller()->GetCorner(0).Y, -controller()->GetCorner(1).Y, 1.f);
    EXPECT_LE(tiles[0], 16);
    EXPECT_GE(tiles[1], 16);
    EXPECT_LE(tiles[2], 16);
    EXPECT_GE(tiles[3], 16);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    level->GetTerrainLimitsInTiles(x0, y0, x1, y1);
    EXPECT_EQ(tiles[0] - 6, x0);
    EXPECT_EQ(tiles[2] - 6, y0);
    EXPECT_EQ(tiles[1] + 6, x1);
    EXPECT_EQ(tiles[3] + 6, y1);
    // A ray into the sky misses: the tile under the camera joins the window.
    camera()->SetPosition(vector3df(3200.f, 3200.f, -100.f));
    camera()->SetRotation(CGameCamera::LookRotation(vector3df(1.f, 0.f, 0.3f)));
    controller()->ComputeTerrainViewportDimensions();
    EXPECT_LE(controller()->GetVisibleTiles()[0], 16);
}

// Level files centre their terrain on the world's origin: the window counts
// its tiles from the map's low corner, and a point's test must too, or the
// units of a view near that corner are neither drawn nor selectable.
TEST_F(PlayerControllerTest, TheTerrainWindowHoldsWhatTheViewShowsOnAMapCentredOnTheOrigin) {
    float* b = level->EditLayout().worldBounds;
    b[0] = b[1] = -3200.f;
    b[2] = b[3] = 3200.f;
    // Flags are per tile and heights per tile corner, hence 33 a side for 32 tiles. 6400 units
    // over 32 tiles make a tile 200 units wide.
    std::vector<int> flags(32 * 32, 0);
    std::vector<float> heights(33 * 33, 0.f);
    float bounds[6] = {-3200.f, -3200.f, 0.f, 3200.f, 3200.f, 1000.f};
    ASSERT_EQ(0, Game::s_game->InitTerrain(32, 32, flags.data(), heights.data(), bounds));
    // Counted from the low corner this is tile (-1900 + 3200) / 200 = 6.5 in x and 6 in y. Counted
    // from the origin it would be -9.5 and -10, outside any window that starts at the map's
    // corner.
    controller()->SetPosition(vector3df(-1900.f, -2000.f, 0.f));
    for (int i = 0; i < 200; ++i)
        frame();
    for (const vector3df& seen : {vector3df(-1900.f, -2000.f, 0.f), vector3df(-2100.f, -2100.f, 0.f),
                                  vector3df(-1700.f, -2300.f, 0.f)})
        EXPECT_TRUE(level->CheckVisibleInTerrain(seen.X, seen.Y)) << seen.X << ", " << seen.Y;
    // A point near the opposite corner, at tile 30.5, has to be refused, or a check that accepts
    // every point would pass as well.
    EXPECT_FALSE(level->CheckVisibleInTerrain(2900.f, 2900.f));
}

TEST_F(PlayerControllerTest, SaveBlockKeepsItsConditionalItems) {
    CWayPointObject* first = addWayPoint(1, vector3df(100.f, 3200.f, 0.f), 0);
    struct Case {
        bool rect, walk;
        size_t size;
    } cases[] = {
        // Each scalar aligned to its size: u8 at 0, i32 at 4, 8, u8 at 12,
        // i32 at 16, u8 at 20, 21, i32 at 24, position at 28, i32 at 40,
        // 44, u8 at 48.
        {false, false, 49},
        // The rectangle: i32, two pairs, the string form of "a.tga"
        // (8 bytes), i32, i32.
        {true, false, 49 + 4 + 16 + 8 + 4 + 4},
        // The walk: three floats, the way-point's id, the start point.
        {false, true, 49 + 12 + 4 + 12},
    };
    for (const Case& c : cases) {
        // A fresh controller for each case, so a rectangle or walk from the case before cannot add
        // its items to this block.
        makeRig();
        if (c.rect)
            controller()->StartFakeRectSelection(vector2df(1.f, 2.f), vector2df(3.f, 4.f), 500, "a.tga", 3, 2);
        if (c.walk)
            controller()->StartFollowWaypoint(first, 1000);
        // Time has to pass before saving, so that running values are compared and not just those
        // set at the start.
        frame(100.f);
        {
            RTSStream out(RTSStream::MODE_WRITE, "controller.svd");
            out << *controller();
            ASSERT_TRUE(out.Close());
        }
        EXPECT_EQ(c.size, kvtest::readFile("data/controller.svd").size()) << c.rect << c.walk;
        CPlayerController copy(false, 0, &bus);
        RTSStream in(RTSStream::MODE_READ, "controller.svd");
        in >> copy;
        ASSERT_FALSE(in.HasError());
        EXPECT_EQ(controller()->GetPosition(), copy.GetPosition());
        EXPECT_EQ(controller()->GetFakeRectDuration(), copy.GetFakeRectDuration());
        EXPECT_EQ(controller()->GetHintSprite(), copy.GetHintSprite());
        EXPECT_EQ(controller()->GetWaypointDuration(), copy.GetWaypointDuration());
        EXPECT_FLOAT_EQ(controller()->GetSegmentDuration(), copy.GetSegmentDuration());
        EXPECT_TRUE(copy.IsCameraOnController());
    }
    {
        RTSStream out(RTSStream::MODE_WRITE, "cut.svd");
        // Only the first two items of the block are written, so the reader runs out of data part
        // way through.
        out << quarn::u8(1) << quarn::s32(0);
        ASSERT_TRUE(out.Close());
    }
    CGameLogCapture log;
    CPlayerController copy(false, 0, &bus);
    // A recognisable position set beforehand: if a failed read had stored anything it would no
    // longer be 1, 2, 3. A load that fails must leave the controller as it was and report an
    // error.
    copy.SetPosition(vector3df(1.f, 2.f, 3.f));
    RTSStream in(RTSStream::MODE_READ, "cut.svd");
    in >> copy;
    EXPECT_TRUE(in.HasError());
    EXPECT_EQ(vector3df(1.f, 2.f, 3.f), copy.GetPosition());
    EXPECT_TRUE(log.contains("player controller's block", quarn::ELL_ERROR));
}

// A controller gone before the bus applied its subscriptions leaves no
// receiver behind: a later release reaches only the live listener (under
// the sanitizer a dangling one is a use after free).
TEST_F(PlayerControllerTest, AControllerDeletedBeforeTheBusUpdatedLeavesNoReceiver) {
    struct SCounter : public IEventRecv {
        void onEvent(const IEvent*, const EventManager*) override { ++heard; }
        int heard = 0;
    } counter;
    // Declared after the counter, so the bus is destroyed first and does not outlive its listener.
    EventManager own;
    own.attach(ECE_DRAG_RELEASE, &counter);
    // Created and deleted with no update between, while its subscriptions are still waiting. The
    // counter's attachment waits in the same way, so the update below has one live and one dead
    // receiver to sort out.
    delete new CPlayerController(true, 0, &own);
    own.update(0.f);
    own.raiseAsync(ZeroEvent(ECE_DRAG_RELEASE));
    EXPECT_EQ(1, counter.heard);
}

} // namespace
} // namespace kvcamera
