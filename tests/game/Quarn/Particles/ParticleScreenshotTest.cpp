// The sample explosion started through an effect component in the game's
// scene manager and drawn with the GL ES 2 driver on llvmpipe: its quads
// cover the middle of the frame, the clear colour stays in the corners.
// Probes with a tolerance, never a whole frame.
#include "Quarn/Particles/CEffectComponent.h"
#include "Quarn/Particles/CEffectsManager.h"
#include "Quarn/Particles/CFpsParticleSystemSceneNode.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "support/HeadlessGL.h"
#include "support/VertexColourBlend.h"
#include "writers/EffectsLibraryWriter.h"

#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif


using namespace quarn;

namespace {

const int W = 64, H = 64;

TEST(ParticleScreenshot, AnExplosionDrawsItsQuadsWhereItStands) {
    ASSERT_TRUE(quarn::init());
    kvtest::HeadlessGL gl;
    if (!gl.open(W, H)) {
        quarn::exit();
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    }
#if defined(__SANITIZE_ADDRESS__)
    // llvmpipe keeps the code it compiles for the first draws.
    __lsan_disable();
#endif
    boost::intrusive_ptr<io::IFileSystem> fs(new io::CFileSystem());
    video::SDriverCreationParameters parameters;
    parameters.fileSystem = fs.get();
    parameters.windowSize = core::dimension2di(W, H);
    video::IVideoDriver* driver = video::createOpenGLES2Driver(parameters);
    ASSERT_TRUE(driver);
    driver->getMaterialRendererManager()->setEffectBuilder(&kvtest::buildVertexColourBlend, 0);

    const std::vector<unsigned char> library = kvwriters::WriteEffectsLibrary(kvwriters::SampleEffects());
    CEffectsManager effects;
    ASSERT_EQ(effects.DeserializeBytes(library.data(), library.size()), 0);

    uint32_t centre = 0, corners[4] = {};
    size_t particles = 0;
    bool made = false;
    {
        boost::intrusive_ptr<CHaldenSceneManager> scene(new CHaldenSceneManager(driver, fs), false);
        scene::CCameraSceneNode* camera =
            new scene::CCameraSceneNode(-1, core::vector3df(0, -400, 0), core::vector3df(0, 0, 0), false);
        camera->setUpVector(core::vector3df(0, 0, 1));
        scene->getRootSceneNode()->addChild(camera);
        scene->setActiveCamera(camera);
        camera->drop();

        CEffectComponent::Install(scene.get());
        {
            std::unique_ptr<IEffectComponent> component(IEffectComponent::Create(nullptr, nullptr));
            CEffectComponent* explosion = dynamic_cast<CEffectComponent*>(component.get());
            ASSERT_TRUE(explosion);
            explosion->SetEffectName("explosion");
            explosion->Init();
            explosion->SetVisible(true);
            explosion->Restart();
            made = explosion->IsLoaded();
            // Two animation steps: the burst of the negative start delay,
            // then 100 ms of motion.
            scene->getRootSceneNode()->onAnimate(1000);
            scene->getRootSceneNode()->onAnimate(1100);
            for (CFpsParticleSystemSceneNode* node : explosion->GetNodes())
                particles += node->getNumberOfParticles();
            driver->setClearColor(video::SColor(0, 255, 0, 255));
            driver->beginScene();
            driver->clearBuffers(3);
            scene->drawAll();
            driver->endScene();
            centre = gl.pixel(W / 2, H / 2) >> 8;
            const int at[4][2] = {{1, 1}, {W - 2, 1}, {1, H - 2}, {W - 2, H - 2}};
            for (int i = 0; i < 4; ++i)
                corners[i] = gl.pixel(at[i][0], at[i][1]) >> 8;
        }
        CEffectComponent::Install(nullptr);
        scene->clear();
    }
    driver->setMaterial(boost::intrusive_ptr<video::CMaterial>(), video::IVideoDriver::NO_TECHNIQUE);
    driver->getMaterialRendererManager()->clearUnusedInstances();
    driver->drop();
    gl.close();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    quarn::exit();

    ASSERT_TRUE(made);
    EXPECT_GT(particles, 10u);
    // Fire and flash over the green clear: red high, the clear's green mixed in.
    EXPECT_GE(int(centre >> 16), 200) << std::hex << centre;
    EXPECT_NE(centre, 0x00FF00u);
    for (uint32_t corner : corners)
        EXPECT_EQ(corner, 0x00FF00u) << std::hex << corner;
}

} // namespace
