// The ground on llvmpipe, read back pixel by pixel: the sample ground's
// three looks, the fog darkening what no one sees, the placement grid's two
// halves, and a sample level loaded through the level's load path drawn by
// the level's frame.
#include "GroundFixture.h"

#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Gamestates/Level/CLevelRenderFrame.h"
#include "Quarn/CDefaultEffects.h"
#include "Quarn/SceneManager/CGlobalRootSceneNode.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "Quarn/SceneNodes/CFogOfWarSceneNode.h"
#include "Quarn/SceneNodes/CPlaceBuildingNode.h"
#include "Quarn/SceneNodes/CTiledTerrainSceneNode.h"
#include "headlessmatch/CMatchRunner.h"
#include "support/HeadlessGL.h"
#include "support/MaterialFixtures.h"
#include "writers/GameDbSample.h"
#include "writers/SampleLevel.h"

#include "quarn/collada/CResFileManager.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>

using namespace quarn;

namespace {

const int SIDE = 128;
const video::SColor CLEAR(255, 0, 255, 255);

struct SRgb {
    int r, g, b;
};

SRgb rgbOf(uint32_t argb) { return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)}; }

// A GL ES 2 driver on llvmpipe with the game's scene manager over it, the
// built-in and the ground's effects in the data folder.
class GroundGL {
public:
    ~GroundGL() {
        if (!driver)
            return;
        if (scene)
            scene->clear();
        driver->setMaterial(boost::intrusive_ptr<video::CMaterial>(), video::IVideoDriver::NO_TECHNIQUE);
        if (files)
            files->drop();
        scene.reset();
        driver->getMaterialRendererManager()->clearUnusedInstances();
        driver->drop();
        gl.close();
    }
    bool open() {
        kvtest::writeGroundContent();
        if (!gl.open(SIDE, SIDE))
            return false;
        fs = new io::CFileSystem();
        video::SDriverCreationParameters parameters;
        parameters.fileSystem = fs.get();
        parameters.windowSize = core::dimension2di(SIDE, SIDE);
        driver = video::createOpenGLES2Driver(parameters);
        if (!driver)
            return false;
        files = new collada::CResFileManager(fs.get());
        files->setTextureManager(driver->getTextureManager());
        scene = boost::intrusive_ptr<CHaldenSceneManager>(new CHaldenSceneManager(driver, fs), false);
        files->setSceneManager(scene.get());
        CDefaultEffects::Install(driver);
        return true;
    }
    // Straight down on the origin from height, y up the screen.
    void lookDown(float height) {
        camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 0, height), core::vector3df(0, 0, 0), false);
        camera->setUpVector(core::vector3df(0, 1, 0));
        camera->setAspectRatio(1.f);
        camera->setFarValue(height * 2.f);
        scene->getRootSceneNode()->addChild(camera);
        camera->drop();
        scene->setActiveCamera(camera);
    }
    void draw() {
        driver->setClearColor(CLEAR);
        driver->beginScene();
        driver->clearBuffers(3);
        scene->update(0);
        scene->drawAll();
        driver->endScene();
    }
    // The colour where a world point lands on the screen.
    SRgb at(const core::vector3df& point) const {
        camera->updateAbsolutePosition(false);
        int x = -1, y = -1;
        CLevelRenderFrame::ProjectToScreen(camera, core::rect<int>(0, 0, SIDE, SIDE), point, x, y);
        const uint32_t rgba = gl.pixel(x, SIDE - 1 - y);
        return {int(rgba >> 24), int((rgba >> 16) & 0xFF), int((rgba >> 8) & 0xFF)};
    }

#if defined(__SANITIZE_ADDRESS__)
    // llvmpipe keeps the code it compiles for the first draws.
    __lsan::ScopedDisabler mesaCaches;
#endif
    kvtest::HeadlessGL gl;
    boost::intrusive_ptr<io::IFileSystem> fs;
    video::IVideoDriver* driver = nullptr;
    collada::CResFileManager* files = nullptr;
    boost::intrusive_ptr<CHaldenSceneManager> scene;
    scene::CCameraSceneNode* camera = nullptr;
};

void expectNear(const SRgb& want, const SRgb& got, int tolerance, const char* what) {
    EXPECT_NEAR(want.r, got.r, tolerance) << what;
    EXPECT_NEAR(want.g, got.g, tolerance) << what;
    EXPECT_NEAR(want.b, got.b, tolerance) << what;
}

// The centre of logical tile (x, y) of a side-tile ground at height 10.
core::vector3df tileCentre(int side, int x, int y) {
    const float origin = -100.f * float(side);
    return core::vector3df(origin + 200.f * float(x) + 100.f, origin + 200.f * float(y) + 100.f, 10.f);
}

std::vector<signed char> ringFlags(int side) {
    std::vector<signed char> flags(size_t(side) * size_t(side), 0);
    for (int i = 0; i < side; ++i)
        flags[size_t(i)] = flags[size_t((side - 1) * side + i)] = flags[size_t(i * side)] =
            flags[size_t(i * side + side - 1)] = 1;
    return flags;
}

TEST(GroundScreenshot, TheSampleGroundShowsItsTexturesTheFogAndThePlacementGrid) {
    kvtest::TempDataDir dir;
    kvtest::SEngineScope engine;
    GroundGL gl;
    if (!gl.open())
        GTEST_SKIP() << "no headless GL ES 2 context";
    const int side = 16;
    bool ok = false;
    const std::unique_ptr<CTerrainMesh> mesh =
        kvtest::readTerrainBlock(kvwriters::BuildSampleGround(side, ringFlags(side), 10.f), &ok);
    ASSERT_TRUE(ok);
    std::unique_ptr<TerrainGrid> grid = kvtest::gridOf(*mesh);
    SGroundView view = kvtest::wholeView(grid.get(), side, side, side - 2, side - 2);
    const int sizes[4] = {side, side, side - 2, side - 2};

    CTiledTerrainSceneNode* terrain = new CTiledTerrainSceneNode(gl.driver, -1);
    terrain->SetView(&view);
    ASSERT_TRUE(terrain->Init(*mesh, sizes));
    ASSERT_TRUE(terrain->LoadResources());
    gl.scene->GetGlobalRoot()->addChild(terrain);
    terrain->drop();
    CFogOfWarSceneNode* fog = new CFogOfWarSceneNode(gl.driver, -1);
    fog->SetView(&view);
    fog->Init(120, 120, 128, 128, video::SColor(0, 0, 0, 0));
    gl.scene->GetGlobalRoot()->addChild(fog);
    fog->drop();
    CPlaceBuildingNode* placement = new CPlaceBuildingNode(gl.driver, -1);
    placement->SetView(&view);
    placement->Init(120, 120, 6, 6, video::SColor(0, 0, 0, 0));
    ASSERT_TRUE(placement->GetTexture()) << CPlaceBuildingNode::GridTexture;
    gl.scene->GetGlobalRoot()->addChild(placement);
    placement->drop();
    gl.lookDown(4000.f);

    // The ground alone: grass (mesh 1), sand over grass (mesh 2 blending
    // two textures by the vertex colour), rock (mesh 2, one texture).
    fog->setVisible(false);
    gl.draw();
    const SRgb grass = rgbOf(kvwriters::SAMPLE_GROUND_COLOURS[0]);
    const SRgb sand = rgbOf(kvwriters::SAMPLE_GROUND_COLOURS[1]);
    const SRgb rock = rgbOf(kvwriters::SAMPLE_GROUND_COLOURS[2]);
    auto mix = [](int a, int b) { return (a * kvwriters::SAND_GRASS_WEIGHT + b * kvwriters::SAND_WEIGHT) / 255; };
    expectNear(grass, gl.at(tileCentre(side, 8, 8)), 6, "grass");
    expectNear({mix(grass.r, sand.r), mix(grass.g, sand.g), mix(grass.b, sand.b)}, gl.at(tileCentre(side, 3, 4)), 8,
               "sand over grass");
    expectNear(rock, gl.at(tileCentre(side, 0, 8)), 6, "rock on a blocked tile");

    // The fog: units see the tiles around (8, 8); the rest was never seen.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            grid->visibilityTileFromCoord(x, y, 0)->alpha =
                (std::abs(x - 8) <= 2 && std::abs(y - 8) <= 2) ? 0 : 128;
    fog->setVisible(true);
    gl.draw();
    expectNear(grass, gl.at(tileCentre(side, 8, 8)), 6, "in sight");
    const SRgb unseen = gl.at(tileCentre(side, 4, 12));
    expectNear({(grass.r + 17) / 2, (grass.g + 5) / 2, (grass.b + 1) / 2}, unseen, 8, "never seen: half the fog colour");

    // Switched off, the fog lets everything through.
    view.fogOfWar = false;
    gl.draw();
    expectNear(grass, gl.at(tileCentre(side, 4, 12)), 6, "no fog of war");

    // Two footprint tiles, the second blocked: the texture's two halves.
    view.placement.hasCursor = view.placement.placing = true;
    view.placement.rect[0] = 10, view.placement.rect[1] = 11, view.placement.rect[2] = 5, view.placement.rect[3] = 5;
    view.placement.collisions = {0, 1};
    view.placement.ghostZ = 12.f;
    gl.draw();
    expectNear(rgbOf(kvwriters::PLACEMENT_FREE_COLOUR), gl.at(tileCentre(side, 10, 5)), 8, "free tile");
    expectNear(rgbOf(kvwriters::PLACEMENT_BLOCKED_COLOUR), gl.at(tileCentre(side, 11, 5)), 8, "blocked tile");
    expectNear(grass, gl.at(tileCentre(side, 12, 5)), 6, "beside the footprint");
}

// A sample level loaded by the match runner as the program loads it, then
// drawn by the level's frame: the frame builds the ground from the level's
// terrain block, shows it while it draws, and a second level's block,
// wherever it lands, gets a ground of its own.
TEST(GroundScreenshot, TheLevelsFrameDrawsTheGroundOfTheLoadedLevel) {
    kvtest::TempDataDir dir;
    kvtest::SEngineScope engine;
    GroundGL gl;
    if (!gl.open())
        GTEST_SKIP() << "no headless GL ES 2 context";
    const kvwriters::GameDbSample database = kvwriters::BuildGameDbSample(4, nullptr, nullptr);
    const int sides[2] = {16, 32};
    // One frame object for both levels, let go before the driver.
    CLevelRenderFrame frame;
    for (int side : sides) {
        const kvwriters::SampleLevel level = kvwriters::BuildSampleLevel(side, 0, {10002});
        ASSERT_TRUE(kvtest::writeFile("sample.lvc", level.level));
        ASSERT_TRUE(kvtest::writeFile("gol.bin", level.library));
        CMatchRunner::SSetup setup;
        setup.levelFile = "sample.lvc";
        setup.libraryFile = "gol.bin";
        setup.database = database.database;
        setup.strings = database.strings;
        CMatchRunner runner;
        ASSERT_TRUE(runner.Load(setup));
        runner.Tick();
        runner.GetGame()->m_fogOfWar = false;
        if (gl.camera)
            gl.camera->remove();
        gl.lookDown(250.f * float(side));

        CLevelRenderFrame::SContext context;
        context.scene = gl.scene.get();
        context.driver = gl.driver;
        context.renderInterface = false;
        gl.driver->setClearColor(CLEAR);
        gl.driver->beginScene();
        gl.driver->clearBuffers(3);
        frame.Render(*runner.GetLevel(), context);
        gl.driver->endScene();

        const CLevelGround& ground = frame.GetGround();
        ASSERT_TRUE(ground.GetTerrain()) << side;
        EXPECT_EQ(side, ground.GetView().terrainSizes[0]) << "built from this level's block";
        EXPECT_EQ(runner.GetLevel()->GetLayout().terrain->GetLoadId(), ground.GetLoadId());
        EXPECT_TRUE(ground.GetFog());
        EXPECT_FALSE(ground.GetTerrain()->getParent()->isVisible()) << "hidden after the frame";
        expectNear(rgbOf(kvwriters::SAMPLE_GROUND_COLOURS[0]), gl.at(tileCentre(side, side / 2, side / 2 + 1)), 6,
                   "a grass tile in the middle");
        expectNear(rgbOf(kvwriters::SAMPLE_GROUND_COLOURS[2]), gl.at(tileCentre(side, 0, side / 2)), 6,
                   "the rock of the blocked edge");
    }
}

} // namespace
