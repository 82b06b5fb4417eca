// The light node: its box and culling from the light, its place in the
// frame (registered, culled, handed to the driver), its matrix link, its
// attributes and its clone.
#include "quarn/scene/CLightSceneNode.h"

#include "SceneNodeFixture.h"

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CCameraSceneNode.h"

#include <limits>

namespace quarn {
namespace scene {
namespace {

// The expected box is a cube centred on the origin, reaching half in each direction; what names
// the case in a failure message.
void expectBox(f32 half, const core::aabbox3df& box, const char* what) {
    EXPECT_EQ(core::vector3df(-half, -half, -half), box.MinEdge) << what;
    EXPECT_EQ(core::vector3df(half, half, half), box.MaxEdge) << what;
}

class LightSceneNodeTest : public test::SceneNodeTest {
protected:
    // Adds an active camera at the origin looking along +Z. The root keeps it alive after the
    // drop, so the returned pointer is borrowed and must not be dropped by the caller.
    CCameraSceneNode* addCamera() {
        CCameraSceneNode* camera = new CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), false);
        m_smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        m_smgr->setActiveCamera(camera);
        return camera;
    }
};

TEST_F(LightSceneNodeTest, BoundsAndCullingFollowTheLight) {
    CLightSceneNode* finite = m_smgr->addLightSceneNode(0, core::vector3df(0, 0, 0), video::SColorf(1, 0, 0.5f, 1), 10);
    EXPECT_EQ(ESNT_LIGHT, finite->getType());
    // The expected half size is the squared radius over two: 10 gives 100 / 2 = 50, and further
    // down 2 gives 2 and 7 gives 24.5.
    expectBox(50, finite->getBoundingBox(), "radius 10");
    EXPECT_EQ(ECT_BOX, finite->getAutomaticCulling());
    // Each expected channel is 0.3 + 0.7 times the light's colour: 1 stays 1, 0 becomes 0.3 and
    // 0.5 becomes 0.65.
    const video::SColorf specular = finite->getLight()->getSpecularColor();
    EXPECT_FLOAT_EQ(1.0f, specular.r);
    EXPECT_FLOAT_EQ(0.3f, specular.g);
    EXPECT_FLOAT_EQ(0.65f, specular.b);
    EXPECT_FLOAT_EQ(1.0f, specular.a);

    CLightSceneNode* unbounded = new CLightSceneNode();
    EXPECT_EQ(-1, unbounded->getID());
    EXPECT_EQ(std::numeric_limits<f32>::max(), unbounded->getLight()->getRadius());
    // Squaring the largest f32 would overflow, so no box is derived from this radius: it stays at
    // 1 each way and culling is off.
    expectBox(1, unbounded->getBoundingBox(), "default radius keeps the box");
    EXPECT_EQ(ECT_NONE, unbounded->getAutomaticCulling());
    unbounded->drop();

    // A new radius alone is seen only with the next type change.
    finite->getLight()->setRadius(2);
    expectBox(50, finite->getBoundingBox(), "radius changed, type not");
    // Setting the type is what makes the node take up the radius of 2 set above.
    finite->getLight()->setType(video::ELT_SPOT);
    expectBox(2, finite->getBoundingBox(), "spot of radius 2");
    finite->getLight()->setType(video::ELT_DIRECTIONAL);
    expectBox(0, finite->getBoundingBox(), "directional");
    EXPECT_EQ(ECT_NONE, finite->getAutomaticCulling());
}

TEST_F(LightSceneNodeTest, FrameHandsVisibleLightsToTheDriverAtTheNodePosition) {
    addCamera();
    // Radius 5 gives a half size of 12.5, so this box spans 37.5 to 62.5 in Z, ahead of the
    // camera. The next light spans -512.5 to -487.5, behind it.
    CLightSceneNode* visible = m_smgr->addLightSceneNode(0, core::vector3df(0, 0, 50), video::SColorf(1, 1, 1), 5);
    m_smgr->addLightSceneNode(0, core::vector3df(0, 0, -500), video::SColorf(1, 1, 1), 5);
    m_smgr->update(0);
    m_smgr->drawAll();
    ASSERT_EQ(1u, m_driver->getDynamicLightCount()) << "the light behind the camera is culled";
    const boost::intrusive_ptr<video::CLight> light = m_driver->getDynamicLight(0);
    EXPECT_EQ(visible->getLight(), light);
    ASSERT_TRUE(light->getAbsoluteTransformation());
    EXPECT_EQ(core::vector3df(0, 0, 50), light->getAbsoluteTransformation()->getTranslation());

    // The light follows the node's matrix without being told.
    visible->setPosition(core::vector3df(1, 2, 3));
    // Refreshes the node's matrix after the move; the light is read again below with no call made
    // on it.
    visible->updateAbsolutePosition(false);
    EXPECT_EQ(core::vector3df(1, 2, 3), light->getAbsoluteTransformation()->getTranslation());
}

TEST_F(LightSceneNodeTest, RenderAddsNothingOnceEverySlotIsTaken) {
    const u16 slots = m_driver->getDynamicLightParameterCount();
    ASSERT_GT(slots, 0);
    // Starts the count from zero, so that only the lights rendered below take slots.
    m_driver->deleteAllDynamicLights();
    // Runs to slots inclusive, one light more than fits; the last must be ignored.
    for (u16 i = 0; i <= slots; ++i)
        m_smgr->addLightSceneNode()->render(0);
    EXPECT_EQ(slots, m_driver->getDynamicLightCount());
}

TEST_F(LightSceneNodeTest, LightStillHeldKeepsTheLastPositionOfItsNode) {
    CLightSceneNode* node = m_smgr->addLightSceneNode(0, core::vector3df(4, 5, 6));
    node->updateAbsolutePosition(false);
    // This counted pointer keeps the light alive past remove(); the node itself is not touched
    // after that.
    const boost::intrusive_ptr<video::CLight> light = node->getLight();
    node->remove();
    ASSERT_TRUE(light->getAbsoluteTransformation());
    // The light must now own its matrix, because the one it shared belonged to the removed node.
    EXPECT_FALSE(light->isTransformationExternal());
    EXPECT_EQ(core::vector3df(4, 5, 6), light->getAbsoluteTransformation()->getTranslation());
}

TEST_F(LightSceneNodeTest, AttributesCarryTheLightInItsGroupAndCloneCopiesIt) {
    CLightSceneNode* node = m_smgr->addLightSceneNode(0, core::vector3df(1, 0, 0), video::SColorf(0, 1, 0), 7);
    io::IAttributes* attributes = io::createAttributes();
    node->serializeAttributes(attributes);
    EXPECT_FALSE(attributes->existsAttribute("Radius")) << "not at the top level";
    // Enters the light's group, where its radius is stored; the pop below returns to the top
    // level, where the reader has to start.
    attributes->push("Light");
    EXPECT_FLOAT_EQ(7.0f, attributes->getFloat("Radius"));
    // Differs from the node's own 7, so the reader can only get 3 from the attributes.
    attributes->setAttribute("Radius", 3.0f);
    attributes->pop();

    CLightSceneNode* reader = m_smgr->addLightSceneNode();
    reader->deserializeAttributes(attributes);
    EXPECT_FLOAT_EQ(3.0f, reader->getLight()->getRadius());
    EXPECT_EQ(core::vector3df(1, 0, 0), reader->getPosition());
    attributes->drop();

    ISceneNode* copy = node->clone();
    CLightSceneNode* clone = static_cast<CLightSceneNode*>(copy);
    // The clone needs a light of its own, or moving it would also move the original's light.
    EXPECT_NE(node->getLight(), clone->getLight());
    EXPECT_FLOAT_EQ(7.0f, clone->getLight()->getRadius());
    expectBox(24.5f, clone->getBoundingBox(), "copied box");
    clone->setPosition(core::vector3df(9, 9, 9));
    clone->updateAbsolutePosition(false);
    // Shows that the cloned light is linked to the clone's matrix and not to the source node at
    // (1, 0, 0).
    EXPECT_EQ(core::vector3df(9, 9, 9), clone->getLight()->getAbsoluteTransformation()->getTranslation());
    copy->drop();
}

} // namespace
} // namespace scene
} // namespace quarn
