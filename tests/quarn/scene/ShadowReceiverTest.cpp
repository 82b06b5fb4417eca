// Shadow-receiver targets: the order of a target's calls, what each step
// draws (the registered receivers less those its camera culls, solid
// buffers only), the mirrored projection, and what the frame restores.
#include "quarn/scene/IShadowReceiverTarget.h"

#include "SceneNodeFixture.h"

#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CMeshSceneNode.h"

#include <string>

namespace quarn {
namespace scene {
namespace {

using test::MaterialPtr;

// Logs its calls, with the draws recorded so far at the start and end of
// each step.
class CLoggingTarget : public IShadowReceiverTarget {
public:
    // The driver is kept as a plain pointer and must outlive the target. It is the recording type
    // because begin and end of a step read its list of draws.
    CLoggingTarget(CCameraSceneNode* camera, s32 steps, video::SColor clearColor,
                   const test::CTransformRecordingDriver* driver)
        : m_steps(steps), m_driver(driver) {
        m_camera = camera;
        m_clearColor = clearColor;
    }

    s32 getStepCount() override {
        log += "count ";
        return m_steps;
    }
    void setStep(s32 index) override { log += "set" + std::to_string(index) + " "; }
    void begin(video::IVideoDriver*) override { log += "begin "; }
    // The size of the draw list at this point is the index of the first draw of the step, and
    // endStep stores the index after its last. The clear colour is read from the driver passed in,
    // which shows whether the target's colour was set before this call.
    void beginStep(video::IVideoDriver* driver) override {
        log += "beginStep ";
        drawsAtStepStart.push_back(m_driver->getDraws().size());
        clearColorsSeen.push_back(driver->getClearColor());
    }
    void endStep(video::IVideoDriver*) override {
        log += "endStep ";
        drawsAtStepEnd.push_back(m_driver->getDraws().size());
    }
    void setTexture(const boost::intrusive_ptr<video::ITexture>& texture) { m_texture = texture; }

    // Each call appends a word and a space, so one step reads "set0 beginStep endStep " and a
    // whole frame can be compared as one string.
    std::string log;
    std::vector<size_t> drawsAtStepStart;
    std::vector<size_t> drawsAtStepEnd;
    std::vector<video::SColor> clearColorsSeen;

private:
    s32 m_steps;
    const test::CTransformRecordingDriver* m_driver;
};

class ShadowReceiverTest : public test::SceneNodeTest {
protected:
    ShadowReceiverTest() : m_solid(material(false)), m_blended(material(true)) {
        // The main camera looks along +z from behind everything; the
        // target's from the origin, so a receiver at z = -50 is seen by the
        // first only.
        m_main = camera(core::vector3df(0, 0, -100));
        m_targetCamera = camera(core::vector3df(0, 0, 0));
        m_smgr->setActiveCamera(m_main);
    }
    CCameraSceneNode* camera(const core::vector3df& position) {
        CCameraSceneNode* c = new CCameraSceneNode(-1, position, position + core::vector3df(0, 0, 100), false);
        // The root keeps the camera alive after the drop, so the returned pointer is borrowed.
        m_smgr->getRootSceneNode()->addChild(c);
        c->drop();
        // Position and matrices are brought up to date by hand, as a test reads the projection
        // before the first frame has run.
        c->updateAbsolutePosition(false);
        c->recalculateMatrices();
        return c;
    }
    // A mixed receiver has the blended buffer first and the solid one second. The target steps
    // must draw just the solid one, while the ordinary passes draw both.
    CMeshSceneNode* receiver(const core::vector3df& position, bool mixed = false) {
        CMeshSceneNode* node = m_smgr->addMeshSceneNode(
            meshOf(mixed ? std::vector<MaterialPtr>{m_blended, m_solid} : std::vector<MaterialPtr>{m_solid}), 0, -1,
            position);
        node->setNodeHierarchyAsShadowCaster(true);
        return node;
    }
    // The reference from new is adopted, so a fresh target has a count of 1; the reference checks
    // in the last test start from that.
    boost::intrusive_ptr<CLoggingTarget> target(s32 steps, video::SColor clearColor = video::SColor(255, 10, 20, 30)) {
        return boost::intrusive_ptr<CLoggingTarget>(new CLoggingTarget(m_targetCamera, steps, clearColor, m_driver.get()),
                                                    false);
    }
    void frame() {
        m_smgr->update(0);
        m_smgr->drawAll();
    }

    MaterialPtr m_solid;
    MaterialPtr m_blended;
    CCameraSceneNode* m_main;
    CCameraSceneNode* m_targetCamera;
};

TEST_F(ShadowReceiverTest, EachStepDrawsTheSameReceiversThroughTheMirroredCamera) {
    // Four receivers in front of both cameras, the one at x = 0 with a blended buffer as well.
    for (f32 x : {-10.f, -5.f, 0.f, 5.f})
        receiver(core::vector3df(x, 0, 50), x == 0.f);
    receiver(core::vector3df(0, 0, -50));
    const boost::intrusive_ptr<CLoggingTarget> t = target(3);
    m_smgr->addShadowReceiverTarget(t);
    // A copy taken before the frame, because the steps change the projection that the target's
    // camera holds.
    const core::matrix4 projection = m_targetCamera->getProjectionMatrix();
    const video::SColor before(255, 1, 2, 3);
    m_driver->setClearColor(before);
    // Setup may have left records behind, and the totals below have to count this frame alone.
    m_driver->clearRecords();
    m_driver->projections.clear();

    frame();
    EXPECT_EQ("begin count set0 beginStep endStep set1 beginStep endStep set2 beginStep endStep ", t->log);
    ASSERT_EQ(3u, t->drawsAtStepEnd.size());
    for (size_t step = 0; step < 3; ++step) {
        EXPECT_EQ(4u, t->drawsAtStepEnd[step] - t->drawsAtStepStart[step])
            << "step " << step << ": four receivers in view, each with one solid buffer";
        EXPECT_EQ(video::SColor(255, 10, 20, 30), t->clearColorsSeen[step]);
        for (size_t d = t->drawsAtStepStart[step]; d < t->drawsAtStepEnd[step]; ++d)
            EXPECT_EQ(m_solid.get(), m_driver->getDraws()[d].material);
    }
    // Three steps of 4 draws make 12. The main camera then draws 5 solid buffers, including the
    // receiver at z = -50, and 1 blended buffer: 18 in total.
    EXPECT_EQ(4u * 3u + 5u + 1u, m_driver->getDraws().size()) << "then the ordinary solid and transparent passes";
    const std::vector<s32> clears = {3, 3, 3};
    EXPECT_EQ(clears, m_driver->getClears());

    // Each step mirrors the projection the camera holds, so it flips back
    // and forth; the main camera's own comes last, untouched.
    ASSERT_EQ(4u, m_driver->projections.size());
    // An odd number of steps would leave the camera mirrored, so the fourth entry is the main
    // camera's. It can be compared with the same matrix because both cameras come from the same
    // helper with the same settings.
    const f32 signs[] = {-1, 1, -1, 1};
    for (size_t i = 0; i < 4; ++i) {
        const core::matrix4& p = m_driver->projections[i];
        // These four elements scale the horizontal output, so flipping their sign mirrors the
        // picture left to right. Element 5, the vertical scale, has to stay as it was.
        for (u32 e : {0u, 4u, 8u, 12u})
            EXPECT_FLOAT_EQ(signs[i] * projection[e], p[e]) << "projection " << i << " element " << e;
        EXPECT_FLOAT_EQ(projection[5], p[5]);
    }

    // The frame must put back the active camera and the clear colour it replaced for the steps.
    EXPECT_EQ(m_main, m_smgr->getActiveCamera());
    EXPECT_EQ(before, m_driver->getClearColor());
    EXPECT_EQ(0u, m_smgr->getRegisteredCount(ESNRP_SHADOW_RECEIVER));
}

TEST_F(ShadowReceiverTest, NothingIsDrawnWithoutTargetsStepsOrReceivers) {
    CMeshSceneNode* only = receiver(core::vector3df(0, 0, 50));
    m_driver->clearRecords();
    frame();
    EXPECT_TRUE(m_driver->getClears().empty()) << "no target";
    EXPECT_EQ(1u, m_driver->getDraws().size());
    EXPECT_EQ(0u, m_smgr->getRegisteredCount(ESNRP_SHADOW_RECEIVER)) << "emptied with the other lists";

    // A step count of zero or below still gets begin and the count query, but no step and no
    // clear.
    const boost::intrusive_ptr<CLoggingTarget> none = target(0);
    const boost::intrusive_ptr<CLoggingTarget> negative = target(-2);
    m_smgr->addShadowReceiverTarget(none);
    m_smgr->addShadowReceiverTarget(negative);
    frame();
    EXPECT_EQ("begin count ", none->log);
    EXPECT_EQ("begin count ", negative->log);
    EXPECT_TRUE(m_driver->getClears().empty());

    // Without a receiver the target is not even asked for its step count, so its log stays empty.
    only->remove();
    const boost::intrusive_ptr<CLoggingTarget> idle = target(2);
    m_smgr->addShadowReceiverTarget(idle);
    frame();
    EXPECT_EQ("", idle->log) << "no receiver registered this frame";
}

TEST_F(ShadowReceiverTest, EveryTargetDrawsTheReceivers) {
    receiver(core::vector3df(0, 0, 50));
    const boost::intrusive_ptr<CLoggingTarget> first = target(1), second = target(2);
    m_smgr->addShadowReceiverTarget(first);
    m_smgr->addShadowReceiverTarget(second);
    frame();
    ASSERT_EQ(1u, first->drawsAtStepEnd.size());
    ASSERT_EQ(2u, second->drawsAtStepEnd.size());
    // Draws are measured per step. For the second target the last step is checked, so receivers
    // must still be listed after the first target and an earlier step have used them.
    EXPECT_EQ(1u, first->drawsAtStepEnd[0] - first->drawsAtStepStart[0]);
    EXPECT_EQ(1u, second->drawsAtStepEnd[1] - second->drawsAtStepStart[1]);
}

TEST_F(ShadowReceiverTest, TargetsAreKeptOnceAndRemovedByIdentityOrTexture) {
    const boost::intrusive_ptr<CLoggingTarget> a = target(1), b = target(1), c = target(1);
    m_smgr->addShadowReceiverTarget(a);
    m_smgr->addShadowReceiverTarget(a);
    EXPECT_EQ(1u, m_smgr->getShadowReceiverTargetCount());
    // One reference is held by the test and one by the manager; adding the same target again
    // changes neither the list nor the count.
    EXPECT_EQ(2, a->getReferenceCount());
    m_smgr->addShadowReceiverTarget(b);
    m_smgr->addShadowReceiverTarget(c);

    // a and b share a texture (none): only the first goes.
    c->setTexture(boost::intrusive_ptr<video::ITexture>());
    // Removing by texture takes out one match, not every target with that texture: the count goes
    // from 3 to 2 and a is back to the test's own reference.
    m_smgr->removeShadowReceiverTarget(boost::intrusive_ptr<video::ITexture>());
    EXPECT_EQ(2u, m_smgr->getShadowReceiverTargetCount());
    EXPECT_EQ(1, a->getReferenceCount());
    m_smgr->removeShadowReceiverTarget(a);
    EXPECT_EQ(2u, m_smgr->getShadowReceiverTargetCount()) << "absent: nothing";
    m_smgr->removeShadowReceiverTarget(c);
    EXPECT_EQ(1u, m_smgr->getShadowReceiverTargetCount());
    EXPECT_EQ(2, b->getReferenceCount());

    // Clearing the manager also empties the target list and releases its reference to b.
    m_smgr->clear();
    EXPECT_EQ(0u, m_smgr->getShadowReceiverTargetCount());
    EXPECT_EQ(1, b->getReferenceCount());
}

} // namespace
} // namespace scene
} // namespace quarn
