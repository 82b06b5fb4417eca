// The animated mesh node: frame range, timing (looping, backwards, ending
// with the callback), the degenerate speeds and ranges, drawing the frame's
// buffers, attributes and the clone. The engine timer is stopped and set, so
// "now" is known.
#include "quarn/scene/CAnimatedMeshSceneNode.h"

#include "SceneNodeFixture.h"

#include "quarn/core/Timer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/IMeshCache.h"
#include "quarn/scene/SAnimatedMesh.h"

namespace quarn {
namespace scene {
namespace {

using test::MaterialPtr;

// Large enough that a start time moved back, such as Now - 280, does not wrap below zero in the
// unsigned clock.
const u32 Now = 100000;

class CCountingEndCallBack : public IAnimationEndCallBack {
public:
    void onAnimationEnd(IAnimatedMeshSceneNode* node) override {
        ++calls;
        last = node;
    }
    s32 calls = 0;
    IAnimatedMeshSceneNode* last = 0;
};

class AnimatedMeshSceneNodeTest : public test::SceneNodeTest {
protected:
    AnimatedMeshSceneNodeTest() {
        // The clock is stopped before it is set, or real time would run on from Now and make the
        // start times below inexact. The timer is global, so the destructor has to start it again
        // for other tests.
        os::Timer::stopTimer();
        os::Timer::setTime(Now);
    }
    ~AnimatedMeshSceneNodeTest() override { os::Timer::startTimer(); }

    // frames frame meshes over the same buffers and materials.
    boost::intrusive_ptr<SAnimatedMesh> animatedMesh(u32 frames, const std::vector<MaterialPtr>& materials = {}) {
        boost::intrusive_ptr<SAnimatedMesh> mesh(new SAnimatedMesh());
        // One mesh stands for every frame: the tests tell frames apart by number, not by what they
        // draw.
        const boost::intrusive_ptr<CMesh> frame = meshOf(materials);
        for (u32 i = 0; i < frames; ++i)
            mesh->addMesh(frame);
        mesh->recalculateBoundingBox();
        return mesh;
    }
    CAnimatedMeshSceneNode* node(u32 frames) { return m_smgr->addAnimatedMeshSceneNode(animatedMesh(frames)); }
    // The elapsed time counts from Now and not from the previous call, so successive calls do not
    // add up and may go back in time.
    f32 frameAt(CAnimatedMeshSceneNode* n, u32 elapsed) {
        n->onAnimate(Now + elapsed);
        return n->getFrameNr();
    }
};

TEST_F(AnimatedMeshSceneNodeTest, FrameLoopIsClampedIntoTheMesh) {
    CAnimatedMeshSceneNode* n = node(20);
    EXPECT_EQ(0, n->getStartFrame());
    EXPECT_EQ(19, n->getEndFrame()) << "the whole mesh at first";
    // Each case gives the range asked for and the range kept. 10..5 is swapped to 5..10, -3..100
    // is cut to 0..19, and 25..30 lies wholly past the end, so both ends become the last frame,
    // 19.
    const struct {
        s32 begin, end, start, last;
    } cases[] = {{10, 5, 5, 10}, {-3, 100, 0, 19}, {25, 30, 19, 19}, {4, 4, 4, 4}};
    for (const auto& c : cases) {
        EXPECT_TRUE(n->setFrameLoop(c.begin, c.end));
        EXPECT_EQ(c.start, n->getStartFrame()) << c.begin << ".." << c.end;
        EXPECT_EQ(c.last, n->getEndFrame()) << c.begin << ".." << c.end;
        EXPECT_EQ((f32)c.start, n->getFrameNr());
    }
    CAnimatedMeshSceneNode* empty = node(0);
    // The last frame is the frame count less one, so a mesh of no frames gives -1, and the start
    // is held to the same value.
    EXPECT_EQ(-1, empty->getStartFrame());
    EXPECT_EQ(-1, empty->getEndFrame());
}

TEST_F(AnimatedMeshSceneNodeTest, FramesFollowTheTimeAtTheSpeed) {
    CAnimatedMeshSceneNode* n = node(20);
    n->setAnimationSpeed(25);
    // The setter takes frames per second and the getter returns frames per millisecond: 25 / 1000
    // = 0.025.
    EXPECT_FLOAT_EQ(0.025f, n->getAnimationSpeed());
    n->setFrameLoop(0, 10);
    EXPECT_EQ(Now, n->getStartTime());
    // Ten frames at 25 per second take 400 ms. At 500 ms the second round is 100 ms old: 100 *
    // 0.025 = 2.5. At exactly 400 ms the remainder is 0, so frame 10 is not shown going forwards.
    // Backwards, time is taken from the end: 10 - 2.5 = 7.5 at 100 ms, and 10 again at 400 ms.
    const struct {
        f32 framesPerSecond;
        u32 elapsed;
        f32 frame;
    } looping[] = {{25, 500, 2.5f}, {25, 400, 0}, {25, 399, 9.975f}, {-25, 100, 7.5f}, {-25, 400, 10}};
    for (const auto& c : looping) {
        n->setAnimationSpeed(c.framesPerSecond);
        EXPECT_FLOAT_EQ(c.frame, frameAt(n, c.elapsed)) << c.framesPerSecond << " fps at " << c.elapsed;
    }
    EXPECT_FLOAT_EQ(-0.025f, n->getAnimationSpeed());

    // Setting a frame moves the start time back by the time it takes.
    n->setAnimationSpeed(25);
    n->setCurrentFrame(7);
    // Frame 7 at 0.025 frames per millisecond is 7 / 0.025 = 280 ms into the loop.
    EXPECT_EQ(Now - 280, n->getStartTime());
    EXPECT_FLOAT_EQ(7.0f, frameAt(n, 0));
    // A frame outside the loop is clamped to it, so 50 becomes the end frame, 10.
    n->setCurrentFrame(50);
    EXPECT_FLOAT_EQ(10.0f, n->getFrameNr());
}

TEST_F(AnimatedMeshSceneNodeTest, NonLoopingAnimationStopsAndCallsBackOnEveryStepPastTheEnd) {
    CAnimatedMeshSceneNode* n = node(20);
    // The false makes the pointer adopt the reference that new already gave, instead of adding a
    // second one that nobody would release.
    const boost::intrusive_ptr<CCountingEndCallBack> callback(new CCountingEndCallBack(), false);
    n->setAnimationEndCallback(callback.get());
    n->setLoopMode(false);
    n->setFrameLoop(0, 10);
    EXPECT_FLOAT_EQ(7.5f, frameAt(n, 300));
    EXPECT_EQ(0, callback->calls);
    // 500 ms would be frame 12.5, so the node holds frame 10 and calls back. The step at 600 ms
    // calls back again, which makes two calls and not one per animation.
    EXPECT_FLOAT_EQ(10.0f, frameAt(n, 500));
    EXPECT_FLOAT_EQ(10.0f, frameAt(n, 600));
    EXPECT_EQ(2, callback->calls);
    EXPECT_EQ(n, callback->last);

    n->setAnimationSpeed(-25);
    // Setting the loop again starts the run afresh, now from the end: 10 - 300 * 0.025 = 2.5. At
    // 500 ms it would be -2.5, which is held at 0 and gives the third call.
    n->setFrameLoop(0, 10);
    EXPECT_FLOAT_EQ(2.5f, frameAt(n, 300));
    EXPECT_FLOAT_EQ(0.0f, frameAt(n, 500));
    EXPECT_EQ(3, callback->calls);

    // A range of one frame stands still and never ends.
    n->setFrameLoop(3, 3);
    EXPECT_FLOAT_EQ(3.0f, frameAt(n, 100000));
    EXPECT_EQ(3, callback->calls);
}

TEST_F(AnimatedMeshSceneNodeTest, DegenerateSpeedAndLoopLengthAreGuarded) {
    // Speed 0: setting a frame cannot divide by the speed; it restarts now.
    CAnimatedMeshSceneNode* n = node(20);
    n->setFrameLoop(0, 10);
    n->setAnimationSpeed(0);
    n->setCurrentFrame(5);
    EXPECT_EQ(Now, n->getStartTime());
    EXPECT_FLOAT_EQ(0.0f, frameAt(n, 50)) << "no frame is reached at speed 0";

    // A loop shorter than a millisecond has length 0: no remainder by zero.
    n->setAnimationSpeed(1.0e6f);
    n->setFrameLoop(0, 10);
    EXPECT_FLOAT_EQ(0.0f, frameAt(n, 5));
    n->setAnimationSpeed(-1.0e6f);
    EXPECT_FLOAT_EQ(10.0f, frameAt(n, 5));

    // Without a mesh there is no range: nothing changes.
    CAnimatedMeshSceneNode* bare = m_smgr->addAnimatedMeshSceneNode(boost::intrusive_ptr<IAnimatedMesh>());
    EXPECT_FALSE(bare->setFrameLoop(2, 5));
    // The range stays at 0..0 here, unlike the -1..-1 of a mesh that is present but has no frames.
    EXPECT_EQ(0, bare->getStartFrame());
    EXPECT_EQ(0, bare->getEndFrame());
}

TEST_F(AnimatedMeshSceneNodeTest, NodeWithoutMeshStandsAndShowsNothing) {
    CAnimatedMeshSceneNode* n = m_smgr->addAnimatedMeshSceneNode(boost::intrusive_ptr<IAnimatedMesh>());
    EXPECT_EQ(ESNT_ANIMATED_MESH, n->getType());
    EXPECT_FLOAT_EQ(0.025f, n->getAnimationSpeed());
    EXPECT_TRUE(n->getLoopMode());
    EXPECT_FLOAT_EQ(0.0f, frameAt(n, 1000));
    n->setMesh(boost::intrusive_ptr<IAnimatedMesh>());
    EXPECT_FALSE(n->getMesh());
    EXPECT_EQ(0u, n->getMaterialCount());
    EXPECT_FALSE(n->addShadowVolumeSceneNode(0, 1, false, 1000));
    EXPECT_TRUE(n->getChildren().empty());
    m_smgr->drawAll();
    EXPECT_TRUE(m_driver->getDraws().empty());
    io::IAttributes* attributes = io::createAttributes();
    n->serializeAttributes(attributes);
    EXPECT_STREQ("", attributes->getString("Mesh").c_str());
    attributes->drop();
}

// Marks itself a shadow caster, as an asset's node would.
class CShadowCastingAnimatedNode : public CAnimatedMeshSceneNode {
public:
    using CAnimatedMeshSceneNode::CAnimatedMeshSceneNode;
    void castShadows() { setFlag(ESNF_SHADOW_CASTER, true); }
};

TEST_F(AnimatedMeshSceneNodeTest, DrawsTheFrameBuffersOfEachPass) {
    const MaterialPtr solid = material(false), blended = material(true);
    // The blended buffer comes first in the mesh, so the expected order, solid then blended, can
    // only come from the order of the passes.
    CShadowCastingAnimatedNode* n = new CShadowCastingAnimatedNode(animatedMesh(3, {blended, solid}), 1,
                                                                   core::vector3df(3, 0, 0), core::quaternion(0, 0, 0, 1),
                                                                   core::vector3df(1, 1, 1));
    m_smgr->getRootSceneNode()->addChild(n);
    // The root holds its own reference after addChild, so the one from new is given back and n
    // stays usable while it is in the tree.
    n->drop();
    n->castShadows();
    m_smgr->registerSceneNodes();
    EXPECT_EQ(1u, m_smgr->getRegisteredCount(ESNRP_SOLID));
    EXPECT_EQ(1u, m_smgr->getRegisteredCount(ESNRP_TRANSPARENT));
    EXPECT_EQ(1u, m_smgr->getRegisteredCount(ESNRP_SHADOW_RECEIVER));
    m_smgr->renderLists(m_driver.get());
    // The node is listed in three passes but only two draws are expected: the shadow receiver
    // entry adds none here.
    const std::vector<const video::CMaterial*> expected = {solid.get(), blended.get()};
    EXPECT_EQ(expected, drawnMaterials());
    ASSERT_FALSE(m_driver->worlds.empty());
    EXPECT_EQ(core::vector3df(3, 0, 0), m_driver->worlds.back().getTranslation());

    m_driver->worlds.clear();
    n->setRenderFromIdentity(true);
    // render is called directly, outside renderLists, so the pass it draws for has to be set by
    // hand.
    m_smgr->setSceneNodeRenderPass(ESNRP_SOLID);
    n->render(0);
    ASSERT_EQ(2u, m_driver->worlds.size());
    EXPECT_EQ(core::IdentityMatrix, m_driver->worlds.back()) << "the buffer is drawn from the identity";
}

TEST_F(AnimatedMeshSceneNodeTest, AttributesKeepTheStoredSpeedAndMissingOnesStopTheAnimation) {
    const boost::intrusive_ptr<SAnimatedMesh> walk = animatedMesh(8);
    // The attributes hold the mesh by its name in the cache, so it must be registered there both
    // for the name to be written and for the reader to find it.
    m_smgr->getMeshCache()->addMesh("walk.anim", walk);
    CAnimatedMeshSceneNode* n = m_smgr->addAnimatedMeshSceneNode(walk);
    io::IAttributes* attributes = io::createAttributes();
    n->serializeAttributes(attributes);
    EXPECT_STREQ("walk.anim", attributes->getString("Mesh").c_str());
    // Despite its name, the attribute holds the per-millisecond speed as stored. Reading takes it
    // back unscaled, so a conversion on one side alone would put the speed out by a factor of
    // 1000.
    EXPECT_FLOAT_EQ(0.025f, attributes->getFloat("FramesPerSecond"));

    // The reader begins with 20 frames, so an end frame of 7 can only come from the 8 frames of
    // the mesh it reads.
    CAnimatedMeshSceneNode* reader = node(20);
    reader->deserializeAttributes(attributes);
    EXPECT_EQ(walk, reader->getMesh());
    EXPECT_EQ(7, reader->getEndFrame()) << "the new mesh's whole range";
    EXPECT_FLOAT_EQ(0.025f, reader->getAnimationSpeed());
    EXPECT_TRUE(reader->getLoopMode());
    attributes->drop();

    io::IAttributes* bare = io::createAttributes();
    // Missing attributes do not keep the node's current values: looping becomes false and the
    // speed 0, which leaves the animation at its start frame.
    reader->deserializeAttributes(bare);
    EXPECT_FALSE(reader->getLoopMode());
    EXPECT_FLOAT_EQ(0.0f, reader->getAnimationSpeed());
    EXPECT_FLOAT_EQ(0.0f, frameAt(reader, 5000));
    bare->drop();
}

TEST_F(AnimatedMeshSceneNodeTest, ClonePlaysInStepOverTheSameMesh) {
    CAnimatedMeshSceneNode* n = node(20);
    n->setFrameLoop(2, 12);
    n->setAnimationSpeed(-30);
    ISceneNode* copy = n->clone();
    CAnimatedMeshSceneNode* clone = static_cast<CAnimatedMeshSceneNode*>(copy);
    EXPECT_EQ(n->getMesh(), clone->getMesh());
    // Ten frames at 30 per second take 333 whole milliseconds, so the times cover the start, the
    // middle, the first wrap and a later round. The clone must share the start time as well as
    // range and speed to agree at each.
    for (u32 elapsed : {0u, 120u, 333u, 1000u})
        EXPECT_FLOAT_EQ(frameAt(n, elapsed), frameAt(clone, elapsed)) << elapsed;
    // The caller owns the reference clone returned, so it is released once the comparisons are
    // done.
    copy->drop();
}

} // namespace
} // namespace scene
} // namespace quarn
