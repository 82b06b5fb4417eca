// A coloured box drawn through the GL ES 2 driver on llvmpipe, seen from
// above: its top face's colour fills the middle of the frame, the clear
// colour stays round it, and a translucent top blends over the clear colour.
#include "Quarn/SceneNodes/CBoxSceneNode.h"

#include "support/CBareDevice.h"
#include "support/HeadlessGL.h"
#include "support/RendererMaker.h"
#include "support/VertexColourBlend.h"

#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IShaderManager.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <cstring>

using namespace quarn;

namespace {

const int W = 64, H = 64;

class ColouredGeometryScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(quarn::init());
        if (!m_gl.open(W, H))
            GTEST_SKIP() << "no headless GL ES 2 context on this machine";
        m_fileSystem = new io::CFileSystem();
        video::SDriverCreationParameters p;
        p.device = &m_device;
        p.fileSystem = m_fileSystem.get();
        p.windowSize = core::dimension2di(W, H);
        {
#if defined(__SANITIZE_ADDRESS__)
            __lsan::ScopedDisabler mesaCaches;
#endif
            m_driver = video::createOpenGLES2Driver(p);
        }
        ASSERT_TRUE(m_driver);
        m_device.driver = m_driver;
        m_driver->getMaterialRendererManager()->setEffectBuilder(&kvtest::buildUnlitVertexColour, 0);
        m_driver->setClearColor(video::SColor(0, 0, 0, 255));
        m_smgr = boost::intrusive_ptr<scene::CSceneManager>(new scene::CSceneManager(m_driver, m_fileSystem.get()), false);
    }
    void TearDown() override {
        m_smgr.reset();
        if (m_driver) {
            m_driver->setMaterial(boost::intrusive_ptr<video::CMaterial>(), video::IVideoDriver::NO_TECHNIQUE);
            m_driver->getMaterialRendererManager()->clearUnusedInstances();
            m_driver->drop();
        }
        m_fileSystem.reset();
        m_gl.close();
        quarn::exit();
    }

    // One frame of the box seen from straight above, 100 units across.
    void drawFromAbove(CBoxSceneNode* box) {
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler mesaCaches;
#endif
        core::matrix4 projection, view;
        projection.buildProjectionMatrixOrtho(100, 100, 1, 1000);
        view.buildCameraLookAtMatrix(core::vector3df(0, 0, 300), core::vector3df(0, 0, 0), core::vector3df(0, 1, 0));
        m_driver->beginScene();
        m_driver->clearBuffers(3);
        m_driver->setTransform(video::ETS_PROJECTION, projection);
        m_driver->setTransform(video::ETS_VIEW, view);
        box->render(0);
        m_driver->endScene();
    }

    u32 rgb(int x, int y) const { return m_gl.pixel(x, y) >> 8; }

    kvtest::HeadlessGL m_gl;
    kvtest::CBareDevice m_device;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    video::IVideoDriver* m_driver = 0;
    boost::intrusive_ptr<scene::CSceneManager> m_smgr;
};

TEST_F(ColouredGeometryScreenshot, TheTopFaceFillsTheBoxAndBlendsWhenTranslucent) {
    CBoxSceneNode* box = new CBoxSceneNode(-1);
    m_smgr->getRootSceneNode()->addChild(box);
    box->drop();
    box->Init();
    box->updateAbsolutePosition(false);

    // 50 of 100 units: the middle half of the frame is the top face.
    drawFromAbove(box);
    EXPECT_EQ(rgb(W / 2, H / 2), 0xFFFF00u);
    EXPECT_EQ(rgb(W / 4 + 2, H / 4 + 2), 0xFFFF00u);
    EXPECT_EQ(rgb(2, 2), 0x000000u);
    EXPECT_EQ(rgb(W - 3, H / 2), 0x000000u);

    // A half-transparent white top, and a fully transparent floor: the top
    // blends over the black of the clear.
    box->ChangeFaceColor(0, video::SColor(255, 255, 255, 128));
    box->ChangeFaceColor(1, video::SColor(0, 0, 0, 0));
    drawFromAbove(box);
    const u32 centre = rgb(W / 2, H / 2);
    const int red = int(centre >> 16), blue = int(centre & 0xFF);
    EXPECT_NEAR(red, 128, 3) << std::hex << centre;
    EXPECT_NEAR(blue, 128, 3) << std::hex << centre;
}

} // namespace
