// The collision response animator through the scene manager's collision
// manager against a floor and a wall: resting, falling with growing
// gravity, a camera pushed back with its target, and its attributes.
#include "quarn/scene/CSceneNodeAnimatorCollisionResponse.h"

#include "CListTriangleSelector.h"
#include "SceneNodeFixture.h"

#include "quarn/core/Timer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CEmptySceneNode.h"

namespace quarn {
namespace scene {
namespace {

typedef core::vector3df V;
typedef core::triangle3df T;

// The gap the animator keeps between its ellipsoid and a surface. With a radius of 1, a node rests
// at y = 1.0005 above the floor and stops at z = 58.9995 before the wall.
const f32 Slide = 0.0005f;

// Each test builds its animators over the same small world and drives them by passing frame times
// by hand. The world's calls counter shows how many collision queries a frame made, and its
// reference count shows who still holds it.
class CollisionResponseTest : public test::SceneNodeTest {
protected:
    CollisionResponseTest()
        : m_world(new test::CListTriangleSelector({
                      // The floor, y = 0, facing up.
                      T(V(-100, 0, -100), V(100, 0, -100), V(-100, 0, 100)),
                      T(V(100, 0, -100), V(100, 0, 100), V(-100, 0, 100)),
                      // A wall at z = 60 facing -Z.
                      T(V(-100, 0, 60), V(100, 0, 60), V(-100, 100, 60)),
                      T(V(100, 0, 60), V(100, 100, 60), V(-100, 100, 60)),
                  }),
                  false),
          m_node(new CEmptySceneNode(-1), false) {
        // The clock stands at 1000 before a test makes its animator, and the frame times passed
        // later go on from there: 1016, 1032 and so on.
        os::Timer::setTime(1000);
    }
    // The timer is static, so a time left at 1000 would carry over into whichever test runs next.
    ~CollisionResponseTest() override { os::Timer::setTime(0); }

    // A unit sphere round the node, gravity per second.
    boost::intrusive_ptr<CSceneNodeAnimatorCollisionResponse> responder(ISceneNode* node, const V& gravity) {
        // The false adopts the reference a new object starts with. Counting it again would keep
        // the animator, and the world it holds, alive after the test.
        return boost::intrusive_ptr<CSceneNodeAnimatorCollisionResponse>(
            new CSceneNodeAnimatorCollisionResponse(m_smgr.get(), m_world.get(), node, V(1, 1, 1), gravity,
                                                    V(0, 0, 0), Slide),
            false);
    }

    boost::intrusive_ptr<test::CListTriangleSelector> m_world;
    boost::intrusive_ptr<CEmptySceneNode> m_node;
};

TEST_F(CollisionResponseTest, GravityIsKeptPerMillisecond) {
    // -100 per second is divided by 1000, which gives the -0.1 per millisecond expected below.
    auto animator = responder(m_node.get(), V(0, -100, 0));
    EXPECT_EQ(animator->getGravity(), V(0, -0.1f, 0));
    EXPECT_EQ(m_world->getReferenceCount(), 2) << "the world is held";
    boost::intrusive_ptr<io::IAttributes> saved(io::createAttributes(), false);
    // Switched off here for two checks: the saved attribute must be false, and the clone made
    // further down must still have it on.
    animator->setAnimateCameraTarget(false);
    animator->serializeAttributes(saved.get());
    EXPECT_EQ(saved->getVector3d("Radius"), V(1, 1, 1));
    EXPECT_EQ(saved->getVector3d("Gravity"), V(0, -0.1f, 0));
    EXPECT_EQ(saved->getVector3d("Translation"), V(0, 0, 0));
    EXPECT_FALSE(saved->getBool("AnimateCameraTarget"));

    saved->setAttribute("Gravity", V(0, -2, 0));
    saved->setAttribute("Radius", V(3, 4, 5));
    saved->setAttribute("AnimateCameraTarget", true);
    auto read = responder(m_node.get(), V(0, 0, 0));
    read->deserializeAttributes(saved.get());
    EXPECT_EQ(read->getGravity(), V(0, -2, 0)) << "read as stored, no conversion";
    EXPECT_EQ(read->getEllipsoidRadius(), V(3, 4, 5));
    EXPECT_TRUE(read->getAnimateCameraTarget());

    // A clone gets its gravity back per second, and always moves a camera's target.
    boost::intrusive_ptr<CSceneNodeAnimatorCollisionResponse> clone(
        static_cast<CSceneNodeAnimatorCollisionResponse*>(animator->createClone()), false);
    // The kept -0.1 goes into the clone's constructor as -100, which divides it back to -0.1.
    // Handing over the kept value as it is would give -0.0001.
    EXPECT_EQ(clone->getGravity(), V(0, -0.1f, 0));
    EXPECT_EQ(clone->getWorld(), m_world.get());
    EXPECT_TRUE(clone->getAnimateCameraTarget());
}

TEST_F(CollisionResponseTest, RestingNodeQueriesEveryFrame) {
    // This is the exact resting height, radius plus gap, so the first frame has nothing to correct
    // and a drift over the three frames would show.
    m_node->setPosition(V(0, 1 + Slide, 0));
    auto animator = responder(m_node.get(), V(0, -1, 0));
    for (u32 frame = 1; frame <= 3; ++frame) {
        animator->animateNode(m_node.get(), 1000 + 16 * frame);
        // With gravity set, both passes query even though the node has not moved, so the counter
        // reads 2, 4 and 6.
        EXPECT_EQ(m_world->calls, 2 * (int)frame) << "the move pass and the gravity pass";
        EXPECT_FALSE(animator->isFalling());
        EXPECT_NEAR(m_node->getPosition().Y, 1 + Slide, 0.0001f);
    }
}

TEST_F(CollisionResponseTest, FallingGravityGrowsWithTheFall) {
    // High enough that the three frames of the table, about 23.3 in all, end far above the floor.
    m_node->setPosition(V(0, 500, 0));
    auto animator = responder(m_node.get(), V(0, -1, 0)); // 0.001 per ms
    struct SFrame {
        u32 time;
        f32 drop; // the frame's fall
        bool falling;
    };
    // After the first frame the drop is gravity * frame length * time since the fall began. The
    // fall starts at 1016, so 1160 gives 0.001 * 144 * 144 = 20.736 and 1176 gives 0.001 * 16 *
    // 160 = 2.56. The rows build on each other and must stay in this order.
    const SFrame frames[] = {
        {1016, 0.001f, true},      // not falling yet: factor 1; the fall starts here
        {1160, 20.736f, true},     // 144 * 144
        {1176, 2.56f, true},       // 160 ms into the fall, a 16 ms frame: 16 * 160
    };
    for (const SFrame& f : frames) {
        const f32 before = m_node->getPosition().Y;
        animator->animateNode(m_node.get(), f.time);
        EXPECT_NEAR(before - m_node->getPosition().Y, f.drop, 0.001f) << f.time;
        EXPECT_EQ(animator->isFalling(), f.falling) << f.time;
    }

    // Landing ends the fall; a new world ends it too.
    animator->animateNode(m_node.get(), 3000);
    EXPECT_NEAR(m_node->getPosition().Y, 1 + Slide, 0.001f);
    EXPECT_FALSE(animator->isFalling());
    m_node->setPosition(V(0, 500, 0));
    animator->animateNode(m_node.get(), 3016);
    EXPECT_TRUE(animator->isFalling());
    // It is the same world again: the call itself ends the fall, whether or not the pointer
    // changes.
    animator->setWorld(m_world.get());
    EXPECT_FALSE(animator->isFalling());
}

TEST_F(CollisionResponseTest, NoMoveAndNoGravityMakesNoQuery) {
    // Set before the animator is made, which takes the node's place at that moment as its last
    // position. The first frame therefore sees no move.
    m_node->setPosition(V(0, 50, 70));
    auto animator = responder(m_node.get(), V(0, 0, 0));
    animator->animateNode(m_node.get(), 1016);
    EXPECT_EQ(m_world->calls, 0);
    m_node->setPosition(V(0, 50, 0)); // through the wall from behind: nothing stops it
    animator->animateNode(m_node.get(), 1032);
    // The one query is the move pass. Without gravity the second pass is left out.
    EXPECT_EQ(m_world->calls, 1);
    EXPECT_EQ(m_node->getPosition(), V(0, 50, 0));
}

TEST_F(CollisionResponseTest, CameraTargetMovesWithTheCorrection) {
    for (bool animateTarget : {true, false}) {
        SCOPED_TRACE(animateTarget ? "target follows" : "target stays");
        // At height 5 the unit sphere stays clear of the floor, so the wall alone acts on the
        // camera.
        boost::intrusive_ptr<CCameraSceneNode> eye(new CCameraSceneNode(-1, V(0, 5, 56), V(0, 5, 100), false),
                                                   false);
        auto animator = responder(eye.get(), V(0, 0, 0));
        animator->setAnimateCameraTarget(animateTarget);
        // Something moves the camera 4 into the wall; it stops short at 59.
        eye->setPosition(V(0, 5, 60));
        animator->animateNode(eye.get(), 1016);
        EXPECT_NEAR(eye->getPosition().Z, 59 - Slide, 0.0001f);
        // The target gets the correction, not the whole move: the camera is put back from 60 to
        // 58.9995, by -1.0005, and 100 - 1.0005 is 98.9995.
        EXPECT_NEAR(eye->getTarget().Z, animateTarget ? 99 - Slide : 100, 0.0001f);
    }
}

TEST_F(CollisionResponseTest, AdoptsANewNodeAndWaitsForAWorld) {
    auto animator = responder(0, V(0, -1, 0));
    m_node->setPosition(V(0, 50, 0));
    animator->animateNode(m_node.get(), 1016);
    EXPECT_EQ(m_world->calls, 0) << "the first frame adopts the node";
    // From the second frame on there is a last position to move from, so the usual two queries are
    // made.
    animator->animateNode(m_node.get(), 1032);
    EXPECT_EQ(m_world->calls, 2);

    animator->setWorld(0);
    EXPECT_EQ(m_world->getReferenceCount(), 1) << "the old world is given back";
    const V before = m_node->getPosition();
    // Gravity is still set and the node hangs in the air, yet without a world the frame leaves it
    // where it is.
    animator->animateNode(m_node.get(), 1048);
    EXPECT_EQ(m_node->getPosition(), before);
}

} // namespace
} // namespace scene
} // namespace quarn
