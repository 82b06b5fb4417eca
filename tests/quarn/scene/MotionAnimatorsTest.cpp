// The motion animators against positions worked out by hand over a fixed
// series of frame times, their attribute keys, and their clones.
#include "quarn/scene/CSceneNodeAnimatorDelete.h"
#include "quarn/scene/CSceneNodeAnimatorFlyCircle.h"
#include "quarn/scene/CSceneNodeAnimatorFlyStraight.h"
#include "quarn/scene/CSceneNodeAnimatorFollowSpline.h"
#include "quarn/scene/CSceneNodeAnimatorRotation.h"

#include "SceneNodeFixture.h"

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/attributes/SAttributeReadWriteOptions.h"
#include "quarn/scene/CEmptySceneNode.h"

#include <cmath>
#include <string>

namespace quarn {
namespace scene {
namespace motion_animators_test {
namespace {

typedef core::vector3df V;

// A quarter of a full turn, in radians, spread over 1000 ms. Animation times are in milliseconds,
// so one second of flight is 90 degrees.
const f32 QuarterTurnPerSecond = 1.5707964f / 1000.0f;

// One step of an expected path: the absolute time handed to the animator and where the node should
// then be.
struct SFrame {
    u32 time;
    V position;
};

template <class TAnimator>
using AnimatorPtr = boost::intrusive_ptr<TAnimator>;

// Takes over the reference the object was created with; the false stops the pointer from adding
// another. With a second reference the object would outlive the test, and the count of 1 checked
// on the clones would be 2.
template <class TAnimator>
AnimatorPtr<TAnimator> adopt(TAnimator* animator) {
    return AnimatorPtr<TAnimator>(animator, false);
}

// An empty attribute set, with the creator's reference taken over as in adopt.
boost::intrusive_ptr<io::IAttributes> attributes() {
    return boost::intrusive_ptr<io::IAttributes>(io::createAttributes(), false);
}

// Animators act on a bare node outside any scene. All animators of one test share that node, so it
// starts each path where the previous one left it.
class MotionAnimatorsTest : public ::testing::Test {
protected:
    MotionAnimatorsTest() : m_node(new CEmptySceneNode(-1), false) {}

    // Runs animator over the frames, checking the node's position at each.
    void expectPath(ISceneNodeAnimator& animator, const std::vector<SFrame>& frames, f32 tolerance = 0.001f) {
        // Times are absolute and need not rise: the spline test asks for 1500 after 4000.
        for (const SFrame& frame : frames) {
            animator.animateNode(m_node.get(), frame.time);
            const V& p = m_node->getPosition();
            EXPECT_NEAR(p.X, frame.position.X, tolerance) << "at " << frame.time;
            EXPECT_NEAR(p.Y, frame.position.Y, tolerance) << "at " << frame.time;
            EXPECT_NEAR(p.Z, frame.position.Z, tolerance) << "at " << frame.time;
        }
    }

    boost::intrusive_ptr<CEmptySceneNode> m_node;
};

// Fly circle ---------------------------------------------------------------------

TEST_F(MotionAnimatorsTest, FlyCircleRoundItsAxis) {
    // Round +Y the plane's basis is (-1, 0, 0) then (0, 0, -1).
    auto flat = adopt(new CSceneNodeAnimatorFlyCircle(1000, V(0, 0, 0), 10, QuarterTurnPerSecond, V(0, 1, 0)));
    // The flight starts at 1000, so 2000 is one quarter turn. The cosine is then 0 and the sine 1,
    // which leaves ten times the second basis vector, (0, 0, -10).
    expectPath(*flat, {{1000, V(-10, 0, 0)}, {2000, V(0, 0, -10)}, {3000, V(10, 0, 0)}, {4000, V(0, 0, 10)},
                       {5000, V(-10, 0, 0)}});

    // Round +Z (given unnormalised) about (5, 5, 5): (0, -1, 0) then (-1, 0, 0).
    auto upright = adopt(new CSceneNodeAnimatorFlyCircle(0, V(5, 5, 5), 2, QuarterTurnPerSecond, V(0, 0, 3)));
    // At the start the node is 2 units from the centre along (0, -1, 0), at (5, 3, 5). A quarter
    // turn takes it to (3, 5, 5) and a half turn to the opposite side, (5, 7, 5). An axis of
    // length 3 doesn't stretch the radius.
    expectPath(*upright, {{0, V(5, 3, 5)}, {1000, V(3, 5, 5)}, {2000, V(5, 7, 5)}});

    // Without an axis there is no plane: the node stays at the centre.
    auto none = adopt(new CSceneNodeAnimatorFlyCircle(0, V(1, 2, 3), 10, QuarterTurnPerSecond, V(0, 0, 0)));
    expectPath(*none, {{0, V(1, 2, 3)}, {700, V(1, 2, 3)}});
}

TEST_F(MotionAnimatorsTest, FlyCircleFromAttributesRestartsAtTimeZero) {
    // The start time of 5000 is not among the saved keys, so a reader can't get it back.
    auto source = adopt(new CSceneNodeAnimatorFlyCircle(5000, V(1, 0, 0), 10, QuarterTurnPerSecond, V(0, 1, 0)));
    auto saved = attributes();
    source->serializeAttributes(saved.get());
    EXPECT_EQ(saved->getVector3d("Center"), V(1, 0, 0));
    EXPECT_EQ(saved->getFloat("Radius"), 10.0f);
    EXPECT_EQ(saved->getFloat("Speed"), QuarterTurnPerSecond);
    EXPECT_EQ(saved->getVector3d("Direction"), V(0, 1, 0));

    // Differs from the source in centre, radius, speed and axis, so the path below can only come
    // from the attributes. Its own start time of 5000 has to be replaced by 0.
    auto read = adopt(new CSceneNodeAnimatorFlyCircle(5000, V(), 1, 1, V(1, 0, 0)));
    read->deserializeAttributes(saved.get());
    // At time 0 the node is at the centre plus 10 times (-1, 0, 0), so (-9, 0, 0). A quarter turn
    // later it is at (1, 0, -10).
    expectPath(*read, {{0, V(-9, 0, 0)}, {1000, V(1, 0, -10)}});

    // A direction within a millionth of nothing becomes +Y.
    saved->setAttribute("Direction", V(0.0000005f, 0, 0));
    read->deserializeAttributes(saved.get());
    // The same start as with the saved +Y axis. Had the tiny direction counted as no axis, the
    // node would sit at the centre, (1, 0, 0).
    expectPath(*read, {{0, V(-9, 0, 0)}});
}

// Fly straight ---------------------------------------------------------------------

TEST_F(MotionAnimatorsTest, FlyStraightOnceOrLooping) {
    auto once = adopt(new CSceneNodeAnimatorFlyStraight(V(0, 0, 0), V(100, 100, 100), 10000, false, 1000));
    // At 6000, 5000 of the 10000 ms have passed, which is half the way; at 8500 it is 7500, three
    // quarters.
    expectPath(*once, {{1000, V(0, 0, 0)}, {6000, V(50, 50, 50)}, {8500, V(75, 75, 75)}});
    // The whole time for the way has passed. The comparison that follows is exact and not within a
    // tolerance, so the end point may not carry any rounding from the interpolation.
    once->animateNode(m_node.get(), 11000);
    EXPECT_EQ(m_node->getPosition(), V(100, 100, 100)) << "exactly the end";
    once->animateNode(m_node.get(), 50000);
    EXPECT_EQ(m_node->getPosition(), V(100, 100, 100));

    // Looping jumps back to the start after each way.
    auto loop = adopt(new CSceneNodeAnimatorFlyStraight(V(0, 0, 0), V(100, 100, 100), 10000, true, 1000));
    // 11000 is exactly one way after the start and counts as the beginning of the next. At 13500,
    // 12500 ms have passed; the remainder of 2500 is a quarter of the way.
    expectPath(*loop, {{6000, V(50, 50, 50)}, {11000, V(0, 0, 0)}, {13500, V(25, 25, 25)}});

    // No way: the start; no time: the end at once, looping or not.
    auto still = adopt(new CSceneNodeAnimatorFlyStraight(V(4, 5, 6), V(4, 5, 6), 1000, true, 0));
    expectPath(*still, {{0, V(4, 5, 6)}, {500, V(4, 5, 6)}});
    auto instant = adopt(new CSceneNodeAnimatorFlyStraight(V(0, 0, 0), V(7, 0, 0), 0, true, 0));
    // With a time of 0 there is no fraction to work out, and dividing by it has to be avoided.
    expectPath(*instant, {{0, V(7, 0, 0)}, {30, V(7, 0, 0)}});
}

TEST_F(MotionAnimatorsTest, FlyStraightAttributesKeepTheStartTime) {
    auto source = adopt(new CSceneNodeAnimatorFlyStraight(V(0, 0, 0), V(10, 0, 0), 1000, true, 0));
    auto saved = attributes();
    source->serializeAttributes(saved.get());
    EXPECT_EQ(saved->getInt("TimeForWay"), 1000);
    EXPECT_TRUE(saved->getBool("Loop"));
    // These two changes make the saved set differ from its source, which shows that the reader
    // below takes its values from the keys.
    saved->setAttribute("End", V(0, 20, 0));
    saved->setAttribute("Loop", false);

    auto read = adopt(new CSceneNodeAnimatorFlyStraight(V(), V(1, 1, 1), 5, true, 2000));
    read->deserializeAttributes(saved.get());
    // The start time of 2000 comes from the reader's constructor and survives the read. At 2500
    // half of the 1000 ms is over, giving (0, 10, 0). At 4000 the node rests at the end; still
    // looping, it would be back at the start.
    expectPath(*read, {{2000, V(0, 0, 0)}, {2500, V(0, 10, 0)}, {4000, V(0, 20, 0)}});
}

// Follow spline -------------------------------------------------------------------

TEST_F(MotionAnimatorsTest, FollowSplineThroughAClosedPath) {
    const V a(0, 0, 0), b(10, 0, 0), c(10, 10, 0);
    // At speed 1 a segment takes one second, and the last one leads from C back to A. Half way
    // along the first, the tangents are (0, -5, 0) and (5, 5, 0). Half of A plus half of B is (5,
    // 0, 0), then an eighth of the first tangent is added and an eighth of the second taken off:
    // (4.375, -1.25, 0).
    auto spline = adopt(new CSceneNodeAnimatorFollowSpline(1000, {a, b, c}, 1.0f, 0.5f));
    // Half way from A to B: P0 = C, P1 = A, P2 = B, P3 = C; tangents
    // (B - C) / 2 and (C - A) / 2; h = (1/2, 1/2, 1/8, -1/8).
    expectPath(*spline, {{1000, a}, {2000, b}, {3000, c}, {4000, a}, {1500, V(4.375f, -1.25f, 0)}});

    // Twice the speed covers two segments a second.
    auto fast = adopt(new CSceneNodeAnimatorFollowSpline(0, {a, b, c}, 2.0f, 0.5f));
    expectPath(*fast, {{500, b}, {1000, c}, {1500, a}});

    // Past the 32-bit range of segments (a file's speed) the path starts over.
    auto runaway = adopt(new CSceneNodeAnimatorFollowSpline(0, {a, b, c}, 1e30f, 0.5f));
    // One second at this speed is 1e30 segments, far more than an integer index can hold, and
    // converting such a float is undefined in C++. The first point is the defined answer.
    expectPath(*runaway, {{1000, a}});

    auto single = adopt(new CSceneNodeAnimatorFollowSpline(0, {c}));
    // One point has no segment to interpolate, so the node is put on it at any time.
    expectPath(*single, {{123, c}});
    // Gives the node a known position first, so the check can tell that an empty path leaves it
    // untouched.
    m_node->setPosition(V(1, 2, 3));
    auto empty = adopt(new CSceneNodeAnimatorFollowSpline(0, {}));
    expectPath(*empty, {{123, V(1, 2, 3)}});
}

TEST_F(MotionAnimatorsTest, FollowSplinePointKeysUseCharacterCodes) {
    const std::vector<V> points = {V(1, 0, 0), V(2, 0, 0), V(3, 0, 0)};
    auto spline = adopt(new CSceneNodeAnimatorFollowSpline(0, points, 1.5f, 0.25f));
    auto plain = attributes();
    spline->serializeAttributes(plain.get());
    EXPECT_EQ(plain->getFloat("Speed"), 1.5f);
    EXPECT_EQ(plain->getFloat("Tightness"), 0.25f);
    // The loop counter itself is the last character of the key: the first point is stored under
    // "Point" followed by the byte 1, not the digit '1'.
    for (u32 k = 1; k <= 3; ++k)
        EXPECT_EQ(plain->getVector3d((std::string("Point") + (char)k).c_str()), points[k - 1]);
    EXPECT_FALSE(plain->existsAttribute("Point\x04"));
    EXPECT_FALSE(plain->existsAttribute("Point1")) << "not the digit";

    // The values-only option adds an empty slot and takes it away again.
    io::SAttributeReadWriteOptions valuesOnly;
    valuesOnly.Flags = io::SAttributeReadWriteOptions::EF_VALUES_ONLY;
    auto editor = attributes();
    spline->serializeAttributes(editor.get(), &valuesOnly);
    // Three points were written, and the fourth key holds a zero vector as the slot to fill in.
    EXPECT_EQ(editor->getVector3d("Point\x04"), V(0, 0, 0));

    auto read = adopt(new CSceneNodeAnimatorFollowSpline(0, {V(9, 9, 9)}));
    // Four keys are read and the last is dropped again, leaving three points.
    read->deserializeAttributes(editor.get(), &valuesOnly);
    auto again = attributes();
    read->serializeAttributes(again.get());
    EXPECT_FALSE(again->existsAttribute("Point\x04"));
    // Also shows that the old point was cleared. Had (9, 9, 9) stayed in front, the third key
    // would hold (2, 0, 0).
    EXPECT_EQ(again->getVector3d("Point\x03"), V(3, 0, 0));

    // Without the option the slot is a point like any other.
    read->deserializeAttributes(editor.get());
    auto kept = attributes();
    read->serializeAttributes(kept.get());
    EXPECT_TRUE(kept->existsAttribute("Point\x04"));
}

// Rotation -------------------------------------------------------------------------

TEST_F(MotionAnimatorsTest, RotationAddsTheRatePerTenMilliseconds) {
    auto rotation = adopt(new CSceneNodeAnimatorRotation(100, core::quaternion(0.1494f, 0, 0, 0.9888f)));
    struct SStep {
        u32 time;
        core::quaternion expected;
    };
    // The node starts at the identity, W = 1. After 10 ms the whole rate is added: 1 + 0.9888 =
    // 1.9888. The last 5 ms add half of it: X = 0.1494 + 0.0747 = 0.2241 and W = 1.9888 + 0.4944 =
    // 2.4832.
    const SStep steps[] = {
        {110, core::quaternion(0.1494f, 0, 0, 1.9888f)}, // a plain sum, not normalised
        {110, core::quaternion(0.1494f, 0, 0, 1.9888f)}, // no time: no change
        {115, core::quaternion(0.2241f, 0, 0, 2.4832f)},
    };
    // The steps depend on each other, since each adds to the rotation the node already has. They
    // can't be reordered or run alone.
    for (const SStep& step : steps) {
        rotation->animateNode(m_node.get(), step.time);
        const core::quaternion& q = m_node->getRotation();
        EXPECT_NEAR(q.X, step.expected.X, 0.0001f) << step.time;
        EXPECT_NEAR(q.W, step.expected.W, 0.0001f) << step.time;
        EXPECT_EQ(q.Y, 0.0f);
        EXPECT_EQ(q.Z, 0.0f);
    }

    auto saved = attributes();
    rotation->serializeAttributes(saved.get());
    EXPECT_EQ(saved->getQuaternion("Rotation"), core::quaternion(0.1494f, 0, 0, 0.9888f));
}

// Clones start where their source stands and are attached to nothing.
TEST_F(MotionAnimatorsTest, ClonesMoveLikeTheirSource) {
    // The explicit template argument gives all three the base pointer type the list needs.
    const std::vector<AnimatorPtr<ISceneNodeAnimator>> sources = {
        adopt<ISceneNodeAnimator>(new CSceneNodeAnimatorFlyCircle(300, V(1, 2, 3), 4, 0.002f, V(1, 1, 0))),
        adopt<ISceneNodeAnimator>(new CSceneNodeAnimatorFlyStraight(V(1, 0, 0), V(0, 5, 0), 700, true, 20)),
        adopt<ISceneNodeAnimator>(new CSceneNodeAnimatorFollowSpline(40, {V(0, 0, 0), V(3, 1, 0), V(1, 4, 2)}, 0.7f)),
    };
    // The clones move a second node. On a shared one the clone would overwrite the source's
    // position, and the comparison would hold whatever it did.
    boost::intrusive_ptr<CEmptySceneNode> other(new CEmptySceneNode(-1), false);
    for (const AnimatorPtr<ISceneNodeAnimator>& source : sources) {
        auto clone = adopt(source->createClone());
        ASSERT_TRUE(clone);
        EXPECT_EQ(clone->getType(), source->getType());
        EXPECT_EQ(clone->getReferenceCount(), 1);
        // Time 0 lies before all three start times (300, 20 and 40), so source and clone must
        // agree there too. Equality is exact because both work the same sum from the same values.
        for (u32 time : {0u, 450u, 1234u}) {
            source->animateNode(m_node.get(), time);
            clone->animateNode(other.get(), time);
            EXPECT_EQ(other->getPosition(), m_node->getPosition()) << source->getType() << " at " << time;
        }
    }
}

// Delete -----------------------------------------------------------------------------

class DeleteAnimatorTest : public test::SceneNodeTest {};

TEST_F(DeleteAnimatorTest, QueuesTheNodeAfterTheDeletionTime) {
    // Both rounds share one scene manager. The editor flag is set again in each, before the
    // animator runs.
    for (bool editor : {false, true}) {
        SCOPED_TRACE(editor ? "in the editor" : "in the game");
        m_smgr->getParameters()->setAttribute("QUARN_Editor", editor);
        ISceneNode* node = m_smgr->addSceneNode("empty");
        auto remover = adopt(new CSceneNodeAnimatorDelete(m_smgr.get(), 6000));
        node->addAnimator(remover.get());
        // Counted with the new node already in the scene, so a deletion shows as one less.
        const size_t before = m_smgr->getRootSceneNode()->getChildren().size();

        // Animating only puts the node on the deletion list; it leaves the scene when the list is
        // cleared. At exactly 6000 the time has not yet passed, so clearing must find nothing.
        node->onAnimate(6000);
        m_smgr->clearDeletionList();
        ASSERT_EQ(m_smgr->getRootSceneNode()->getChildren().size(), before) << "not yet at the deletion time";
        node->onAnimate(6001);
        m_smgr->clearDeletionList();
        EXPECT_EQ(m_smgr->getRootSceneNode()->getChildren().size(), editor ? before : before - 1);
        // In the game round the node has already left the scene and its pointer may no longer be
        // used. In the editor the animator spares it, so it is taken out by hand.
        if (editor)
            node->remove();
    }
}

} // namespace
} // namespace motion_animators_test
} // namespace scene
} // namespace quarn
