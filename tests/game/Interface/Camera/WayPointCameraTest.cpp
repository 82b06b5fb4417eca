// Scripted flights along camera way-points: the spline's eased straight
// line between two points, segment switches that drop the overshoot, the
// field-of-view blend, look-at points and objects, and the save block.
#include "CameraFixture.h"

#include "Application/Data/RTSStream.h"
#include "Gameplay/Core/Components/CGameObject.h"

using quarn::core::vector3df;

namespace kvcamera {
namespace {

// The eased share of the way from p1 to p2 when p0 = p1 and p3 = p2.
float eased(float t) { return 0.5f * t + 1.5f * t * t - t * t * t; }

class WayPointCameraTest : public CameraTest {};

TEST_F(WayPointCameraTest, TwoPointsRunStraightWithEasedSpeedThenStand) {
    // The arguments after the position are the id of the next way-point, with 0 for none, and the
    // time in ms spent from this point on. The last point's time counts too: 1000 + 500 = 1500.
    CCameraWayPointObject* a = addCameraWayPoint(1, vector3df(0.f, 0.f, 500.f), 2, 1000);
    addCameraWayPoint(2, vector3df(1000.f, 2000.f, 500.f), 0, 500);
    CCustomGameCamera flight(0, a, false);
    EXPECT_EQ(1500, flight.GetTotal());
    EXPECT_EQ(vector3df(0.f, 0.f, 500.f), flight.GetPosition());

    struct Step {
        float t;
    } steps[] = {{0.4f}, {0.8f}};
    for (const Step& s : steps) {
        flight.update(400.f);
        // The eased share starts at 0 and ends at 1 but is not the share of time: at t = 0.4 it is
        // 0.2 + 0.24 - 0.064 = 0.376, at t = 0.8 it is 0.848. So x is 376 and then 848.
        const float k = eased(s.t);
        EXPECT_NEAR(1000.f * k, flight.GetPosition().X, 0.05f) << s.t;
        EXPECT_NEAR(2000.f * k, flight.GetPosition().Y, 0.1f) << s.t;
        EXPECT_NEAR(500.f, flight.GetPosition().Z, 1e-3f) << s.t;
    }
    // The third step overshoots by 200 ms: the switch drops it, and B's
    // 500 ms are spent standing.
    flight.update(400.f);
    EXPECT_FLOAT_EQ(500.f, flight.GetSegmentRemaining());
    EXPECT_EQ(2, flight.GetSegmentStart()->m_id);
    flight.update(400.f);
    // 500 - 400 leaves 100 ms. Had the 200 ms of overshoot been carried over, this update would
    // already have ended the flight.
    EXPECT_TRUE(flight.IsRunning());
    flight.update(400.f);
    EXPECT_FALSE(flight.IsRunning());
}

TEST_F(WayPointCameraTest, ChainsWithoutTimeAndLoneStartsEndAtOnce) {
    CCameraWayPointObject* zero = addCameraWayPoint(1, vector3df(1.f, 1.f, 1.f), 2, 0);
    addCameraWayPoint(2, vector3df(5.f, 5.f, 5.f), 0, 0);
    // With a total time of 0 the flight is over as soon as it is built, before any update.
    EXPECT_FALSE(CCustomGameCamera(0, zero, false).IsRunning());
    // A start without a successor stands for its duration.
    CCameraWayPointObject* lone = addCameraWayPoint(3, vector3df(7.f, 8.f, 9.f), 99, 300);
    CCustomGameCamera standing(1, lone, false);
    standing.update(200.f);
    EXPECT_EQ(vector3df(7.f, 8.f, 9.f), standing.GetPosition());
    EXPECT_TRUE(standing.IsRunning());
    standing.update(200.f);
    EXPECT_FALSE(standing.IsRunning());
}

TEST_F(WayPointCameraTest, FieldOfViewBlendsTowardsAPointWithoutOne) {
    CCameraWayPointObject* a = addCameraWayPoint(1, vector3df(), 2, 1000, 40);
    addCameraWayPoint(2, vector3df(100.f, 0.f, 0.f), 0, 1000, 0);
    CCustomGameCamera flight(0, a, false);
    EXPECT_EQ(40, flight.GetFov());
    int last = flight.GetFov();
    for (int i = 0; i < 10; ++i) {
        flight.update(100.f);
        EXPECT_LE(flight.GetFov(), last);
        // The tenth update reaches the point whose field of view is 0. The angle must still stay
        // above 0, as a view of no width could show nothing.
        EXPECT_GT(flight.GetFov(), 0);
        last = flight.GetFov();
    }
    EXPECT_LE(last, 4);
    // A new flight, since the first has already left the segment. After 400 of 1000 ms the blend
    // from 40 towards 0 stands at 40 x 0.6 = 24.
    EXPECT_EQ(24, [&] {
        CCustomGameCamera again(1, a, false);
        again.update(400.f);
        return again.GetFov();
    }());
}

TEST_F(WayPointCameraTest, LookAtPointsFollowTheSplineUnlessAComponentIsZero) {
    // These three have no time and no successor. They are not flown along but serve as places to
    // look at, named by the last argument of the way-points below.
    addCameraWayPoint(10, vector3df(100.f, 200.f, 50.f), 0, 0);
    addCameraWayPoint(11, vector3df(300.f, 400.f, 50.f), 0, 0);
    addCameraWayPoint(12, vector3df(300.f, 400.f, 0.f), 0, 0);
    CCameraWayPointObject* a = addCameraWayPoint(1, vector3df(), 2, 1000, 0, 10);
    addCameraWayPoint(2, vector3df(1000.f, 0.f, 0.f), 0, 1000, 0, 11);
    CCustomGameCamera flight(0, a, false);
    EXPECT_TRUE(flight.LooksAtPoint());
    EXPECT_TRUE(flight.GetRetarget());
    EXPECT_EQ(vector3df(100.f, 200.f, 50.f), flight.GetTarget());
    flight.update(500.f);
    // The target takes the same eased path as the camera: the share at 0.5 is 0.25 + 0.375 - 0.125
    // = 0.5, so x is 100 + 200 x 0.5 = 200.
    EXPECT_NEAR(100.f + 200.f * eased(0.5f), flight.GetTarget().X, 0.05f);
    EXPECT_NEAR(50.f, flight.GetTarget().Z, 1e-3f);

    // Aimed towards a look-at point on the ground, the interpolation gives
    // z = 0 at the start: the target stays.
    CCameraWayPointObject* b = addCameraWayPoint(3, vector3df(), 4, 1000, 0, 12);
    addCameraWayPoint(4, vector3df(1000.f, 0.f, 0.f), 0, 1000, 0, 12);
    CCustomGameCamera ground(1, b, false);
    ground.update(500.f);
    EXPECT_EQ(vector3df(300.f, 400.f, 0.f), ground.GetTarget());
}

TEST_F(WayPointCameraTest, AWayPointTextNamesTheObjectToLookAt) {
    CGameObject* object = new CGameObject();
    object->SetID(7);
    level->AddObject(object, false);
    addCameraWayPoint(10, vector3df(1.f, 1.f, 1.f), 0, 0);
    // This point names both a look-at point, 10, and an object, "7". The object wins.
    CCameraWayPointObject* a = addCameraWayPoint(1, vector3df(), 2, 1000, 0, 10, "7");
    addCameraWayPoint(2, vector3df(1000.f, 0.f, 0.f), 0, 1000);
    CCustomGameCamera flight(0, a, false);
    EXPECT_EQ(object, flight.GetLookAtObject());
    EXPECT_TRUE(flight.LooksAtObject());
    EXPECT_FALSE(flight.LooksAtPoint());
    // Building the flight changes the way-point itself: its look-at id is cleared to -1. Later
    // flights from the same way-point see that change.
    EXPECT_EQ(-1, a->m_target);
    // A flight that moves the controller moves the object it is given.
    CGameObject mover;
    CCustomGameCamera moving(1, a, true, &mover);
    moving.update(500.f);
    EXPECT_NEAR(1000.f * eased(0.5f), mover.GetPosition().X, 0.05f);
}

TEST_F(WayPointCameraTest, SaveBlockRoundTripsAndRefusesACutShortOne) {
    CGameObject* object = new CGameObject();
    object->SetID(9);
    level->AddObject(object, false);
    CCameraWayPointObject* a = addCameraWayPoint(1, vector3df(), 2, 1000, 30, -1, "9");
    addCameraWayPoint(2, vector3df(1000.f, 0.f, 0.f), 3, 1000, 50);
    addCameraWayPoint(3, vector3df(2000.f, 0.f, 0.f), 0, 1000);
    CCustomGameCamera flight(4, a, false);
    flight.update(300.f);
    {
        RTSStream out(RTSStream::MODE_WRITE, "flight.svd");
        out << flight;
        ASSERT_TRUE(out.Close());
    }
    // 4 + 1 (+3) + 12 + 4 + 4 + 1 + 1 (+2) + 16 + 12 + 1 (+3) + 4 + 12 + 4.
    EXPECT_EQ(84u, kvtest::readFile("data/flight.svd").size());
    {
        RTSStream in(RTSStream::MODE_READ, "flight.svd");
        // Read hands back a new flight that the caller has to delete, hence the unique_ptr.
        std::unique_ptr<CCustomGameCamera> copy(CCustomGameCamera::Read(in, nullptr));
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(4, copy->GetId());
        // The very same object, found again while reading, so it has to be in the level before the
        // block is loaded.
        EXPECT_EQ(object, copy->GetLookAtObject());
        EXPECT_TRUE(copy->LooksAtObject());
        EXPECT_EQ(flight.GetFov(), copy->GetFov());
        EXPECT_EQ(flight.GetPosition(), copy->GetPosition());
        EXPECT_EQ(3000, copy->GetTotal());
        // It flies on from where it was saved.
        copy->update(200.f);
        // Both flights take the same step from the saved 300 ms. Equal positions afterwards show
        // that the segment and its remaining time came back, not just the place.
        flight.update(200.f);
        EXPECT_EQ(flight.GetPosition(), copy->GetPosition());
    }
    {
        RTSStream out(RTSStream::MODE_WRITE, "cut.svd");
        // Only the first two items, 5 of the 84 bytes. Read then gives null and marks the stream
        // as failed, so a caller gets no half-filled flight.
        out << quarn::s32(4) << quarn::u8(1);
        ASSERT_TRUE(out.Close());
    }
    RTSStream in(RTSStream::MODE_READ, "cut.svd");
    EXPECT_EQ(nullptr, CCustomGameCamera::Read(in, nullptr));
    EXPECT_TRUE(in.HasError());
}

} // namespace
} // namespace kvcamera
