// The collision manager through a real camera and scene: rays from pixels
// (perspective and orthographic) and their way back to the screen, segment
// hits on a small floor, wall and ramp, collide-and-slide against the same
// world, and bounding-box picking over a node tree.
#include "quarn/scene/CSceneCollisionManager.h"

#include "CListTriangleSelector.h"
#include "SceneNodeFixture.h"

#include "quarn/scene/CCameraSceneNode.h"

#include <cmath>
#include <random>
#include <vector>

namespace quarn {
namespace scene {
namespace {

typedef core::vector3df V;
typedef core::triangle3df T;

// The test camera never changes its far distance, so its rays end at this depth.
const f32 Far = CCameraSceneNode::DefaultFar;

// Facing -Z at z = 60 for x in -100..100, y in 0..100.
const T WallA(V(-100, 0, 60), V(100, 0, 60), V(-100, 100, 60));
// The wall is cut along the line from (100, 0) to (-100, 100), where y = (100 - x) / 2. Points
// below it lie on WallA, points above on WallB: at x = 50 the cut is at y = 25, so y = 5 is on
// WallA.
const T WallB(V(100, 0, 60), V(100, 100, 60), V(-100, 100, 60));
// Facing +Y at y = 0 for x and z in -100..100.
const T FloorA(V(-100, 0, -100), V(100, 0, -100), V(-100, 0, 100));
// The cut runs along x + z = 0, and FloorB is the side where the sum is positive, such as (50, 0,
// 30).
const T FloorB(V(100, 0, -100), V(100, 0, 100), V(-100, 0, 100));
// y = (z - 20) / 2 for z in 20..40 and x in -10..10, facing up and back.
const T RampA(V(-10, 0, 20), V(10, 0, 20), V(-10, 10, 40));
// Here the cut is z = 30 - x, with RampB behind it. At x = 5 it lies at z = 25, so a hit at z = 36
// belongs to RampB, while x = -5, z = 30 is still on RampA.
const T RampB(V(10, 0, 20), V(10, 10, 40), V(-10, 10, 40));

// Builds a new selector on each call, so its call counter starts afresh for the test that uses it.
boost::intrusive_ptr<test::CListTriangleSelector> world() {
    return boost::intrusive_ptr<test::CListTriangleSelector>(
        new test::CListTriangleSelector({FloorA, FloorB, WallA, WallB, RampA, RampB}), false);
}

// The expected value comes first, the other way round from EXPECT_NEAR below.
void expectNear(const V& expected, const V& actual, f32 tolerance) {
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// A node with a box of its own.
class CBoxNode : public ISceneNode {
public:
    // The identity rotation and a scale of 1 leave the position as the only transformation, so the
    // world box is simply the given box shifted by the positions of the node and its parents.
    CBoxNode(s32 id, const V& position, const core::aabbox3df& box)
        : ISceneNode(id, position, core::quaternion(0, 0, 0, 1), V(1, 1, 1)), m_box(box) {}
    void render(void*) override {}
    const core::aabbox3df& getBoundingBox() const override { return m_box; }

private:
    core::aabbox3df m_box;
};

class SceneCollisionManagerTest : public test::SceneNodeTest {
protected:
    // Looking along +Z from the origin with a quarter-turn field of view
    // over the 1024 x 600 window: at depth d the view spans y in -d..d and
    // x in -d * 1024 / 600..d * 1024 / 600 (+X on the left).
    CCameraSceneNode* addCamera() {
        // The camera joins the tree but is not made active, which lets tests check the behaviour
        // without an active camera first. After the drop the tree owns it.
        CCameraSceneNode* camera = new CCameraSceneNode(-1, V(0, 0, 0), V(0, 0, 1), false);
        m_smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        camera->setID(0); // out of every id mask
        // Half of a quarter turn is 45 degrees, whose tangent is 1; that is why the half height of
        // the view equals the depth.
        camera->setFOV(1.5707964f);
        camera->setAspectRatio(1024.0f / 600.0f);
        // Has to follow the setters above, so that the matrices the tests project with reflect
        // this field of view and aspect ratio.
        camera->recalculateMatrices();
        return camera;
    }
    // A null parent means the root; the position is relative to the parent. The tree keeps the
    // only reference, and the returned pointer is good as long as the node stays in it. Absolute
    // positions are refreshed here because picking works in world space, so a test that moves or
    // scales a node later must refresh them itself.
    CBoxNode* addBox(ISceneNode* parent, s32 id, const V& position) {
        CBoxNode* node = new CBoxNode(id, position, core::aabbox3df(-1, -1, -1, 1, 1, 1));
        (parent ? parent : m_smgr->getRootSceneNode())->addChild(node);
        node->drop();
        m_smgr->getRootSceneNode()->updateAbsolutePosition(true);
        return node;
    }
    ISceneCollisionManager& collision() { return *m_smgr->getSceneCollisionManager(); }
};

// Screen to world and back ------------------------------------------------------

TEST_F(SceneCollisionManagerTest, ProjectsThroughTheGivenOrActiveCamera) {
    CCameraSceneNode* camera = addCamera();
    // Half the view's width at depth 10, where the half height is 10. A point at this X lands on
    // the left or right edge of the window.
    const f32 halfSpanX = 10 * 1024.0f / 600.0f;
    struct SCase {
        V point;
        core::position2di expected;
    };
    // The window centre is (512, 300). Half of halfSpanX is a quarter of the window to the left,
    // 512 - 256 = 256, and a height of 5 out of 10 is 150 pixels up, 300 - 150 = 150. A point
    // behind the camera gets a fixed off-screen answer, which differs from the one for a missing
    // camera further down.
    const SCase cases[] = {
        {V(0, 0, 10), {512, 300}},
        {V(halfSpanX / 2, 0, 10), {256, 300}},
        {V(-halfSpanX, 0, 10), {1024, 300}},
        {V(0, 5, 10), {512, 150}}, // up is up the screen
        {V(0, -10, 10), {512, 600}},
        {V(0, 0, -10), {-10000, -10000}}, // behind the camera
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.expected, collision().getScreenCoordinatesFrom3DPosition(c.point, camera))
            << c.point.X << "," << c.point.Y << "," << c.point.Z;

    // Null: the active camera, and without one the off-screen answer.
    EXPECT_EQ(core::position2di(-1000, -1000), collision().getScreenCoordinatesFrom3DPosition(V(0, 0, 10)));
    // Must come after the check above, which relies on there being no active camera yet.
    m_smgr->setActiveCamera(camera);
    EXPECT_EQ(core::position2di(512, 150), collision().getScreenCoordinatesFrom3DPosition(V(0, 5, 10)));
}

TEST_F(SceneCollisionManagerTest, PerspectiveRaysRunFromTheCameraToTheFarPlane) {
    CCameraSceneNode* camera = addCamera();
    const f32 halfWidth = Far * 1024.0f / 600.0f;
    struct SCase {
        core::position2di pixel;
        V end;
    };
    // Screen corners map to far-plane corners, with X mirrored because +X is on the left. For
    // (256, 450) the pixel is halfway to the left edge and halfway to the bottom, which gives
    // halfWidth / 2 and -Far / 2.
    const SCase cases[] = {
        {{512, 300}, V(0, 0, Far)},
        {{0, 0}, V(halfWidth, Far, Far)},
        {{1024, 0}, V(-halfWidth, Far, Far)},
        {{0, 600}, V(halfWidth, -Far, Far)},
        {{1024, 600}, V(-halfWidth, -Far, Far)},
        {{256, 450}, V(halfWidth / 2, -Far / 2, Far)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixel.X << "," << c.pixel.Y);
        const core::line3df ray = collision().getRayFromScreenCoordinates(c.pixel, camera);
        expectNear(V(0, 0, 0), ray.start, 0.001f);
        // The tolerance grows with Far, because rounding in a projected coordinate is relative to
        // its size; the start point, close to 0, can be held to a fixed one.
        expectNear(c.end, ray.end, Far * 0.0005f);
    }

    // Null takes the active camera; without one the ray is the zero ray.
    const core::line3df none = collision().getRayFromScreenCoordinates(core::position2di(512, 300));
    EXPECT_EQ(none.start, V(0, 0, 0));
    EXPECT_EQ(none.end, V(0, 0, 0));
    m_smgr->setActiveCamera(camera);
    expectNear(V(0, 0, Far), collision().getRayFromScreenCoordinates(core::position2di(512, 300)).end, 0.5f);
}

TEST_F(SceneCollisionManagerTest, OrthographicRaysStartOnTheViewPlane) {
    CCameraSceneNode* camera = addCamera();
    core::matrix4 ortho;
    // 40.96 by 24 units over 1024 by 600 pixels is 0.04 units per pixel on both axes, which keeps
    // the expected values easy to work out.
    ortho.buildProjectionMatrixOrtho(40.96f, 24.0f, 1.0f, Far);
    camera->setProjectionMatrix(ortho, true);
    camera->recalculateMatrices();
    struct SCase {
        core::position2di pixel;
        f32 x, y;
    };
    // Distance from the centre times 0.04: for (768, 150) that is (512 - 768) * 0.04 = -10.24 and
    // (300 - 150) * 0.04 = 6.
    const SCase cases[] = {
        {{512, 300}, 0, 0},
        {{0, 0}, 20.48f, 12},
        {{1024, 600}, -20.48f, -12},
        {{768, 150}, -10.24f, 6},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixel.X << "," << c.pixel.Y);
        const core::line3df ray = collision().getRayFromScreenCoordinates(c.pixel, camera);
        // X and Y are the same at both ends, since orthographic rays run parallel. The start lies
        // in the camera's own plane at z = 0, not at the near distance of 1.
        expectNear(V(c.x, c.y, 0), ray.start, 0.01f);
        expectNear(V(c.x, c.y, Far), ray.end, 0.5f);
    }
}

TEST_F(SceneCollisionManagerTest, ScreenRayPointScreenRoundTrip) {
    CCameraSceneNode* camera = addCamera();
    const core::position2di pixels[] = {{512, 300}, {0, 0}, {1023, 599}, {100, 500}, {900, 37}, {511, 301}};
    // Fractions of the ray's length. 0 is left out, because that point is the camera itself and
    // has no place on the screen.
    const f32 depths[] = {0.001f, 0.25f, 0.9f};
    for (const core::position2di& pixel : pixels) {
        const core::line3df ray = collision().getRayFromScreenCoordinates(pixel, camera);
        for (f32 depth : depths) {
            const core::position2di back =
                collision().getScreenCoordinatesFrom3DPosition(ray.start + ray.getVector() * depth, camera);
            // One pixel of slack on each axis, as the way back ends in whole pixels and a tiny
            // rounding error can tip it over to the neighbour.
            EXPECT_LE(std::abs(back.X - pixel.X), 1) << pixel.X << "," << pixel.Y << " at " << depth;
            EXPECT_LE(std::abs(back.Y - pixel.Y), 1) << pixel.X << "," << pixel.Y << " at " << depth;
        }
    }
}

// Segment hits ---------------------------------------------------------------------

TEST_F(SceneCollisionManagerTest, CollisionPointIsTheHitNearestTheStart) {
    boost::intrusive_ptr<test::CListTriangleSelector> selector = world();
    struct SCase {
        const char* what;
        core::line3df ray;
        bool hit;
        V point;
        const T* triangle;
    };
    // Expected points follow from the planes: y = 5 on the ramp is z = 20 + 2 * 5 = 30, and z = 36
    // gives y = (36 - 20) / 2 = 8. Rays hit a triangle from either side, unlike the moving
    // ellipsoid further down. A ray inside the floor's plane and one without length count as
    // misses.
    const SCase cases[] = {
        {"the ramp before the wall", {V(-5, 5, 0), V(-5, 5, 100)}, true, V(-5, 5, 30), &RampA},
        {"beside the ramp: the wall", {V(50, 5, 0), V(50, 5, 100)}, true, V(50, 5, 60), &WallA},
        {"from behind: the wall too", {V(50, 5, 100), V(50, 5, 0)}, true, V(50, 5, 60), &WallA},
        {"straight down: the floor", {V(50, 20, 30), V(50, -20, 30)}, true, V(50, 0, 30), &FloorB},
        {"down onto the ramp above the floor", {V(5, 20, 36), V(5, -20, 36)}, true, V(5, 8, 36), &RampB},
        {"short of the wall", {V(50, 5, 0), V(50, 5, 50)}, false, V(), 0},
        {"along the floor's plane", {V(50, 0, -50), V(50, 0, 50)}, false, V(), 0},
        {"no length", {V(50, 0, 30), V(50, 0, 30)}, false, V(), 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both outputs start with values no case produces, so a miss that wrote to them would be
        // noticed.
        V point(-1, -1, -1);
        T triangle(V(7, 7, 7), V(7, 7, 7), V(7, 7, 7));
        ASSERT_EQ(collision().getCollisionPoint(c.ray, selector.get(), point, triangle), c.hit);
        if (!c.hit) {
            EXPECT_EQ(point, V(-1, -1, -1)) << "outputs untouched";
            continue;
        }
        expectNear(c.point, point, 0.001f);
        EXPECT_EQ(triangle, *c.triangle);
    }
    V point;
    T triangle;
    EXPECT_FALSE(collision().getCollisionPoint({V(0, 5, 0), V(0, 5, 100)}, 0, point, triangle)) << "no selector";
}

// The distance along the ray of its hit on t (Moller-Trumbore); negative for none.
f32 mollerTrumbore(const core::line3df& ray, const T& t) {
    // Left at full length on purpose: the parameter worked out below is then a fraction of the
    // segment, with 0 at its start and 1 at its end.
    const core::vector3df d = ray.getVector();
    const core::vector3df e1 = t.pointB - t.pointA, e2 = t.pointC - t.pointA;
    const core::vector3df p = d.crossProduct(e2);
    const f32 det = e1.dotProduct(p);
    // Near zero means that the ray runs parallel to the triangle or that the triangle has no area,
    // and the divisions below would blow up. Taking the absolute value keeps hits from both sides,
    // as getCollisionPoint does.
    if (std::fabs(det) < 1e-6f)
        return -1;
    const core::vector3df s = ray.start - t.pointA;
    const f32 u = s.dotProduct(p) / det;
    const core::vector3df q = s.crossProduct(e1);
    const f32 v = d.dotProduct(q) / det;
    const f32 at = e2.dotProduct(q) / det;
    // u and v are the weights of the second and third corner; outside 0 to 1, or with a sum above
    // 1, the point is off the triangle. Hits exactly at either end of the segment are not counted.
    if (u < 0 || v < 0 || u + v > 1 || at <= 0 || at >= 1)
        return -1;
    return at * d.getLength();
}

// A small triangle listed first and a far-cornered large one nearer the
// start: the nearer hit wins, however far the large one's corners lie.
TEST_F(SceneCollisionManagerTest, TheNearestHitWinsOverASmallerFartherTriangle) {
    const T small(V(-1, -1, 9), V(1, -1, 9), V(0, 1, 9));
    const T large(V(-1000, -1000, 2), V(1000, -1000, 2), V(0, 1000, 2));
    // The farther triangle comes first in the list, so taking the first hit found would fail, and
    // so would ordering triangles by how far away their corners are.
    const boost::intrusive_ptr<test::CListTriangleSelector> selector(new test::CListTriangleSelector({small, large}),
                                                                      false);
    V point;
    T triangle;
    ASSERT_TRUE(collision().getCollisionPoint({V(0, 0, 0), V(0, 0, 20)}, selector.get(), point, triangle));
    expectNear(V(0, 0, 2), point, 0.001f);
    EXPECT_EQ(triangle, large);
}

// Random rays against random small and large triangles, beside a textbook
// intersection: the same nearest distance, away from edges where the two
// may round differently.
TEST_F(SceneCollisionManagerTest, CollisionPointsAgreeWithMollerTrumbore) {
    const u32 seed = 99;
    // A fixed seed repeats the same run, and the failure messages print it together with the ray
    // number.
    std::mt19937 random(seed);
    std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
    const auto point = [&](f32 spread, f32 z) { return V(unit(random) * spread, unit(random) * spread, z); };
    u32 hits = 0, compared = 0;
    for (u32 ray = 0; ray < 3000; ++ray) {
        std::vector<T> triangles;
        for (u32 k = 0; k < 4; ++k) {
            // Alternates between triangles up to 500 and up to 2 units from the axis, so wide ones
            // with distant corners compete with small ones on the same ray.
            const f32 spread = k % 2 ? 2.0f : 500.0f;
            // The middle depth is 1 to 19, and each corner may move by another 1, so the triangles
            // stay within the 0 to 20 that the ray covers.
            const f32 z = 1 + 18 * (unit(random) + 1) / 2;
            triangles.push_back(T(point(spread, z + unit(random)), point(spread, z + unit(random)),
                                  point(spread, z + unit(random))));
        }
        const core::line3df line(point(1, 0), point(1, 20));
        f32 nearest = -1;
        bool nearAnEdge = false;
        for (const T& t : triangles) {
            const f32 at = mollerTrumbore(line, t);
            // -1 stands for no hit so far, hence the first test; without it no distance would ever
            // be smaller.
            if (at >= 0 && (nearest < 0 || at < nearest))
                nearest = at;
            // A ray within a hair of a triangle's edge may hit or miss.
            for (f32 shift : {-1e-3f, 1e-3f}) {
                const core::line3df moved(line.start + V(shift, shift, 0), line.end + V(shift, shift, 0));
                // Moves the ray by a thousandth both ways and drops it if any triangle switches
                // between hit and miss. In such cases rounding decides, and a disagreement would
                // mean nothing.
                nearAnEdge = nearAnEdge || ((mollerTrumbore(moved, t) >= 0) != (at >= 0));
            }
        }
        if (nearAnEdge)
            continue;
        ++compared;
        const boost::intrusive_ptr<test::CListTriangleSelector> selector(new test::CListTriangleSelector(triangles),
                                                                          false);
        V hit;
        T triangle;
        const bool found = collision().getCollisionPoint(line, selector.get(), hit, triangle);
        ASSERT_EQ(found, nearest >= 0) << "ray " << ray << ", seed " << seed;
        if (!found)
            continue;
        ++hits;
        EXPECT_NEAR(hit.getDistanceFrom(line.start), nearest, 0.01f) << "ray " << ray << ", seed " << seed;
    }
    // Keeps the test from passing on nothing: of 3000 rays at most 99 may be dropped as too close
    // to an edge, and more than 300 must hit something.
    EXPECT_GT(compared, 2900u);
    EXPECT_GT(hits, 300u) << "the rays meet triangles, seed " << seed;
}

// Collide and slide -------------------------------------------------------------

TEST_F(SceneCollisionManagerTest, EllipsoidSlidesAlongWhatItMeets) {
    boost::intrusive_ptr<test::CListTriangleSelector> selector = world();
    // The gap kept in front of a surface, measured in ellipsoid space, so it grows with the radius
    // when it is scaled back.
    const f32 slide = 0.0005f;
    struct SCase {
        const char* what;
        V position, radius, move;
        V expected;
        bool touches;
    };
    // The unit sphere's centre can get to z = 59 before it touches the wall at 60. The move (10,
    // 0, 20) is sqrt(500) long, so stopping slide short along it costs slide * 20 / sqrt(500) in
    // Z, while X still reaches 60. With radius (2, 3, 2) the move is (5, 0, 10) in ellipsoid
    // space, sqrt(125) long, and the Z gap is multiplied by 2 on the way back. Back faces do not
    // stop the ellipsoid, and neither does a surface it merely brushes.
    const SCase cases[] = {
        // Stops slide short of the wall along the move (in ellipsoid space),
        // then keeps the rest of the move along the wall.
        {"pushed into the wall at an angle", V(50, 50, 50), V(1, 1, 1), V(10, 0, 20),
         V(60, 50, 59 - slide * 20 / std::sqrt(500.0f)), true},
        {"the same as an ellipsoid", V(50, 50, 50), V(2, 3, 2), V(10, 0, 20),
         V(60, 50, 58 - 2 * slide * 10 / std::sqrt(125.0f)), true},
        {"head on", V(50, 50, 50), V(1, 1, 1), V(0, 0, 20), V(50, 50, 59 - slide), true},
        {"parallel at distance 2", V(50, 50, 58), V(1, 1, 1), V(10, 0, 0), V(60, 50, 58), false},
        {"parallel at distance exactly 1", V(50, 50, 59), V(1, 1, 1), V(10, 0, 0), V(60, 50, 59), false},
        {"through the wall's back face", V(50, 50, 70), V(1, 1, 1), V(0, 0, -20), V(50, 50, 50), false},
        {"onto the floor", V(50, 5, 0), V(1, 1, 1), V(0, -10, 0), V(50, 1 + slide, 0), true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const T untouched(V(7, 7, 7), V(7, 7, 7), V(7, 7, 7));
        T triangle = untouched;
        // Starts as true so that the false expected below must have been written by the call.
        bool falling = true;
        const V result = collision().getCollisionResultPosition(selector.get(), c.position, c.radius, c.move,
                                                                triangle, falling, slide, V(0, 0, 0));
        expectNear(c.expected, result, 0.0001f);
        EXPECT_FALSE(falling) << "no gravity, no fall";
        if (c.touches)
            EXPECT_NE(triangle, untouched);
        else
            EXPECT_EQ(triangle, untouched);
    }
}

TEST_F(SceneCollisionManagerTest, TouchedTriangleComesBackInWorldUnits) {
    boost::intrusive_ptr<test::CListTriangleSelector> selector = world();
    T triangle;
    bool falling = true;
    // The radius differs between axes, so a triangle left in ellipsoid space or scaled back by one
    // factor would be clearly off. At x = -50 the wall's cut is at y = 75, so the ellipsoid at y =
    // 50 meets WallA.
    collision().getCollisionResultPosition(selector.get(), V(-50, 50, 50), V(2, 3, 2), V(0, 0, 20), triangle,
                                           falling);
    // Scaled into ellipsoid space and back: equal up to rounding.
    const T& wall = triangle.pointB.X > 0 ? WallA : WallB;
    expectNear(wall.pointA, triangle.pointA, 0.001f);
    expectNear(wall.pointB, triangle.pointB, 0.001f);
    expectNear(wall.pointC, triangle.pointC, 0.001f);
}

TEST_F(SceneCollisionManagerTest, GravityPassReportsFalling) {
    boost::intrusive_ptr<test::CListTriangleSelector> selector = world();
    struct SCase {
        const char* what;
        V position, gravity, expected;
        bool falling;
    };
    // High up the whole gravity step is taken, 50 - 1 = 49, and that counts as falling. From 1.5
    // the step would end at 0.5, but the unit sphere comes to rest at 1 plus the slide gap. With
    // zero gravity falling is false even in mid-air.
    const SCase cases[] = {
        {"high above the floor", V(50, 50, 0), V(0, -1, 0), V(50, 49, 0), true},
        {"just above the floor", V(50, 1.5f, 0), V(0, -1, 0), V(50, 1.0005f, 0), false},
        {"no gravity", V(50, 50, 0), V(0, 0, 0), V(50, 50, 0), false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        T triangle;
        // Starts as the opposite of the expected answer, so a call that leaves it alone fails.
        bool falling = !c.falling;
        const V result = collision().getCollisionResultPosition(selector.get(), c.position, V(1, 1, 1), V(0, 0, 0),
                                                                triangle, falling, 0.0005f, c.gravity);
        expectNear(c.expected, result, 0.0001f);
        EXPECT_EQ(falling, c.falling);
    }
}

// In a narrow wedge the sphere slides from one side to the other; the
// recursion gives up after six steps with move left over.
TEST_F(SceneCollisionManagerTest, SlidingStopsAfterSixSteps) {
    // Two walls converging along +Z, 1 apart at z = 60, facing inwards:
    // the sphere gets stuck before the end.
    const std::vector<T> walls = {
        T(V(-0.5f, -100, 60), V(-0.5f, 100, 60), V(-6, -100, 0)),
        T(V(-0.5f, 100, 60), V(-6, 100, 0), V(-6, -100, 0)),
        T(V(6, -100, 0), V(6, 100, 0), V(0.5f, -100, 60)),
        T(V(6, 100, 0), V(0.5f, 100, 60), V(0.5f, -100, 60)),
    };
    boost::intrusive_ptr<test::CListTriangleSelector> wedge(new test::CListTriangleSelector(walls), false);
    T triangle;
    bool falling = true;
    // Starts off centre, so one side is met before the other. The sphere is 2 wide and the gap at
    // z = 60 only 1, so it cannot get through however long the move is.
    const V result = collision().getCollisionResultPosition(wedge.get(), V(0.3f, 0, 30), V(1, 1, 1),
                                                            V(0, 0, 100), triangle, falling, 0.0005f);
    // The selector is asked for triangles once per step, which makes its counter a measure of the
    // recursion depth.
    EXPECT_EQ(wedge->calls, 6);
    EXPECT_GT(result.Z, 30);
    EXPECT_LT(result.Z, 60) << "still inside the wedge";
    EXPECT_LT(std::fabs(result.X), 6.0f);

    // One step for a move that meets nothing, and a second pass for gravity.
    wedge->calls = 0;
    collision().getCollisionResultPosition(wedge.get(), V(0, 0, -50), V(1, 1, 1), V(0, 0, 1), triangle, falling,
                                           0.0005f, V(0, -1, 0));
    // One query for the free move and one for the gravity pass; neither meets a triangle, so
    // nothing recurses and the sphere is left falling.
    EXPECT_EQ(wedge->calls, 2);
    EXPECT_TRUE(falling);
}

TEST_F(SceneCollisionManagerTest, NoSelectorOrFlatEllipsoidLeavesThePosition) {
    boost::intrusive_ptr<test::CListTriangleSelector> selector = world();
    // One zero per axis: scaling into ellipsoid space divides by the radius, so a zero on any axis
    // has to be turned away beforehand.
    const V radii[] = {V(0, 1, 1), V(1, 0, 1), V(1, 1, 0)};
    for (const V& radius : radii) {
        T triangle(V(7, 7, 7), V(7, 7, 7), V(7, 7, 7));
        bool falling = true;
        EXPECT_EQ(collision().getCollisionResultPosition(selector.get(), V(50, 50, 50), radius, V(0, 0, 20),
                                                         triangle, falling, 0.0005f, V(0, -1, 0)),
                  V(50, 50, 50));
        EXPECT_TRUE(falling) << "left as it was";
    }
    T triangle;
    bool falling = true;
    EXPECT_EQ(collision().getCollisionResultPosition(0, V(1, 2, 3), V(1, 1, 1), V(0, 0, 20), triangle, falling),
              V(1, 2, 3));
    // Covers the three flat radii: the call returns before it asks the selector for triangles.
    EXPECT_EQ(selector->calls, 0);
}

// Picking ----------------------------------------------------------------------------

TEST_F(SceneCollisionManagerTest, BoundingBoxPickingFiltersAndKeepsTheNearest) {
    // The ids are single bits, so a mask can name any mix of nodes. Boxes reach 1 to each side,
    // which puts the near faces on the ray at 9 for this node, 19 for the next and 2 for the debug
    // box.
    CBoxNode* nearNode = addBox(0, 1, V(0, 0, 10));
    CBoxNode* farNode = addBox(0, 2, V(0, 0, 20));
    CBoxNode* hidden = addBox(0, 4, V(0, 0, 5));
    hidden->setVisible(false);
    CBoxNode* underHidden = addBox(hidden, 4, V(0, 0, 1)); // at z = 6
    CBoxNode* debug = addBox(0, 8, V(0, 0, 3));
    debug->setIsDebugObject(true);
    CBoxNode* underFar = addBox(farNode, 16, V(0, 0, 10)); // at z = 30
    addBox(0, 1, V(50, 0, 10));                            // off the ray
    (void)underHidden;

    const core::line3df ray(V(0, 0, 0), V(0, 0, 100));
    struct SCase {
        const char* what;
        s32 mask;
        bool skipDebug;
        ISceneNode* expected;
    };
    // Mask 0 turns the id filter off. Mask 3 matches both ids 1 and 2 and the nearer one wins. A
    // node rejected by the mask still has its children searched, but an invisible one hides its
    // whole subtree: mask 4 would otherwise find the child at z = 6.
    const SCase cases[] = {
        {"every node: the debug box is nearest", 0, false, debug},
        {"debug objects skipped", 0, true, nearNode},
        {"mask 2", 2, true, farNode},
        {"mask 3", 3, true, nearNode},
        {"a child of a node the mask rejects", 16, false, underFar},
        {"only the invisible node's id", 4, false, 0},
        {"no id shares a bit", 32, false, 0},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(collision().getSceneNodeFromRayBB(ray, c.mask, c.skipDebug), c.expected) << c.what;

    // The root passed in is not a candidate itself: farNode lies nearer on the ray, yet its child
    // is returned.
    EXPECT_EQ(collision().getSceneNodeFromRayBB(ray, 0, true, farNode), underFar) << "below the given root only";
    EXPECT_EQ(collision().getSceneNodeFromRayBB(core::line3df(V(0, 0, 0), V(0, 0, 9.5f)), 0, true), nearNode)
        << "a segment that ends inside the box";
    EXPECT_EQ(collision().getSceneNodeFromRayBB(core::line3df(V(0, 0, 0), V(0, 0, 8.9f)), 2, true), nullptr);
}

TEST_F(SceneCollisionManagerTest, SingularTransformHidesTheSubtree) {
    CBoxNode* flat = addBox(0, 1, V(0, 0, 10));
    CBoxNode* child = addBox(flat, 2, V(0, 0, 0));
    // A scale of 0 on one axis leaves a matrix without an inverse, so the ray cannot be taken into
    // the node's space. The child inherits the flattening and is lost with it.
    flat->setScale(V(1, 1, 0));
    m_smgr->getRootSceneNode()->updateAbsolutePosition(true);
    EXPECT_EQ(collision().getSceneNodeFromRayBB(core::line3df(V(0, 0, 0), V(0, 0, 100))), nullptr);
    flat->setScale(V(1, 1, 1));
    m_smgr->getRootSceneNode()->updateAbsolutePosition(true);
    // Parent and child fill the same box once the scale is back, so the mask picks out the child.
    EXPECT_EQ(collision().getSceneNodeFromRayBB(core::line3df(V(0, 0, 0), V(0, 0, 100)), 2), child);
}

TEST_F(SceneCollisionManagerTest, PicksFromTheScreenAndAlongTheCamera) {
    CBoxNode* box = addBox(0, 1, V(0, 0, 0));
    // No active camera: the ray has no length and picks nothing, even the
    // box around its one point.
    EXPECT_EQ(collision().getSceneNodeFromScreenCoordinatesBB(core::position2di(512, 300)), nullptr);

    CCameraSceneNode* camera = addCamera();
    CBoxNode* ahead = addBox(0, 2, V(0, 0, 40));
    m_smgr->setActiveCamera(camera);
    // Mask 2 is needed because the first box surrounds the camera and would otherwise compete for
    // the hit.
    EXPECT_EQ(collision().getSceneNodeFromScreenCoordinatesBB(core::position2di(512, 300), 2), ahead);
    // At depth 40 this pixel looks at about x = 67, y = 39, far outside a box that reaches 1 from
    // the axis.
    EXPECT_EQ(collision().getSceneNodeFromScreenCoordinatesBB(core::position2di(10, 10), 2), nullptr);
    // The box begins at z = 39, well past the camera's target at z = 1, so the ray must run on
    // beyond the target.
    EXPECT_EQ(collision().getSceneNodeFromCameraBB(camera, 2), ahead);
    EXPECT_EQ(collision().getSceneNodeFromCameraBB(camera, 1), box);
    // Null is not replaced by the active camera here, although one is set; the screen functions
    // above do fall back to it.
    EXPECT_EQ(collision().getSceneNodeFromCameraBB(0), nullptr);
}

} // namespace
} // namespace scene
} // namespace quarn
