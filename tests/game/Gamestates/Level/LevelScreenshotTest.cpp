// A sample level loaded through the level's load path and drawn by its
// render frame with the GL ES 2 driver on llvmpipe: the sky fills the
// background and a unit's model stands where the screen projection puts
// its entity. Probes with a tolerance, never a whole frame.
#include "Gamestates/Level/CLevelRenderFrame.h"

#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Quarn/Io/CCustomFileSystem.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "Quarn/SceneNodes/CCustomSkyBoxSceneNode.h"
#include "game/Gamestates/Level/SampleLevelFiles.h"
#include "support/HeadlessGL.h"
#include "support/TempDataDir.h"
#include "writers/SampleModels.h"
#include "writers/SampleSky.h"

#include "quarn/collada/CResFileManager.h"
#include "quarn/core/quarnInit.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <string>
#include <vector>

using namespace quarn;

namespace {

const int ShotW = 160, ShotH = 100;
const uint32_t UnitTexel = 0xFFE04020; // a red the sky never shows

uint32_t unitTexel(int, int, void*) { return UnitTexel; }

struct SRgb {
    int r, g, b;
};

SRgb rgb(uint32_t rgba) { return {int(rgba >> 24), int((rgba >> 16) & 0xFF), int((rgba >> 8) & 0xFF)}; }

bool near(const SRgb& seen, uint32_t argb, int tolerance) {
    return std::abs(seen.r - int((argb >> 16) & 0xFF)) <= tolerance &&
           std::abs(seen.g - int((argb >> 8) & 0xFF)) <= tolerance && std::abs(seen.b - int(argb & 0xFF)) <= tolerance;
}

// Between the sky's horizon and zenith colours, channel by channel.
bool skyColoured(const SRgb& seen) {
    const int tolerance = 12;
    const uint32_t a = kvwriters::SAMPLE_SKY_HORIZON, b = kvwriters::SAMPLE_SKY_ZENITH;
    const int channels[3][3] = {{seen.r, int((a >> 16) & 0xFF), int((b >> 16) & 0xFF)},
                                {seen.g, int((a >> 8) & 0xFF), int((b >> 8) & 0xFF)},
                                {seen.b, int(a & 0xFF), int(b & 0xFF)}};
    for (const auto& c : channels) {
        const int low = std::min(c[1], c[2]) - tolerance, high = std::max(c[1], c[2]) + tolerance;
        if (c[0] < low || c[0] > high)
            return false;
    }
    return true;
}

TEST(LevelScreenshot, ALoadedSampleLevelDrawsItsSkyAndItsUnitsModels) {
    kvtest::TempDataDir dir;
    // The engine's start-up, as the program's device runs it.
    struct SEngine {
        SEngine() { quarn::init(); }
        ~SEngine() { quarn::exit(); }
    } engine;
    const std::string data = "app/native/data/";
    CMatchRunner::SSetup setup;
    ASSERT_TRUE(kvlevel::writeSampleLevel(16, 4, {10002}, {80, 80, 60}, setup));
    ASSERT_TRUE(kvtest::writeFile(data + "unit.pvr", kvwriters::makeMippedPvr(8, 8, &unitTexel, nullptr)));
    for (const auto& shader : kvwriters::sampleModelShaders())
        ASSERT_TRUE(kvtest::writeFile(data + shader.first, shader.second));
    for (const auto& sky : kvwriters::sampleSkyFiles())
        ASSERT_TRUE(kvtest::writeFile(data + sky.first, sky.second));
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    runner.Tick();
    ASSERT_EQ(kvwriters::SAMPLE_SKY_FILE, runner.GetLevel()->GetLayout().skyBoxScene);
    ManagedPtr<Entity> unit;
    for (const ManagedPtr<Entity>& entity : runner.GetGame()->m_entityManager->GetEntities())
        if (entity && !unit)
            unit = entity;
    ASSERT_TRUE(unit);
    // The level opens with a fade from black: let it be over.
    runner.GetLevel()->SetScreenFadeRemaining(0);

    kvtest::HeadlessGL gl;
    if (!gl.open(ShotW, ShotH))
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
#if defined(__SANITIZE_ADDRESS__)
    // llvmpipe keeps the code it compiles for the first draws.
    __lsan_disable();
#endif
    boost::intrusive_ptr<io::IFileSystem> fs(new CCustomFileSystem());
    video::SDriverCreationParameters parameters;
    parameters.fileSystem = fs.get();
    parameters.windowSize = core::dimension2di(ShotW, ShotH);
    video::IVideoDriver* driver = video::createOpenGLES2Driver(parameters);
    ASSERT_TRUE(driver);
    collada::CResFileManager* files = new collada::CResFileManager(fs.get());
    files->setTextureManager(driver->getTextureManager());
    int unitX = -1, unitY = -1;
    std::vector<SRgb> corners;
    SRgb atUnit{0, 0, 0};
    bool skyBuilt = false;
    {
        boost::intrusive_ptr<CHaldenSceneManager> scene(new CHaldenSceneManager(driver, fs), false);
        files->setSceneManager(scene.get());
        // The game camera's place: above and behind the unit, looking at it.
        const core::vector3df target = unit->m_position + core::vector3df(0, 0, 30);
        scene::CCameraSceneNode* camera =
            kvlevel::addCamera(*scene, target + core::vector3df(0, -500, 400), target, 10000.f);
        camera->setNearValue(20.f);
        camera->setAspectRatio(float(ShotW) / float(ShotH));
        {
            CLevelRenderFrame frame;
            CLevelRenderFrame::SContext context;
            context.scene = scene.get();
            context.driver = driver;
            context.screenWidth = ShotW;
            context.screenHeight = ShotH;
            context.frameTimeMs = 33.f;
            // A green neither the sky nor the unit shows.
            driver->setClearColor(video::SColor(0, 255, 0, 255));
            driver->beginScene();
            driver->clearBuffers(3);
            frame.Render(*runner.GetLevel(), context);
            skyBuilt = frame.GetScenery().GetSky() && frame.GetScenery().GetSky()->getSkyScene();
            ASSERT_TRUE(CLevelRenderFrame::GetScreenCoordinatesFrom3DPosition(scene.get(), driver, target, unitX,
                                                                              unitY));
            driver->endScene();
            for (const auto& at : {std::make_pair(2, 2), std::make_pair(ShotW - 3, 2), std::make_pair(2, ShotH - 3),
                                   std::make_pair(ShotW - 3, ShotH - 3)})
                corners.push_back(rgb(gl.pixel(at.first, ShotH - 1 - at.second)));
            if (unitX >= 0 && unitX < ShotW && unitY >= 0 && unitY < ShotH)
                atUnit = rgb(gl.pixel(unitX, ShotH - 1 - unitY));
        }
        scene->clear();
    }
    files->drop();
    driver->setMaterial(boost::intrusive_ptr<video::CMaterial>(), video::IVideoDriver::NO_TECHNIQUE);
    driver->getMaterialRendererManager()->clearUnusedInstances();
    driver->drop();
    gl.close();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif

    EXPECT_TRUE(skyBuilt) << "the level's sky record gives the frame its sky";
    for (size_t i = 0; i < corners.size(); ++i)
        EXPECT_TRUE(skyColoured(corners[i])) << "corner " << i << ": " << corners[i].r << " " << corners[i].g << " "
                                             << corners[i].b;
    EXPECT_NEAR(ShotW / 2, unitX, 2) << "the camera looks at the unit";
    EXPECT_NEAR(ShotH / 2, unitY, 2);
    EXPECT_TRUE(near(atUnit, UnitTexel, 24)) << "the unit's model at its place: " << atUnit.r << " " << atUnit.g
                                             << " " << atUnit.b;
}

} // namespace
