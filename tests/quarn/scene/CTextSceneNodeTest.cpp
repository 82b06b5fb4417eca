// The text node: the line it hands its font at the projected pixel, its
// pass after the solid geometry, and the forms that draw nothing.
#include "quarn/scene/CTextSceneNode.h"

#include "CTestFont.h"
#include "SceneNodeFixture.h"

#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/CMeshSceneNode.h"

namespace quarn {
namespace scene {
namespace {

// Runs text nodes through the fixture's scene manager and checks what reaches a recording font. A
// test places the camera, adds its nodes and calls frame(), which updates the scene, empties the
// records of font and driver and then draws, so the asserts see the output of a single frame. The
// font belongs to the fixture and outlives the nodes, which lets a test follow its reference count
// as well as the lines it was handed.
typedef core::vector3df V;

const video::SColor Ink(200, 100, 50, 255);

class TextSceneNodeTest : public test::SceneNodeTest {
protected:
    // Adopts the reference the new font starts with, so the count is 1 until a node takes its own.
    TextSceneNodeTest() : m_font(new test::CTestFont(), false) {}

    // Along +Z from the origin, a quarter-turn field of view over the
    // 1024 x 600 window: (0, 5, 10) lands on pixel (512, 150).
    void addCamera() {
        CCameraSceneNode* camera = new CCameraSceneNode(-1, V(0, 0, 0), V(0, 0, 1), false);
        m_smgr->getRootSceneNode()->addChild(camera);
        // The root holds the camera from addChild on, so the creator's reference is given up here
        // and the raw pointer stays usable below.
        camera->drop();
        camera->setFOV(1.5707964f);
        camera->setAspectRatio(1024.0f / 600.0f);
        m_smgr->setActiveCamera(camera);
    }
    void frame() {
        m_smgr->update(0);
        m_font->lines.clear();
        m_driver->clearRecords();
        m_smgr->drawAll();
    }

    boost::intrusive_ptr<test::CTestFont> m_font;
};

TEST_F(TextSceneNodeTest, TheFontDrawsTheTextCentredOnTheProjectedAbsolutePosition) {
    addCamera();
    CEmptySceneNode* parent = new CEmptySceneNode(-1);
    // Parent (0, 0, 4) plus node (0, 5, 6) gives (0, 5, 10). At depth 10 the view reaches 10 units
    // up, so 5 is half of the upper 300 rows: 300 - 150 = 150.
    parent->setPosition(V(0, 0, 4));
    m_smgr->getRootSceneNode()->addChild(parent);
    parent->drop();
    CTextSceneNode* node = m_smgr->addTextSceneNode(m_font.get(), L"label", Ink, parent, V(0, 5, 6));
    EXPECT_EQ(ESNT_TEXT, node->getType());
    EXPECT_EQ(0, node->getAutomaticCulling());
    EXPECT_EQ(core::aabbox3df(-1, -1, -1, 1, 1, 1), node->getBoundingBox());
    EXPECT_EQ(2, m_font->getReferenceCount()) << "the node holds the font";

    frame();
    ASSERT_EQ(1u, m_font->lines.size());
    const test::CTestFont::SLine& line = m_font->lines[0];
    EXPECT_EQ(L"label", line.text);
    // The rectangle is one pixel in size whatever the text; spreading the text around it is left
    // to the font through the two centring flags.
    EXPECT_EQ(core::rect<s32>(512, 150, 513, 151), line.position);
    EXPECT_EQ(Ink, line.color);
    EXPECT_TRUE(line.centerHorizontally);
    EXPECT_TRUE(line.centerVertically);
    EXPECT_FALSE(line.clipped);

    // A longer text and another colour: still centred on the same pixel.
    node->setText(L"a much longer label");
    node->setTextColor(video::SColor(1, 2, 3, 4));
    frame();
    ASSERT_EQ(1u, m_font->lines.size());
    EXPECT_EQ(L"a much longer label", m_font->lines[0].text);
    EXPECT_EQ(core::rect<s32>(512, 150, 513, 151), m_font->lines[0].position);
    EXPECT_EQ(video::SColor(1, 2, 3, 4), m_font->lines[0].color);

    node->remove();
    EXPECT_EQ(1, m_font->getReferenceCount()) << "the font is released with the node";
}

TEST_F(TextSceneNodeTest, ItIsDrawnInTheTransparentPassAfterTheSolidGeometry) {
    addCamera();
    m_smgr->addMeshSceneNode(meshOf({material(false)}), 0, -1, V(0, 0, 20));
    m_smgr->addTextSceneNode(m_font.get(), L"over", Ink, 0, V(0, 0, 10));
    std::vector<size_t> drawsBefore;
    // Captures a local by reference, so the font must not draw again once this test body has
    // ended.
    m_font->onDraw = [&] { drawsBefore.push_back(m_driver->getDraws().size()); };
    frame();
    ASSERT_EQ(1u, drawsBefore.size());
    EXPECT_EQ(1u, drawsBefore[0]) << "the mesh was drawn before the text";

    m_smgr->registerSceneNodes();
    EXPECT_EQ(1u, m_smgr->getRegisteredCount(ESNRP_TRANSPARENT));
    EXPECT_EQ(1u, m_smgr->getRegisteredCount(ESNRP_SOLID)) << "the mesh only";
}

TEST_F(TextSceneNodeTest, WithoutAFontOrACollisionManagerNothingIsDrawn) {
    addCamera();
    // As the factory makes it: no font.
    CTextSceneNode* fontless = m_smgr->addTextSceneNode(0, L"example", video::SColor(255, 255, 255, 100));
    fontless->setText(L"still nothing");
    fontless->setTextColor(Ink);
    // The third argument, the collision manager, is null while font and text are given, so that
    // gap alone has to keep this node from drawing.
    CTextSceneNode* unplaced = new CTextSceneNode(-1, m_font.get(), 0, V(0, 0, 10), L"lost", Ink);
    m_smgr->getRootSceneNode()->addChild(unplaced);
    unplaced->drop();
    frame();
    EXPECT_TRUE(m_font->lines.empty());
    EXPECT_TRUE(m_driver->getDraws().empty());
}

} // namespace
} // namespace scene
} // namespace quarn
