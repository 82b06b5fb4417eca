// The billboard text node: one glyph material per font texture, the font
// kinds and missing renderer it refuses (logged), its billboard operations,
// and that a frame never draws it.
#include "quarn/scene/CBillboardTextSceneNode.h"

#include "CTestFont.h"
#include "SceneNodeFixture.h"
#include "TexturedEffects.h"

#include "support/CCaptureLogger.h"

#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/video/image/STextureDesc.h"

#include <string>

namespace quarn {
namespace scene {
namespace cbillboard_text_scene_node_test {
namespace {

typedef core::vector3df V;
typedef boost::intrusive_ptr<video::ITexture> TexturePtr;

const video::SColor Top(10, 20, 30, 40);
const video::SColor Bottom(50, 60, 70, 80);

class BillboardTextSceneNodeTest : public test::SceneNodeTest {
protected:
    // The effects are only prepared here. A test that needs the glyph renderer installs them
    // itself, so others can run without one. Three textures let a test tell one material per
    // texture from one material per font.
    BillboardTextSceneNodeTest() {
        m_effects.types = {video::EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING};
        for (u32 i = 0; i < 3; ++i) {
            video::STextureDesc desc;
            desc.width = desc.height = 16;
            m_textures.push_back(m_driver->createTexture(("glyphs" + std::to_string(i)).c_str(), desc));
        }
    }
    // The node is added under the root, which holds it, so the returned pointer is borrowed. The
    // font may be null.
    CBillboardTextSceneNode* add(test::CTestFont* font, const core::dimension2df& size = core::dimension2df(2, 3)) {
        return m_smgr->addBillboardTextSceneNode(font, L"ignored", 0, size, V(1, 2, 3), 7, Top, Bottom);
    }
    // How many log lines contain text.
    static u32 linesWith(const CCaptureLogger& log, const char* text) {
        u32 count = 0;
        for (const CCaptureLogger::SEntry& entry : log.entries())
            count += entry.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    test::STexturedEffects m_effects;
    std::vector<TexturePtr> m_textures;
};

TEST_F(BillboardTextSceneNodeTest, ABitmapFontGivesOneGlyphMaterialPerTexture) {
    // Installed before the node is made, because the node builds its glyph materials on creation
    // and would find no renderer otherwise.
    m_effects.install(*m_driver);
    boost::intrusive_ptr<test::CTestFont> font(new test::CTestFont(0, m_textures), false);
    CBillboardTextSceneNode* node = add(font.get());
    EXPECT_EQ(ESNT_TEXT, node->getType());
    EXPECT_EQ(1, node->getAutomaticCulling());
    EXPECT_EQ(font.get(), node->getFont());
    ASSERT_EQ(3u, node->getMaterialCount());
    // Three materials have indices 0 to 2, so 3 is the first one past the end and gives null
    // rather than a failure.
    EXPECT_FALSE(node->getMaterial(3));
    for (u32 i = 0; i < 3; ++i) {
        const boost::intrusive_ptr<video::CMaterial> material = node->getMaterial(i);
        ASSERT_TRUE(material) << i;
        TexturePtr held;
        // The texture is asked for through the parameter ID of the material's own renderer, and
        // held receives it. Material i must carry texture i, since glyphs find their material by
        // that order.
        EXPECT_TRUE(material->getParameter(material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0), 0,
                                           held));
        EXPECT_EQ(m_textures[i], held) << i;
        // Each material has a mesh buffer of the same index. It is a triangle list that starts
        // without indices, as no text has been laid out in it.
        const boost::intrusive_ptr<CMeshBuffer> buffer = node->getMesh()->getMeshBuffer(i);
        EXPECT_EQ(video::EPT_TRIANGLES, buffer->getPrimitiveStream().getPrimitiveType());
        EXPECT_EQ(0u, buffer->getPrimitiveStream().getIndexCount());
    }
}

TEST_F(BillboardTextSceneNodeTest, RefusedFontsAndAMissingRendererLeaveNoFontOrMaterials) {
    struct SCase {
        const char* what;
        s32 kind;
        bool effects;
        const char* logged;
    };
    const SCase cases[] = {
        {"a vector font", 1, true, "Sorry, CBillboardTextSceneNode does not support this font type"},
        {"no built-in renderer", 0, false, "Unlit Textured Blend Texture Alpha No Culling"},
    };
    for (const SCase& c : cases) {
        // Both cases share one driver, so the builder installed by the first is taken out again.
        // The second could otherwise find the renderer it is meant to miss.
        m_driver->getMaterialRendererManager()->setEffectBuilder(0, 0);
        if (c.effects)
            m_effects.install(*m_driver);
        CCaptureLogger log;
        boost::intrusive_ptr<test::CTestFont> font(new test::CTestFont(c.kind, m_textures), false);
        CBillboardTextSceneNode* node = add(font.get());
        // The font has three textures, yet the message must appear once per node and not once per
        // texture.
        EXPECT_EQ(1u, linesWith(log, c.logged)) << c.what;
        EXPECT_EQ(0u, node->getMaterialCount()) << c.what;
        EXPECT_FALSE(node->getMaterial(0)) << c.what;
        EXPECT_FALSE(node->getFont()) << c.what;
        // Only the test's own reference is left, so a refused font is not kept alive by the node.
        EXPECT_EQ(1, font->getReferenceCount()) << c.what;
        // Any non-null value gets past a check for null data. No object lies at this address, so
        // render may compare the pointer but must not read through it.
        node->render(reinterpret_cast<void*>(1));
        EXPECT_TRUE(m_driver->getDraws().empty()) << c.what;
        // Takes the node out of the scene, so the next case starts without it.
        node->remove();
    }
}

TEST_F(BillboardTextSceneNodeTest, SizeLosesZeroSidesWhileTextAndCornerColoursStayAsBuilt) {
    CBillboardTextSceneNode* node = add(0, core::dimension2df(0, 4));
    EXPECT_EQ(core::dimension2df(1, 4), node->getSize());
    node->setSize(core::dimension2df(5, 0));
    EXPECT_EQ(core::dimension2df(5, 1), node->getSize());
    // Unlike the plain billboard's, this box does not follow the size: it is still 1 in each
    // direction at 5 by 1.
    EXPECT_EQ(core::aabbox3df(-1, -1, -1, 1, 1, 1), node->getBoundingBox());

    // Both overloads leave the corner colours of the constructor in place. Only the separate text
    // colour can be changed.
    node->setColor(video::SColor(0xFFFFFFFFu));
    node->setColor(video::SColor(1, 1, 1, 1), video::SColor(2, 2, 2, 2));
    video::SColor top, bottom;
    node->getColor(top, bottom);
    EXPECT_EQ(Top, top);
    EXPECT_EQ(Bottom, bottom);
    node->setTextColor(video::SColor(9, 9, 9, 9));
    EXPECT_EQ(video::SColor(9, 9, 9, 9), node->getTextColor());
}

TEST_F(BillboardTextSceneNodeTest, AFrameRegistersAndDrawsNothing) {
    m_effects.install(*m_driver);
    boost::intrusive_ptr<test::CTestFont> font(new test::CTestFont(0, m_textures), false);
    add(font.get());
    // The camera looks straight at the node's position, so being out of view cannot explain the
    // empty passes.
    CCameraSceneNode* camera = new CCameraSceneNode(-1, V(0, 0, -10), V(1, 2, 3), false);
    m_smgr->getRootSceneNode()->addChild(camera);
    camera->drop();
    m_smgr->setActiveCamera(camera);
    m_smgr->update(0);
    // Registration is run by itself here so that the counts can be read before drawAll goes
    // through the passes.
    m_smgr->registerSceneNodes();
    for (E_SCENE_NODE_RENDER_PASS pass : {ESNRP_SKY_BOX, ESNRP_SOLID, ESNRP_TRANSPARENT, ESNRP_RENDER_DATA_SORTED})
        EXPECT_EQ(0u, m_smgr->getRegisteredCount(pass)) << pass;
    m_driver->clearRecords();
    m_smgr->drawAll();
    EXPECT_TRUE(m_driver->getDraws().empty());
    // Text could also go out through the font instead of a draw of the node's own, so the font is
    // checked too.
    EXPECT_TRUE(font->lines.empty());
}

} // namespace
} // namespace cbillboard_text_scene_node_test
} // namespace scene
} // namespace quarn
