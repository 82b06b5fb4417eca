// The laser beam and the bullet trail: the frame sheet and its animation
// clock, the beam's box and its camera-facing corners (through the null
// driver), the fixed streak coordinates, and the parent link.
#include "Quarn/SceneNodes/CBulletSceneNode.h"
#include "Quarn/SceneNodes/CLaserSceneNode.h"

#include "support/MaterialFixtures.h"
#include "support/TempDataDir.h"
#include "writers/SampleModels.h"
#include "support/RendererMaker.h"
#include "support/video/SDriverHolder.h"

#include "quarn/core/Randomizer.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IShaderManager.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quarn;
using core::vector3df;

namespace beam_nodes_test {

// Answers for one effect name, that of EMT_UNLIT_TEXTURED_BLEND, and returns InvalidId for any
// other. For that name it registers a shader with a single texture uniform and builds a renderer
// with one technique, "Main", of one pass in the default render state.
u16 buildTexturedBlend(void*, video::IVideoDriver* driver, const char* effectName) {
    using namespace video;
    // The null pointer carries no value. Its type picks the overload, and the result is a name
    // table indexed by the enum.
    const char* const* names = getStringsInternal((const E_MATERIAL_TYPE*)0);
    if (std::strcmp(effectName, names[EMT_UNLIT_TEXTURED_BLEND]) != 0)
        return CMaterialRendererManager::InvalidId;
    IShaderManager* shaders = driver->getShaderManager();
    boost::intrusive_ptr<IShader> shader(new kvtest::CFixedShader(
        shaders->getNextId(), effectName, {{"uTexture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}}));
    shaders->insert(effectName, shader);
    return kvtest::makeRendererThroughProtocol(*driver->getMaterialRendererManager(), effectName, {},
                                               {{"Main", {{shader, detail::renderpass::SRenderState(), {}}}}});
}

class BeamNodes : public ::testing::Test {
protected:
    // The false makes the smart pointer take over the reference that new gave the scene manager
    // instead of adding one. The builder is set here, before a test makes its first node, because
    // a node already has its material right after construction.
    BeamNodes()
        : m_fileSystem(new io::CFileSystem()), m_smgr(new scene::CSceneManager(m_driver.get(), m_fileSystem.get()), false) {
        m_driver->getMaterialRendererManager()->setEffectBuilder(&buildTexturedBlend, 0);
    }

    // The constructor links the node under the root, so the creating reference can be dropped at
    // once. The pointer stays good for as long as the node hangs in the tree.
    CLaserSceneNode* laser() {
        CLaserSceneNode* node = new CLaserSceneNode(m_smgr->getRootSceneNode(), m_driver.get());
        node->drop();
        return node;
    }

    // Puts an eye at the given point, looking at the origin, and makes it the active one. A second
    // call leaves the earlier camera in the tree but no longer active.
    void camera(const vector3df& at) {
        scene::CCameraSceneNode* eye = new scene::CCameraSceneNode(-1, at, vector3df(0, 0, 0), false);
        m_smgr->getRootSceneNode()->addChild(eye);
        m_smgr->setActiveCamera(eye);
        eye->updateAbsolutePosition(false);
        eye->drop();
    }

    // The declaration order matters: the scene manager takes raw pointers to the driver and the
    // file system, so it is built after them and destroyed before them.
    video::SDriverHolder<> m_driver;
    boost::intrusive_ptr<io::CFileSystem> m_fileSystem;
    boost::intrusive_ptr<scene::CSceneManager> m_smgr;
};

// Compares the first four vertices, which are one quad, in the node's own space. The size
// assertion leaves this helper before an index could run past the end, but the calling test goes
// on.
void expectCorners(const std::vector<CBeamSceneNode::SVertex>& v, const float (&expected)[4][3]) {
    ASSERT_EQ(v.size(), size_t(CBeamSceneNode::VERTEX_COUNT));
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].x, expected[i][0], 1e-4f) << "vertex " << i;
        EXPECT_NEAR(v[i].y, expected[i][1], 1e-4f) << "vertex " << i;
        EXPECT_NEAR(v[i].z, expected[i][2], 1e-4f) << "vertex " << i;
    }
}

TEST_F(BeamNodes, TheThirdFrameOfAFourRowSheetTakesTheThirdBand) {
    CLaserSceneNode* node = laser();
    // One column, four rows, four frames and a period of 200, so a frame is 1 / 1 wide and 1 / 4 =
    // 0.25 high.
    node->InitTexAnim(1, 4, 4, 200, 0);
    EXPECT_EQ(node->getFrameCount(), 4);
    EXPECT_FLOAT_EQ(node->getColumnStep(), 1.0f);
    EXPECT_FLOAT_EQ(node->getRowStep(), 0.25f);
    // Random jumps until the frame is 2; a bounded walk.
    os::Randomizer::reset();
    // Each call brings 400, two periods of 200, and so makes the frame jump. The limit of 200
    // calls keeps an unlucky sequence from hanging the test, and the assertion below then reports
    // it.
    for (int i = 0; i < 200 && node->getCurrentFrame() != 2; ++i)
        node->onAnimate(400);
    ASSERT_EQ(node->getCurrentFrame(), 2);
    CBeamSceneNode::SVertex v[CBeamSceneNode::VERTEX_COUNT] = {};
    node->FillCurrentUV(v);
    // Frame 2 lies in column 0, row 2, so v runs from 2 * 0.25 = 0.5 to 0.75 and u spans the whole
    // width. The corners go down one side and up the other.
    const float uv[4][2] = {{0, 0.5f}, {0, 0.75f}, {1, 0.75f}, {1, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].u, uv[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].v, uv[i][1]) << i;
    }
}

TEST_F(BeamNodes, TheFrameMovesOnlyOnceTheClockHoldsTwoPeriods) {
    // With a period of 200 the threshold is 400, but what stays on the clock is the remainder of
    // one period: 1050 = 5 * 200 + 50 leaves 50. Below the threshold nothing is taken off, so 399
    // stays 399.
    struct SCase {
        u32 clock;
        bool changes;
        u32 left;
    } const cases[] = {{399, false, 399}, {400, true, 0}, {1050, true, 50}};
    for (const SCase& c : cases) {
        CLaserSceneNode* node = laser();
        // A frame count of zero means the whole sheet, here 4 * 4 = 16 frames, which is why the
        // seed search works modulo 16.
        node->InitTexAnim(4, 4, 0, 200, 0);
        node->initNode(boost::intrusive_ptr<video::ITexture>(), 1, 0);
        // A generator whose next step from frame 0 is a multiple of 16
        // would leave the frame; pick a seed whose first draw is not.
        s32 seed = 1;
        for (;; ++seed) {
            os::Randomizer::reset(seed);
            if (os::Randomizer::rand() % 16 != 0)
                break;
        }
        // The search has used up the first draw, so the seed is set again to make the accepted
        // number the next one drawn.
        os::Randomizer::reset(seed);
        node->onAnimate(c.clock);
        EXPECT_EQ(node->getCurrentFrame() != 0, c.changes) << c.clock;
        EXPECT_EQ(node->getClock(), c.left) << c.clock;
        node->remove();
    }

    // Twenty steps of 100 are far past two periods of 10, yet a sheet of one frame has nowhere to
    // jump.
    CLaserSceneNode* single = laser();
    single->InitTexAnim(1, 1, 1, 10, 0);
    for (int i = 0; i < 20; ++i)
        single->onAnimate(100);
    EXPECT_EQ(single->getCurrentFrame(), 0);

    // No period, no animation; zero columns and rows count as one.
    CLaserSceneNode* still = laser();
    still->InitTexAnim(0, 0, 0, 0, 0);
    still->onAnimate(100000);
    EXPECT_EQ(still->getCurrentFrame(), 0);
    EXPECT_EQ(still->getFrameCount(), 1);
}

TEST_F(BeamNodes, ABeamStandsAtItsEndAndFacesTheCamera) {
    camera(vector3df(100, 0, 500));
    CLaserSceneNode* node = laser();
    node->initNode(boost::intrusive_ptr<video::ITexture>(), 20, 0);
    // The node sits at the far end, so in its own space the beam runs from x = -100 back to 0. The
    // width of 20 pads the box on all sides, giving -120 to 20 in x.
    node->setDirectionAndPosition(vector3df(0, 0, 0), vector3df(100, 0, 0));
    EXPECT_EQ(node->getPosition(), vector3df(100, 0, 0));
    EXPECT_EQ(node->getBoundingBox().MinEdge, vector3df(-120, -20, -20));
    EXPECT_EQ(node->getBoundingBox().MaxEdge, vector3df(20, 20, 20));
    m_smgr->getRootSceneNode()->updateAbsolutePosition(true);
    node->render(nullptr);
    // The beam runs along x and is seen along z, so its width opens along y. The 20 is the
    // distance from the axis to either edge, 40 across in all.
    const float corners[4][3] = {{-100, 20, 0}, {-100, -20, 0}, {0, -20, 0}, {0, 20, 0}};
    expectCorners(node->getVertices(), corners);

    // Seen along its own axis the beam has no width.
    camera(vector3df(300, 0, 0));
    // Eye, target and beam all lie on the x axis, so no sideways direction can be formed. The
    // corners must fall onto the axis as finite numbers, with the length kept.
    node->render(nullptr);
    const float collapsed[4][3] = {{-100, 0, 0}, {-100, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    expectCorners(node->getVertices(), collapsed);
    EXPECT_EQ(node->getType(), scene::E_SCENE_NODE_TYPE('h' | 'l' << 8 | 'b' << 16 | 'l' << 24));
}

TEST_F(BeamNodes, ABulletTrailLiesBehindItsNodeWithFixedCoordinates) {
    camera(vector3df(0, 300, 0));
    scene::ISceneNode* root = m_smgr->getRootSceneNode();
    CBulletSceneNode* bullet = new CBulletSceneNode(root);
    bullet->drop();
    ASSERT_TRUE(bullet->getMaterial(0));
    bullet->initNode(boost::intrusive_ptr<video::ITexture>(), 5, 0);
    // The trail reaches back against the direction, from z = -50 to 0, and the width of 5 pads the
    // box to -55 and 5.
    bullet->setDirection(vector3df(0, 0, 50));
    EXPECT_EQ(bullet->getBoundingBox().MinEdge, vector3df(-5, -5, -55));
    EXPECT_EQ(bullet->getBoundingBox().MaxEdge, vector3df(5, 5, 5));
    const float uv[8][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}};
    // Two rounds with a long animation step show that the coordinates do not move, unlike the
    // laser's frames.
    for (int frame = 0; frame < 2; ++frame) {
        bullet->onAnimate(1000);
        bullet->render(nullptr);
        const std::vector<CBeamSceneNode::SVertex> v = bullet->getVertices();
        ASSERT_EQ(v.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            EXPECT_FLOAT_EQ(v[i].u, uv[i][0]) << i;
            EXPECT_FLOAT_EQ(v[i].v, uv[i][1]) << i;
        }
    }
    const float corners[4][3] = {{5, 0, -50}, {-5, 0, -50}, {-5, 0, 0}, {5, 0, 0}};
    expectCorners(bullet->getVertices(), corners);
}

TEST_F(BeamNodes, DeletingANodeTakesItFromItsParent) {
    scene::ISceneNode* root = m_smgr->getRootSceneNode();
    const int before = root->getChildren().size();
    CLaserSceneNode* beam = new CLaserSceneNode(root, m_driver.get());
    EXPECT_EQ(beam->getParent(), root);
    EXPECT_EQ(root->getChildren().size(), before + 1);
    // The beam is deleted outright, not removed first, so its destructor has to take it out of the
    // root's child list. Otherwise the root would keep a dangling pointer.
    delete beam;
    EXPECT_EQ(root->getChildren().size(), before);

    CBulletSceneNode* bullet = new CBulletSceneNode(root);
    delete bullet;
    EXPECT_EQ(root->getChildren().size(), before);

    // Without a parent the laser stands alone.
    CLaserSceneNode* alone = new CLaserSceneNode(nullptr, m_driver.get());
    EXPECT_EQ(alone->getParent(), nullptr);
    alone->drop();
}

// With the sample's transparency material the beam draws that material in
// its additive technique.
class LaserMaterial : public kvtest::TempDataDirTest {};

TEST_F(LaserMaterial, TheBeamTakesTheTransparentMaterialInItsAdditiveTechnique) {
    kvtest::SEngineScope engine;
    // The material and its shaders must be on disk before the beam is made, because the material
    // is read back straight after construction.
    ASSERT_TRUE(kvtest::writeFile(std::string("app/native/data/") + CLaserSceneNode::MaterialFile,
                                  kvwriters::buildTransparencyMaterial()));
    for (const auto& shader : kvwriters::sampleModelShaders())
        ASSERT_TRUE(kvtest::writeFile("app/native/data/" + shader.first,
                                      std::vector<unsigned char>(shader.second.begin(), shader.second.end())));
    io::CFileSystem* fs = new io::CFileSystem();
    fs->grab(); // the driver drops the file system it was given
    video::SDriverCreationParameters parameters;
    parameters.fileSystem = fs;
    video::CNullDriver* driver = new video::CNullDriver(parameters);
    collada::CResFileManager* files = new collada::CResFileManager(fs);
    {
        CLaserSceneNode* beam = new CLaserSceneNode(nullptr, driver);
        // This pointer holds a reference until the closing brace, so the material is let go before
        // the file manager and the driver.
        const boost::intrusive_ptr<video::CMaterial> material = beam->getMaterial(0);
        ASSERT_TRUE(material);
        const video::CMaterialRenderer& renderer = *material->getMaterialRenderer();
        EXPECT_NE(0xFF, renderer.getTechniqueID(CLaserSceneNode::Technique));
        EXPECT_EQ(renderer.getTechniqueID(CLaserSceneNode::Technique), material->getTechnique());
        EXPECT_FLOAT_EQ(1.0f, beam->getColumnStep()) << "a whole-texture frame until InitTexAnim";
        beam->drop();
    }
    files->drop();
    driver->drop();
    fs->drop();
}

} // namespace beam_nodes_test
