// The level's sky through the game scene manager's frame and the recording
// driver: what it draws, in which order, with which world matrix and depth
// test, and when it draws nothing.
#include "Quarn/SceneNodes/CCustomSkyBoxSceneNode.h"

#include "Quarn/SceneManager/CGlobalRootSceneNode.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "support/TempDataDir.h"
#include "support/video/CRecordingDriver.h"
#include "writers/ColladaDbWriter.h"
#include "writers/SampleModels.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/IMeshSceneNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarn;

namespace {

// The COLLADA mesh type converted once to the id that getSceneNodeFromType takes, so a test can
// reach the mesh inside a loaded sky.
const scene::E_SCENE_NODE_TYPE MeshType = collada::asSceneNodeType(collada::ECSNT_MESH);

// Builds a sky model 1000 units a side with its base at -500, half the side below the origin. The
// model is two-sided because the sky is drawn round the camera and so is seen from within. The id
// and texture are the same for both skies; only the colour differs.
std::vector<unsigned char> skyFile(uint32_t colour) {
    kvwriters::SSampleModel sky;
    sky.id = "sky";
    sky.texture = "sky.tga";
    sky.size[0] = sky.size[1] = sky.size[2] = 1000.f;
    sky.colour = colour;
    sky.base = -500.f;
    sky.twoSided = true;
    return kvwriters::buildSampleModel(sky);
}

// Builds the chain a sky needs to load and draw: data files, file system, recording driver,
// resource manager, scene manager and an active camera. Tests add a sky, run one frame and then
// read the driver's log of draws, calls and transforms. The sky reads the active camera when it
// draws, so a test moves the sky by moving m_camera.
class CustomSkyBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kvtest::writeFile("app/native/data/sky.bdae", skyFile(0xFF2040A0)));
        ASSERT_TRUE(kvtest::writeFile("app/native/data/low.bdae", skyFile(0xFFA04020)));
        m_fs = new io::CFileSystem();
        video::SDriverCreationParameters p;
        p.fileSystem = m_fs.get();
        p.windowSize = core::dimension2di(64, 64);
        // The false makes the pointer take over the reference that new already gave, instead of
        // adding a second one that nobody would drop.
        m_driver = boost::intrusive_ptr<video::CRecordingDriver>(new video::CRecordingDriver(p), false);
        m_files = new collada::CResFileManager(m_fs.get());
        m_files->setTextureManager(m_driver->getTextureManager());
        m_scene = boost::intrusive_ptr<CHaldenSceneManager>(new CHaldenSceneManager(m_driver.get(), m_fs), false);
        m_files->setSceneManager(m_scene.get());
        m_camera = new scene::CCameraSceneNode(-1, core::vector3df(100, 200, 300), core::vector3df(0, 0, 0), false);
        m_scene->getRootSceneNode()->addChild(m_camera);
        m_scene->setActiveCamera(m_camera);
        // The scene holds the camera from here on, so m_camera is a borrowed pointer that is good
        // only until TearDown clears the scene.
        m_camera->drop();
    }
    void TearDown() override {
        // The nodes go first and the driver last, because the sky nodes and the scene manager were
        // built on the driver and the resource manager uses its texture manager.
        m_scene->clear();
        m_scene.reset();
        m_files->drop();
        m_driver.reset();
    }

    // A new sky under the global root; the scene holds it.
    CCustomSkyBoxSceneNode* addSky(const char* file) {
        CCustomSkyBoxSceneNode* sky = new CCustomSkyBoxSceneNode(file, 77, m_driver.get());
        m_scene->GetGlobalRoot()->addChild(sky);
        sky->drop();
        return sky;
    }
    // One frame, logged from the scene's update on.
    void frame() {
        // Clearing the records restarts the draw numbers at 0, so "draw 0" is the first draw of
        // this frame whatever ran before.
        m_driver->clearRecords();
        m_driver->logCalls(true);
        m_scene->update(33.f, false);
        // Drawing starts with the depth test on, so a "depthTest 0" logged later was set while
        // drawing and was not left over from an earlier frame.
        m_driver->setDepthTestEnable(true);
        m_scene->drawAll();
        m_driver->logCalls(false);
    }
    // The world matrix set last before draw `index`.
    core::matrix4 worldBefore(size_t index) const {
        core::matrix4 world;
        // Counts the "transform" entries in the log. The nth such entry belongs to the nth record
        // of getTransforms(), so the count moves on for view and projection matrices too, although
        // only world matrices are kept. This holds because frame() clears the records before it
        // starts the log.
        size_t transform = 0;
        for (const std::string& call : m_driver->getCalls()) {
            if (call == "draw " + std::to_string(index))
                break;
            if (call.rfind("transform ", 0) == 0) {
                const video::CRecordingDriver::STransform& t = m_driver->getTransforms()[transform++];
                if (t.state == video::ETS_WORLD)
                    world = t.matrix;
            }
        }
        return world;
    }

    // Members are destroyed in reverse order, so the temporary folder outlives the file system and
    // all that may read from it.
    kvtest::TempDataDir m_dir;
    boost::intrusive_ptr<io::IFileSystem> m_fs;
    boost::intrusive_ptr<video::CRecordingDriver> m_driver;
    collada::CResFileManager* m_files = nullptr;
    boost::intrusive_ptr<CHaldenSceneManager> m_scene;
    scene::CCameraSceneNode* m_camera = nullptr;
};

TEST_F(CustomSkyBoxTest, TheSkyDrawsAroundTheCameraWithTheDepthTestOffAndFollowsOnlyItsPosition) {
    CCustomSkyBoxSceneNode* sky = addSky("sky.bdae");
    ASSERT_TRUE(sky->getSkyScene());
    EXPECT_EQ(0, sky->getAutomaticCulling()) << "never culled";
    EXPECT_EQ(scene::ESNT_SKY_BOX, sky->getType());
    // The raw value is pinned beside the enum name, so renumbering the enum fails here even if
    // both sides still agree by name.
    EXPECT_EQ(0x5F796B73u, u32(sky->getType()));
    EXPECT_EQ(nullptr, sky->clone());
    EXPECT_EQ(sky->getSkyScene()->getBoundingBox().MinEdge, sky->getBoundingBox().MinEdge);

    frame();
    ASSERT_EQ(1u, m_driver->getDraws().size());
    EXPECT_EQ(36u, m_driver->getDraws()[0].indexCount) << "the box's twelve triangles";
    // The depth test is off for the draw and back on after.
    const std::vector<std::string>& calls = m_driver->getCalls();
    size_t at = 0;
    while (at < calls.size() && calls[at] != "draw 0")
        ++at;
    // Both neighbours of the draw must exist before they are read. If the draw was never logged,
    // at equals calls.size() and the check stops the test.
    ASSERT_TRUE(at > 0 && at + 1 < calls.size());
    EXPECT_EQ("depthTest 0", calls[at - 1]);
    EXPECT_EQ("depthTest 1", calls[at + 1]);
    // The camera's position is added to the sky's own matrix, which is the
    // identity here.
    const core::matrix4 world = worldBefore(0);
    EXPECT_EQ(core::vector3df(100, 200, 300), world.getTranslation());
    // These nine elements are the rotation and scale part of the matrix. Elements 0, 5 and 10 are
    // its diagonal, which i % 5 == 0 picks out, so the loop expects the identity.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        EXPECT_FLOAT_EQ(i % 5 == 0 ? 1.f : 0.f, world[i]) << "element " << i;

    // Moving the camera moves the sky; turning it does not turn the sky.
    m_camera->setPosition(core::vector3df(-40, 10, 55));
    m_camera->setTarget(core::vector3df(500, -300, 0));
    frame();
    ASSERT_EQ(1u, m_driver->getDraws().size());
    const core::matrix4 moved = worldBefore(0);
    EXPECT_EQ(core::vector3df(-40, 10, 55), moved.getTranslation());
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        EXPECT_FLOAT_EQ(world[i], moved[i]) << "element " << i;
}

TEST_F(CustomSkyBoxTest, MeshesDrawLowestLayerFirstHiddenOnesTooAndAHiddenSkyNotAtAll) {
    CCustomSkyBoxSceneNode* sky = addSky("sky.bdae");
    ASSERT_TRUE(sky->getSkyScene());
    scene::ISceneNode* high = sky->getSkyScene()->getSceneNodeFromType(MeshType);
    ASSERT_TRUE(high);
    // A second mesh from another file, after the first in the sky's tree.
    collada::CRootSceneNode* other = collada::CColladaDatabase::constructScene(m_driver.get(), "low.bdae", false, nullptr);
    ASSERT_TRUE(other);
    scene::ISceneNode* low = other->getSceneNodeFromType(MeshType);
    ASSERT_TRUE(low);
    // The mesh must join the sky's tree before its own root is dropped: from then on the sky's
    // scene keeps it alive.
    sky->getSkyScene()->addChild(low);
    other->drop();
    // The layers run against the tree order. The first mesh gets 5 and the later one 1, so drawing
    // in tree order would fail the checks below.
    high->setRenderingLayer(5);
    low->setRenderingLayer(1);
    low->setVisible(false);
    const video::CMaterial* lowMaterial =
        static_cast<scene::IMeshSceneNode*>(low)->getMesh()->getMaterial(0).get();
    const video::CMaterial* highMaterial =
        static_cast<scene::IMeshSceneNode*>(high)->getMesh()->getMaterial(0).get();
    // The draws are told apart by material alone, so two equal materials would make the order
    // checks worthless.
    ASSERT_NE(lowMaterial, highMaterial);

    frame();
    ASSERT_EQ(2u, m_driver->getDraws().size()) << "the hidden mesh is drawn too";
    EXPECT_EQ(lowMaterial, m_driver->getDraws()[0].material) << "layer 1 first";
    EXPECT_EQ(highMaterial, m_driver->getDraws()[1].material);

    sky->setVisible(false);
    frame();
    EXPECT_TRUE(m_driver->getDraws().empty()) << "a hidden sky does not register";
}

// The sky's own animation (the animated sample scene: node n0 moves over
// 0 to 2000 ms) runs from the first update and starts again at its end.
TEST_F(CustomSkyBoxTest, ASkyWithAnAnimationPlaysItInALoop) {
    kvwriters::SStaticSceneFixture animated;
    animated.animated = true;
    ASSERT_TRUE(kvtest::writeFile("app/native/data/moving.bdae", animated.write().build()));
    CCustomSkyBoxSceneNode* sky = addSky("moving.bdae");
    ASSERT_TRUE(sky->getSkyScene());
    scene::ISceneNode* moving = sky->getSkyScene()->getSceneNodeFromUID("n0");
    ASSERT_TRUE(moving);
    m_scene->update(500.f, false);
    const core::vector3df early = moving->getPosition();
    m_scene->update(1000.f, false);
    const core::vector3df later = moving->getPosition();
    // Without this check a node that stands still would pass the loop comparison below.
    EXPECT_NE(early, later) << "it moves";
    m_scene->update(1000.f, false); // 2500 ms: 500 ms into the second round
    const core::vector3df again = moving->getPosition();
    EXPECT_NEAR(early.X, again.X, 0.01f);
    EXPECT_NEAR(early.Y, again.Y, 0.01f);
    EXPECT_NEAR(early.Z, again.Z, 0.01f);
}

TEST_F(CustomSkyBoxTest, WithoutItsFileOrACameraTheSkyDrawsNothing) {
    CCustomSkyBoxSceneNode* missing = addSky("nosuchsky.bdae");
    EXPECT_FALSE(missing->getSkyScene());
    EXPECT_EQ(core::vector3df(0, 0, 0), missing->getBoundingBox().MinEdge);
    EXPECT_EQ(core::vector3df(0, 0, 0), missing->getBoundingBox().MaxEdge);
    frame();
    EXPECT_TRUE(m_driver->getDraws().empty());

    // The failed sky leaves the scene, so the second half rests on a sky whose file does load and
    // only the missing camera can explain an empty frame.
    missing->remove();
    addSky("sky.bdae");
    m_scene->setActiveCamera(nullptr);
    frame();
    EXPECT_TRUE(m_driver->getDraws().empty());
}

} // namespace
