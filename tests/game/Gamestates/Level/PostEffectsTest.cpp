// The full-screen post-processing stage: its effect table and quads on the
// recording driver, and on llvmpipe the scene captured into the off-screen
// texture and brought back to the screen through the sample content's
// effects, in one pass and in two, with the flash working on the one frame
// it captured.
#include "Gamestates/Level/PostEffects.h"

#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "support/Builtin2DEffects.h"
#include "support/CBareDevice.h"
#include "support/HeadlessGL.h"
#include "support/TempDataDir.h"
#include "support/video/SDriverHolder.h"
#include "writers/SamplePostEffects.h"

#include "quarn/collada/CResFileManager.h"
#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <string>

using namespace quarn;

namespace {

void expectUV(const core::vector2df& seen, float u, float v, const char* what) {
    EXPECT_FLOAT_EQ(seen.X, u) << what;
    EXPECT_FLOAT_EQ(seen.Y, v) << what;
}

TEST(PostEffectsTest, TheStageStartsOnItsFirstEffectAndItsQuadsFollowTheScreen) {
    kvtest::TempDataDir dir;
    video::SDriverCreationParameters parameters;
    parameters.windowSize = core::dimension2di(1024, 600);
    video::SDriverHolder<video::CRecordingDriver> driver(parameters);
    boost::intrusive_ptr<io::IFileSystem> fs(new io::CFileSystem());
    boost::intrusive_ptr<CHaldenSceneManager> scene(new CHaldenSceneManager(driver.get(), fs), false);
    PostEffects stage(scene.get());

    EXPECT_EQ(512, PostEffects::k_textureSize);
    EXPECT_EQ(EPE_NULL, stage.GetActiveEffect());
    EXPECT_EQ(stage.GetEffectParam(EPE_NULL), stage.GetActiveEffectParam());
    // A 1024 x 600 screen over the 512 texture.
    stage.OnResize(core::dimension2di(1024, 600));
    for (int pass = 0; pass < 2; ++pass) {
        expectUV(stage.GetQuadUV(pass, 0), 2.f, 1.171875f, "vertex 0");
        expectUV(stage.GetQuadUV(pass, 1), 2.f, 0.f, "vertex 1");
        expectUV(stage.GetQuadUV(pass, 2), 0.f, 1.171875f, "vertex 2");
        expectUV(stage.GetQuadUV(pass, 3), 0.f, 0.f, "vertex 3");
    }
    expectUV(stage.GetUVCenter(), 1.f, 0.5859375f, "the centre");
    expectUV(static_cast<PostEffects::EffectParamRadialBlur*>(stage.GetEffectParam(EPE_RADIAL_BLUR))->center, 1.f,
             0.5859375f, "the radial blur's centre");
    expectUV(static_cast<PostEffects::EffectParamShockWave*>(stage.GetEffectParam(EPE_SHOCK_WAVE))->center, 1.f,
             0.5859375f, "the shock wave's centre");

    // Without an active effect nothing is drawn; an effect out of the table
    // changes nothing.
    stage.DesactivateEffect();
    EXPECT_EQ(nullptr, stage.GetActiveEffectParam());
    driver->clearRecords();
    driver->logCalls(true);
    stage.PreDraw();
    stage.PostDraw(false);
    EXPECT_TRUE(driver->getCalls().empty());
    EXPECT_TRUE(driver->getDraws().empty());
    driver->logCalls(false);
    stage.ActivateEffect(EPostEffects(EPE_COUNT));
    EXPECT_EQ(-1, stage.GetActiveEffect());

    // The flash asks for one capture after each activation.
    stage.ActivateEffect(EPE_FLASH);
    PostEffects::EffectParam* flash = stage.GetActiveEffectParam();
    EXPECT_TRUE(flash->NeedsBufferRefresh());
    flash->Apply();
    EXPECT_FALSE(flash->NeedsBufferRefresh());
    stage.ActivateEffect(EPE_FLASH);
    EXPECT_TRUE(flash->NeedsBufferRefresh());
    scene->clear();
}

// The GL ES 2 driver on llvmpipe with the sample content's effects.
class PostEffectsScreenshot : public kvtest::TempDataDirTest {
protected:
    static constexpr int W = 64, H = 64;

    void SetUp() override {
        for (const auto& file : kvwriters::SamplePostEffectFiles())
            ASSERT_TRUE(kvtest::writeFile("app/native/data/" + file.first, file.second));
        ASSERT_TRUE(quarn::init());
        if (!m_gl.open(W, H))
            GTEST_SKIP() << "no headless GL ES 2 context on this machine";
#if defined(__SANITIZE_ADDRESS__)
        // llvmpipe keeps the code it compiles for the first draws.
        __lsan_disable();
#endif
        m_fileSystem = new io::CFileSystem();
        video::SDriverCreationParameters p;
        p.device = &m_device;
        p.fileSystem = m_fileSystem.get();
        p.windowSize = core::dimension2di(W, H);
        m_driver = video::createOpenGLES2Driver(p);
        ASSERT_TRUE(m_driver);
        m_driver->getMaterialRendererManager()->setEffectBuilder(&kvtest::build2DEffect, 0);
        m_drawer = new video::C2DDriver(m_driver);
        m_device.driver = m_driver;
        m_device.drawer = m_drawer;
        m_files = new collada::CResFileManager(m_fileSystem.get());
        m_files->setTextureManager(m_driver->getTextureManager());
        m_scene = boost::intrusive_ptr<CHaldenSceneManager>(new CHaldenSceneManager(m_driver, m_fileSystem), false);
        m_stage.reset(new PostEffects(m_scene.get()));
    }
    void TearDown() override {
        m_stage.reset();
        if (m_scene)
            m_scene->clear();
        m_scene.reset();
        if (m_files)
            m_files->drop();
        if (m_drawer) {
            m_drawer->freeTextures();
            m_drawer->drop();
        }
        if (m_driver) {
            m_driver->setMaterial(boost::intrusive_ptr<video::CMaterial>(), video::IVideoDriver::NO_TECHNIQUE);
            m_driver->getMaterialRendererManager()->removeAllBatchBaker();
            m_driver->getMaterialRendererManager()->clearUnusedInstances();
            m_driver->drop();
        }
        m_fileSystem.reset();
        m_gl.close();
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
        quarn::exit();
    }

    // The scene: top half one colour, bottom half the other.
    void drawScene(video::SColor top, video::SColor bottom) {
        m_driver->beginScene2D();
        m_drawer->draw2DRectangle(top, core::rect<s32>(0, 0, W, H / 2));
        m_drawer->draw2DRectangle(bottom, core::rect<s32>(0, H / 2, W, H));
        m_driver->endScene2D();
    }
    // One frame: the scene between the stage's calls.
    void frame(video::SColor top, video::SColor bottom, bool twoPass) {
        m_driver->setClearColor(video::SColor(0, 0, 0, 255));
        m_driver->beginScene();
        m_driver->clearBuffers(3);
        m_stage->PreDraw();
        drawScene(top, bottom);
        m_stage->PostDraw(twoPass);
        if (twoPass)
            m_stage->PostDraw_2();
        m_driver->endScene();
    }
    // The pixel at (x, y) from the window's top, as 0xRRGGBB.
    uint32_t at(int x, int y) const { return m_gl.pixel(x, H - 1 - y) >> 8; }

    kvtest::HeadlessGL m_gl;
    kvtest::CBareDevice m_device;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    video::IVideoDriver* m_driver = nullptr;
    video::C2DDriver* m_drawer = nullptr;
    collada::CResFileManager* m_files = nullptr;
    boost::intrusive_ptr<CHaldenSceneManager> m_scene;
    std::unique_ptr<PostEffects> m_stage;
};

bool near(uint32_t seen, uint32_t rgb, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((seen >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

const video::SColor Red(255, 0, 0, 255), Green(0, 255, 0, 255), Blue(0, 0, 255, 255);

TEST_F(PostEffectsScreenshot, TheCapturedSceneComesBackThroughTheActiveEffect) {
    EXPECT_EQ(core::dimension2di(W, H), PostEffects::k_screenSize);
    for (int e = 0; e < EPE_COUNT; ++e)
        EXPECT_TRUE(m_stage->GetEffectParam(EPostEffects(e))->GetMaterial()) << "effect " << e;

    // The first effect copies the picture as it was drawn, the right way up.
    frame(Red, Green, false);
    EXPECT_TRUE(near(at(W / 2, 4), 0xFF0000, 8)) << std::hex << at(W / 2, 4);
    EXPECT_TRUE(near(at(W / 2, H - 5), 0x00FF00, 8)) << std::hex << at(W / 2, H - 5);
    EXPECT_EQ(video::ETFT_NEAREST, m_stage->GetColorTexture(0)->getMinFilter());

    // In two passes through the second texture: the same picture, and the
    // first texture's filter back to linear.
    frame(Red, Green, true);
    EXPECT_TRUE(near(at(W / 2, 4), 0xFF0000, 8)) << std::hex << at(W / 2, 4);
    EXPECT_TRUE(near(at(W / 2, H - 5), 0x00FF00, 8)) << std::hex << at(W / 2, H - 5);
    EXPECT_EQ(video::ETFT_LINEAR, m_stage->GetColorTexture(0)->getMinFilter());

    // The photograph turns red into its sepia grey; its values reach the
    // material.
    m_stage->ActivateEffect(EPE_PHOTO);
    frame(Red, Red, false);
    EXPECT_TRUE(near(at(W / 2, H / 2), 0x513821, 12)) << std::hex << at(W / 2, H / 2);
    const boost::intrusive_ptr<video::CMaterial>& photo = m_stage->GetActiveEffectParam()->GetMaterial();
    float offsetX = 0.f;
    EXPECT_TRUE(photo->getParameter(photo->getMaterialRenderer()->getParameterID("offsetX", 0), 0, offsetX));
    EXPECT_FLOAT_EQ(0.004f, offsetX);
}

TEST_F(PostEffectsScreenshot, TheFlashWorksOnTheOneFrameItCaptured) {
    m_stage->ActivateEffect(EPE_FLASH);
    frame(Red, Green, false);
    EXPECT_TRUE(near(at(W / 2, 4), 0xFF0000, 16)) << std::hex << at(W / 2, 4);
    // The next frames are drawn straight to the screen, and the flash
    // covers them with the frame it holds.
    for (int k = 0; k < 2; ++k) {
        frame(Blue, Blue, false);
        EXPECT_TRUE(near(at(W / 2, 4), 0xFF0000, 16)) << k << ": " << std::hex << at(W / 2, 4);
        EXPECT_TRUE(near(at(W / 2, H - 5), 0x00FF00, 16)) << k << ": " << std::hex << at(W / 2, H - 5);
    }
    // Activated again, it captures the new frame.
    m_stage->ActivateEffect(EPE_FLASH);
    frame(Blue, Blue, false);
    EXPECT_TRUE(near(at(W / 2, 4), 0x0000FF, 16)) << std::hex << at(W / 2, 4);
}

} // namespace
