// The texture animator on a node whose material has a texture parameter:
// which frame shows at which time, once and looping, and its numbered
// texture keys.
#include "quarn/scene/CSceneNodeAnimatorTexture.h"

#include "SceneNodeFixture.h"

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/attributes/SAttributeReadWriteOptions.h"
#include "quarn/scene/CMeshSceneNode.h"
#include "quarn/video/image/STextureDesc.h"
#include "quarn/video/shader/IShaderManager.h"
#include "support/MaterialFixtures.h"

#include <string>

namespace quarn {
namespace scene {
namespace {

typedef CSceneNodeAnimatorTexture::TexturePtr TexturePtr;

// The node's mesh uses m_material itself, so whatever an animator writes to the node can be read
// back from that material. Tests pass a time to frameAt() and get back the index of the fixture
// texture on show.
class TextureAnimatorTest : public test::SceneNodeTest {
protected:
    TextureAnimatorTest() {
        // A colour before the texture, so that the texture's id is not 0.
        video::IShaderManager* shaders = m_driver->getShaderManager();
        boost::intrusive_ptr<video::IShader> shader(new kvtest::CFixedShader(
            shaders->getNextId(), "flipbook",
            {{"uTint", video::ESPT_DIFFUSE_COLOR, video::ESPVT_COLORF, 1},
             {"uTexture0", video::ESPT_TEXTURE, video::ESPVT_SAMPLER2D, 1}}));
        // The shader is registered under its name before the renderer that is built from it.
        shaders->insert("flipbook", shader);
        video::CMaterialRendererManager& renderers = *m_driver->getMaterialRendererManager();
        const u16 id = kvtest::makeRendererThroughProtocol(
            renderers, "flipbook", {}, {{"Main", {{shader, video::detail::renderpass::SRenderState(), {}}}}});
        m_material = video::CMaterial::allocate(renderers.get(id));
        // The id is looked up by parameter type and index, as the place of the texture among the
        // shader's parameters is not fixed.
        m_textureId = m_material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
        m_node = boost::intrusive_ptr<CMeshSceneNode>(
            new CMeshSceneNode(meshOf({m_material}), -1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                               core::vector3df(1, 1, 1)),
            false);
        // Three distinct textures, so that a frame can be told by its pointer alone.
        for (int i = 0; i < 3; ++i) {
            video::STextureDesc desc;
            desc.width = desc.height = 4;
            m_frames.push_back(m_driver->createTexture(("frame" + std::to_string(i)).c_str(), desc));
        }
    }

    TexturePtr shown() const {
        TexturePtr texture;
        m_material->getParameter(m_textureId, 0, texture);
        return texture;
    }
    // The frame index on show, -1 for none of the fixture's.
    int frameAt(ISceneNodeAnimator& animator, u32 time) {
        // Animating and reading belong together: several animators may write to the same material,
        // and the last one to run decides what it shows.
        animator.animateNode(m_node.get(), time);
        for (size_t i = 0; i < m_frames.size(); ++i) {
            if (shown() == m_frames[i])
                return (int)i;
        }
        return -1;
    }

    test::MaterialPtr m_material;
    u16 m_textureId = 0;
    boost::intrusive_ptr<CMeshSceneNode> m_node;
    std::vector<TexturePtr> m_frames;
};

TEST_F(TextureAnimatorTest, ShowsEachFrameForItsTime) {
    // The checks below read the material through this id, so the test stops here if the lookup
    // found no texture parameter.
    ASSERT_NE(m_textureId, 0xFFFF);
    boost::intrusive_ptr<CSceneNodeAnimatorTexture> once(new CSceneNodeAnimatorTexture(m_frames, 250, false, 1000),
                                                         false);
    boost::intrusive_ptr<CSceneNodeAnimatorTexture> loop(new CSceneNodeAnimatorTexture(m_frames, 250, true, 1000),
                                                         false);
    struct SCase {
        u32 time;
        int once, loop;
    };
    // The frame is (time - 1000) / 250, rounded down, and three frames last 750 ms. The loop takes
    // the remainder first: 10249 is 9249 ms in, which leaves 249 and frame 0, while 10250 leaves
    // 250 and frame 1. The other animator keeps frame 2 from 1750 on.
    const SCase cases[] = {
        {1000, 0, 0}, {1249, 0, 0}, {1250, 1, 1}, {1500, 2, 2}, {1749, 2, 2},
        {1750, 2, 0}, // past the end: the last frame stays, or the loop starts again
        {2000, 2, 1}, {10000, 2, 0}, {10249, 2, 0}, {10250, 2, 1},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(frameAt(*once, c.time), c.once) << c.time;
        EXPECT_EQ(frameAt(*loop, c.time), c.loop) << c.time;
    }
}

// A file can give no time per frame: the first frame stays instead of a
// division by zero.
TEST_F(TextureAnimatorTest, NoTimePerFrameShowsTheFirstFrame) {
    boost::intrusive_ptr<CSceneNodeAnimatorTexture> stuck(new CSceneNodeAnimatorTexture(m_frames, 0, true, 0), false);
    EXPECT_EQ(frameAt(*stuck, 0), 0);
    EXPECT_EQ(frameAt(*stuck, 5000), 0);
}

TEST_F(TextureAnimatorTest, EmptyListLeavesTheMaterial) {
    // A known texture is put in first, so that a material left alone (1) differs from one that was
    // cleared (-1).
    m_material->setParameter(m_textureId, 0, m_frames[1]);
    boost::intrusive_ptr<CSceneNodeAnimatorTexture> none(new CSceneNodeAnimatorTexture({}, 250, true, 0), false);
    EXPECT_EQ(frameAt(*none, 500), 1);
    // The source is a temporary that is gone at the end of this statement, so the clone has to
    // hold the textures by itself.
    boost::intrusive_ptr<CSceneNodeAnimatorTexture> clone(
        static_cast<CSceneNodeAnimatorTexture*>(
            boost::intrusive_ptr<CSceneNodeAnimatorTexture>(new CSceneNodeAnimatorTexture(m_frames, 100, false, 0),
                                                            false)
                ->createClone()),
        false);
    // The start time is 0 here, so 150 / 100 gives frame 1.
    EXPECT_EQ(frameAt(*clone, 150), 1) << "the clone has the frames and their time";
    // Frame 0 is counted because the material now holds frame 1, whose count would be one higher.
    EXPECT_EQ(m_frames[0]->getReferenceCount(), 2) << "the fixture's and the clone's";
}

TEST_F(TextureAnimatorTest, TextureKeysReplaceTheList) {
    boost::intrusive_ptr<CSceneNodeAnimatorTexture> animator(new CSceneNodeAnimatorTexture(m_frames, 250, false, 1000),
                                                             false);
    boost::intrusive_ptr<io::IAttributes> saved(io::createAttributes(), false);
    io::SAttributeReadWriteOptions valuesOnly;
    valuesOnly.Flags = io::SAttributeReadWriteOptions::EF_VALUES_ONLY;
    animator->serializeAttributes(saved.get(), &valuesOnly);
    EXPECT_EQ(saved->getInt("TimePerFrame"), 250);
    EXPECT_FALSE(saved->getBool("Loop"));
    // The number is appended as a character code, not as a digit: the keys are "Texture\x01" to
    // "Texture\x03".
    for (u32 k = 1; k <= 3; ++k)
        EXPECT_EQ(saved->getTexture((std::string("Texture") + (char)k).c_str()), m_frames[k - 1]);
    // The existence check comes first, since a missing key and an empty slot could both read as no
    // texture.
    ASSERT_TRUE(saved->existsAttribute("Texture\x04")) << "an empty slot with the values-only option";
    EXPECT_FALSE(saved->getTexture("Texture\x04"));

    // Two keys, the first without a texture: one frame read, the end time
    // recomputed for it.
    boost::intrusive_ptr<io::IAttributes> two(io::createAttributes(), false);
    two->addInt("TimePerFrame", 100, false);
    two->addBool("Loop", false, false);
    // The empty first key adds no frame, so the list read from these keys is frame 2 followed by
    // frame 1.
    two->addTexture("Texture\x01", TexturePtr(), false);
    two->addTexture("Texture\x02", m_frames[2], false);
    two->addTexture("Texture\x03", m_frames[1], false);
    animator->deserializeAttributes(two.get());
    ASSERT_EQ(animator->getTextures().size(), 2u);
    EXPECT_EQ(animator->getTextures()[0], m_frames[2]);
    // The start time of 1000 is kept: (1150 - 1000) / 100 is place 1 in the new list, which
    // happens to hold the fixture's frame 1 as well.
    EXPECT_EQ(frameAt(*animator, 1150), 1) << "second frame";
    // Two frames of 100 ms end at 1200. With the old end of 1750 kept, 210 / 100 would ask for a
    // third frame that the list no longer has.
    EXPECT_EQ(frameAt(*animator, 1210), 1) << "past the two frames' end: the last one, not the first again";

    // Four keys are read here, the last of them empty, and the two frames from before are replaced
    // rather than added to.
    animator->deserializeAttributes(saved.get());
    EXPECT_EQ(animator->getTextures().size(), 3u) << "the empty slot adds nothing";
}

} // namespace
} // namespace scene
} // namespace quarn
