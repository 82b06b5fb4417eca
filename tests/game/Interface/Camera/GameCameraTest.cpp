// The game camera over the controller: the zoom's blend of pitch, height and
// field of view, the ground pushing it up, turning, the field-of-view
// requests, the camera-moved event, animation-driven mode and its save block.
#include "CameraFixture.h"

#include "Application/Data/RTSStream.h"
#include "support/CGameLogCapture.h"

#include <cmath>

using quarn::core::quaternion;
using quarn::core::vector3df;

namespace kvcamera {
namespace {

// Degrees to radians times 320/480, the factor that FieldOfViewRequests writes out: 0.017453292 *
// 2 / 3.
const float FovScale = 0.011635528f;

class GameCameraTest : public CameraTest {
protected:
    // Distinct zoomed values, so that a blend shows which end it took.
    static CGameCamera::SSettings settings() {
        // Pitch and height keep their defaults, so the expected values of the tests below depend
        // on those defaults.
        CGameCamera::SSettings s;
        s.fov = 40.f;
        s.fovZoom = 60.f;
        return s;
    }
    // Builds a new rig on each call, so a loop over cases starts with a fresh camera. The settings
    // and the zoom must follow makeRig, which creates the camera they are set on.
    void makeCamera(float zoom) {
        makeRig();
        camera()->SetSettings(settings());
        camera()->m_zoom = zoom;
    }
};

TEST_F(GameCameraTest, ZoomBlendsPitchHeightAndFov) {
    // The blend is linear: at zoom 0.5 the height is (6105 + 3520) / 2 = 4812.5.
    struct Case {
        float zoom;
        float pitch, height, fov;
    } cases[] = {
        {0.f, 330.f, 6105.f, 40.f},
        {1.f, 310.f, 3520.f, 60.f},
        {0.5f, 320.f, 4812.5f, 50.f},
    };
    for (const Case& c : cases) {
        makeCamera(c.zoom);
        // Start on the ground so that one frame shows the easing's first tenth.
        camera()->SetPosition(vector3df(0.f, 0.f, 0.f));
        frame();
        const double p = c.pitch * 3.14159265358979 / 180.0;
        const vector3df at = camera()->GetPosition();
        // X and Y reach their goal in the first frame. At zoom 0 the sine of 330 degrees is -0.5,
        // so X is 3200 - 3052.5 = 147.5.
        EXPECT_NEAR(3200.0 + c.height * std::sin(p), at.X, 0.5) << c.zoom;
        EXPECT_NEAR(3200.0, at.Y, 0.5) << c.zoom;
        // Only the height is eased: at zoom 0 the goal is 6105 * 0.866, about 5287, and one frame
        // from the ground covers about 529 of it.
        EXPECT_NEAR(0.1 * c.height * std::cos(p), at.Z, 0.5) << c.zoom;
        EXPECT_NEAR(c.fov * FovScale, camera()->GetCameraNode()->getFOV(), 1e-5) << c.zoom;
        float zoomed = 0.f, normal = 0.f;
        EXPECT_NEAR(c.height, camera()->GetCameraHeight(zoomed, normal), 0.01f) << c.zoom;
    }
}

TEST_F(GameCameraTest, GroundUnderEitherPointPushesItUpByATenthAFrame) {
    buildTerrain(0.f);
    makeCamera(0.f);
    // Raise the tiles under the camera's ground point (half a height behind
    // the controller along -x), not under the controller.
    const float h = 6105.f;
    const float cameraX = 3200.f - h / 2.f;
    Terrain* terrain = Game::s_game->m_terrain;
    int tx = 0, ty = 0;
    terrain->GetCoordFromPos(cameraX, 3200.f, tx, ty);
    // The ground's 0 is returned and not the 7 of the point itself, which counts only when there
    // is no terrain.
    EXPECT_FLOAT_EQ(0.f, camera()->ComputeCameraHeight(vector3df(cameraX, 3200.f, 7.f), vector3df()));
    std::vector<int> flags(32 * 32, 0);
    std::vector<float> heights(33 * 33, 0.f);
    // A row of 32 tiles has 33 corners, hence the factor 33; tx + 1 is the corner one column
    // further on.
    heights[size_t(tx + 1 + ty * 33)] = 800.f; // one corner of the tile
    float bounds[6] = {0.f, 0.f, 0.f, 6400.f, 6400.f, 1000.f};
    ASSERT_EQ(0, Game::s_game->InitTerrain(32, 32, flags.data(), heights.data(), bounds));
    // A single raised corner gives the full 800, so the tile's highest corner counts and not an
    // average or a slope between corners.
    EXPECT_FLOAT_EQ(800.f, camera()->ComputeCameraHeight(vector3df(cameraX, 3200.f, 7.f), vector3df()));

    camera()->SetPosition(vector3df(0.f, 0.f, 1000.f));
    // About 800 + 5287 = 6087. From 1000 the first frame climbs to about 1508.7 and the second to
    // about 1966.5, a tenth of what is left each time.
    const float goal = 800.f + h * float(std::cos(330.0 * 3.14159265358979 / 180.0));
    frame();
    EXPECT_NEAR(1000.f + (goal - 1000.f) * 0.1f, camera()->GetPosition().Z, 0.1f);
    frame();
    const float second = 1000.f + (goal - 1000.f) * 0.1f;
    EXPECT_NEAR(second + (goal - second) * 0.1f, camera()->GetPosition().Z, 0.1f);
    // Off the grid (the camera behind a controller at the map's edge) the
    // nearest tile counts.
    EXPECT_FLOAT_EQ(0.f, camera()->ComputeCameraHeight(vector3df(-3000.f, 7000.f, 7.f), vector3df()));
    controller()->SetPosition(vector3df(0.f, 0.f, 0.f));
    frame();
    // The camera itself may leave the map: with the controller at X 0 it stands at -3052.5.
    EXPECT_NEAR(-h / 2.f, camera()->GetPosition().X, 0.5f);
    // Without a terrain the point's own height counts.
    delete Game::s_game;
    // TearDown deletes this pointer again, which is harmless only once it is null.
    Game::s_game = nullptr;
    EXPECT_FLOAT_EQ(7.f, camera()->ComputeCameraHeight(vector3df(cameraX, 3200.f, 7.f), vector3df()));
}

TEST_F(GameCameraTest, LookRotationTurnsPlusYOntoTheDirection) {
    const quaternion straight = CGameCamera::LookRotation(vector3df(0.f, 5.f, 0.f));
    // W of 1 means no turn at all; the input's length of 5 shows that only the direction matters.
    EXPECT_FLOAT_EQ(1.f, straight.W);
    // Exactly backwards takes the half-turn branch.
    const quaternion back = CGameCamera::LookRotation(vector3df(0.f, -3.f, 0.f));
    // Opposite directions have no single axis between them, so the test checks where +Y ends up
    // and not the quaternion's own parts.
    const vector3df turned = back * vector3df(0.f, 1.f, 0.f);
    EXPECT_NEAR(0.f, turned.X, 1e-5f);
    EXPECT_NEAR(-1.f, turned.Y, 1e-5f);
    EXPECT_NEAR(0.f, turned.Z, 1e-5f);
    const vector3df down = CGameCamera::LookRotation(vector3df(0.5f, 0.f, -0.866f)) * vector3df(0.f, 1.f, 0.f);
    EXPECT_NEAR(0.5f, down.X, 1e-3f);
    EXPECT_NEAR(-0.866f, down.Z, 1e-3f);
}

TEST_F(GameCameraTest, TurnsTowardsATargetOverTheApplicationFrameTime) {
    makeCamera(0.f);
    // Each frame leaves nine tenths of the height still to go, so after 60 frames about 0.2
    // percent remains.
    for (int i = 0; i < 60; ++i)
        frame();
    EXPECT_FALSE(camera()->IsRotatating());
    // The camera looks at the controller: its view points there.
    const vector3df look = camera()->GetCameraNode()->getTarget() - camera()->GetPosition();
    vector3df expected = controller()->GetPosition() - camera()->GetPosition();
    expected.normalize();
    EXPECT_NEAR(expected.X, look.X, 1e-3f);
    EXPECT_NEAR(expected.Z, look.Z, 1e-3f);

    // A target point turns over 1000 ms of application time, even paused.
    const vector3df point(3200.f, 6000.f, 0.f);
    camera()->setCameraTarget(point, 1000);
    ASSERT_NE(nullptr, camera()->GetTargetPoint());
    int frames = 0;
    // The limit of 100 frames ends the loop if the turn never finishes; a level time of 0 stands
    // for the pause.
    while (camera()->IsRotatating() && frames < 100) {
        frame(0.f, 250.f);
        ++frames;
    }
    // 1000 ms in steps of 250 ms.
    EXPECT_EQ(4, frames);
    frame(0.f, 250.f);
    vector3df aim = camera()->GetCameraNode()->getTarget() - camera()->GetPosition();
    vector3df toPoint = point - camera()->GetPosition();
    toPoint.normalize();
    EXPECT_NEAR(toPoint.Y, aim.Y, 1e-3f);

    // Forgetting the target keeps the view; with no target nothing changes.
    camera()->setCameraTarget(static_cast<CGameObject*>(nullptr), 0);
    EXPECT_EQ(nullptr, camera()->GetTargetPoint());
    const quaternion kept = camera()->GetToRotation();
    // A duration without a target must not start a turn, so the rotation stays the same and
    // nothing is left to run.
    camera()->setCameraTarget(static_cast<CGameObject*>(nullptr), 500);
    EXPECT_FLOAT_EQ(kept.X, camera()->GetToRotation().X);
    EXPECT_FLOAT_EQ(kept.W, camera()->GetToRotation().W);
    EXPECT_FALSE(camera()->IsRotatating());
}

TEST_F(GameCameraTest, FieldOfViewRequests) {
    makeCamera(0.f);
    CGameLogCapture log;
    EXPECT_TRUE(camera()->SetFov(0));
    EXPECT_FLOAT_EQ(0.f, camera()->GetCameraNode()->getFOV());
    EXPECT_TRUE(camera()->SetFov(45));
    const float set = camera()->GetCameraNode()->getFOV();
    // 45 degrees come out at about 0.5236.
    EXPECT_NEAR(45.f * 0.017453292f * 320.f / 480.f, set, 1e-6f);
    // A negative value is refused with false and an error in the log, and the last accepted field
    // of view stays; zero is accepted.
    EXPECT_FALSE(camera()->SetFov(-1));
    EXPECT_FLOAT_EQ(set, camera()->GetCameraNode()->getFOV());
    EXPECT_TRUE(log.contains("FOV value not found !!", quarn::ELL_ERROR));
}

TEST_F(GameCameraTest, RaisesTheMovedEventOnlyForARealMove) {
    makeCamera(0.f);
    CEventRecorder heard;
    bus.attach(ECE_CAMERA_MOVED, &heard);
    // After 200 frames 0.9 to the power of 200, about 7e-10, of the height is left: a few
    // millionths of a unit, and a frame moves by a tenth of that.
    for (int i = 0; i < 200; ++i)
        frame();
    // frame() runs the bus before the rig, so an event raised in the last frame is still waiting.
    // It has to be delivered before the list is cleared, or it would count in the next check.
    bus.update(0.f);
    heard.ids.clear();
    // Settled: the easing moves it by less than 1e-6 a frame.
    frame();
    bus.update(0.f);
    EXPECT_TRUE(heard.ids.empty());
    controller()->SetPosition(controller()->GetPosition() + vector3df(1.f, 0.f, 0.f));
    frame();
    bus.update(0.f);
    EXPECT_EQ(std::vector<quarn::u32>{ECE_CAMERA_MOVED}, heard.ids);
    // The bus belongs to the fixture and outlives this local recorder, so it must forget it before
    // the test returns.
    bus.detach(ECE_CAMERA_MOVED, &heard);
    bus.update(0.f);
}

TEST_F(GameCameraTest, AnimationDrivenIgnoresRequests) {
    rig.reset(new CLevelCameraRig(nullptr, &bus));
    rig->CreatePlayerController(0, -1);
    rig->CreateCamera(CLevel::ENDING_CAMERA_OBJECT, true);
    ASSERT_TRUE(camera()->IsAnimationDriven());
    EXPECT_FLOAT_EQ(20000.f, camera()->GetCameraNode()->getFarValue());
    const vector3df before = camera()->GetPosition();
    camera()->SetPosition(vector3df(5.f, 6.f, 7.f));
    camera()->setCameraTarget(vector3df(1.f, 2.f, 3.f), 100);
    // Here even a negative value returns true, since the request is ignored before it is judged;
    // in normal mode it would fail.
    EXPECT_TRUE(camera()->SetFov(-5));
    frame();
    EXPECT_EQ(before, camera()->GetPosition());
    EXPECT_EQ(nullptr, camera()->GetTargetPoint());
    // The rig does have a controller, but an animation-driven camera is not tied to it.
    EXPECT_EQ(nullptr, camera()->GetController());
}

TEST_F(GameCameraTest, SaveBlockRoundTrips) {
    makeCamera(0.7f);
    camera()->setTarget(controller(), 0.f, 12.5f, vector3df());
    camera()->setCameraTarget(vector3df(100.f, 200.f, 0.f), 800);
    // Stops the turn 100 ms into its 800, so the time remaining differs from the duration and a
    // mix-up of the two in the block would show.
    frame(33.f, 100.f);
    {
        RTSStream out(RTSStream::MODE_WRITE, "camera.svd");
        out << *camera();
        ASSERT_TRUE(out.Close());
    }
    // The file holds nothing but the camera, so this fixes the size of its block; a field added or
    // dropped changes it and shifts whatever follows in a save.
    EXPECT_EQ(112u, kvtest::readFile("data/camera.svd").size());
    CGameCamera copy;
    RTSStream in(RTSStream::MODE_READ, "camera.svd");
    in >> copy;
    ASSERT_FALSE(in.HasError());
    EXPECT_FLOAT_EQ(12.5f, copy.GetFollowValue());
    EXPECT_FLOAT_EQ(0.7f, copy.m_zoom);
    EXPECT_FLOAT_EQ(camera()->GetTurnRemaining(), copy.GetTurnRemaining());
    EXPECT_FLOAT_EQ(800.f, copy.GetTurnDuration());
    EXPECT_EQ(camera()->GetLookDir(), copy.GetLookDir());
    EXPECT_EQ(camera()->GetFarTopEdge(), copy.GetFarTopEdge());
    EXPECT_EQ(camera()->GetPosition(), copy.GetPosition());
    EXPECT_FLOAT_EQ(camera()->GetRotation().Z, copy.GetRotation().Z);
    EXPECT_FLOAT_EQ(camera()->GetToRotation().W, copy.GetToRotation().W);
}

TEST_F(GameCameraTest, ACutShortBlockChangesNothing) {
    makeCamera(0.33f);
    {
        RTSStream out(RTSStream::MODE_WRITE, "short.svd");
        // Two floats are 8 bytes of the 112 that a block needs, so the read runs out early.
        out << 1.f << 2.f;
        ASSERT_TRUE(out.Close());
    }
    CGameCamera copy;
    copy.SetPosition(vector3df(1.f, 2.f, 3.f));
    RTSStream in(RTSStream::MODE_READ, "short.svd");
    in >> copy;
    EXPECT_TRUE(in.HasError());
    // The position set before the read still stands: a block that ends too soon does not move the
    // camera.
    EXPECT_EQ(vector3df(1.f, 2.f, 3.f), copy.GetPosition());
}

} // namespace
} // namespace kvcamera
