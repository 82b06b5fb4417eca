// A laser beam between two points drawn through the game's scene manager
// with the GL ES 2 driver on llvmpipe, seen from above: the beam covers the
// line between its ends, the clear colour stays beside it and past its ends.
// Probes, never a whole frame.
#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "Quarn/SceneNodes/CLaserSceneNode.h"
#include "support/HeadlessGL.h"
#include "support/RendererMaker.h"
#include "support/VertexColourBlend.h"

#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IShaderManager.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cmath>
#include <cstring>
#include <utility>

using namespace quarn;

namespace beam_screenshot_test {

const int W = 64, H = 64;

// The textured blend renderer the beam falls back to without its material
// file; the vertex colour (white) alone shows.
u16 buildBeamGL(void*, video::IVideoDriver* driver, const char* effectName) {
    using namespace video;
    const char* const* names = getStringsInternal((const E_MATERIAL_TYPE*)0);
    if (std::strcmp(effectName, names[EMT_UNLIT_TEXTURED_BLEND]) != 0)
        return CMaterialRendererManager::InvalidId;
    detail::renderpass::SRenderState state;
    // With culling off the beam shows whichever way its winding faces the camera.
    state.setFlag(detail::renderpass::SRenderState::CullFaceEnable, false);
    return kvtest::makeVertexColourRenderer(driver, effectName, state);
}

TEST(BeamScreenshot, ALaserJoinsItsTwoEnds) {
    ASSERT_TRUE(quarn::init());
    // The context is opened before the driver that draws into it. If none can be had, init is
    // still matched by exit before the skip.
    kvtest::HeadlessGL gl;
    if (!gl.open(W, H)) {
        quarn::exit();
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    }
#if defined(__SANITIZE_ADDRESS__)
    // Allocations made from here to __lsan_enable are left out of the leak report.
    __lsan_disable();
#endif
    boost::intrusive_ptr<io::IFileSystem> fs(new io::CFileSystem());
    video::SDriverCreationParameters parameters;
    parameters.fileSystem = fs.get();
    parameters.windowSize = core::dimension2di(W, H);
    video::IVideoDriver* driver = video::createOpenGLES2Driver(parameters);
    ASSERT_TRUE(driver);
    driver->getMaterialRendererManager()->setEffectBuilder(&buildBeamGL, 0);

    // 200 units across the frame at the ground: one pixel is 3.125 units.
    const auto at = [](float x, float y) { return std::pair<int, int>(int(W / 2 + x / 3.125f), int(H / 2 + y / 3.125f)); };
    // The pixels are read while the context is open and compared after everything is shut down.
    uint32_t onBeam[3] = {}, beside[2] = {}, pastEnd = 0, pastStart = 0;
    {
        // The scene lives in its own block so that it is released before the driver it draws with
        // is dropped.
        boost::intrusive_ptr<CHaldenSceneManager> scene(new CHaldenSceneManager(driver, fs), false);
        scene::CCameraSceneNode* camera =
            new scene::CCameraSceneNode(-1, core::vector3df(0, 0, 400), core::vector3df(0, 0, 0), false);
        // 200 units across at the ground, 400 below the eye.
        camera->setFOV(2 * std::atan(100.0f / 400.0f));
        camera->setAspectRatio(1);
        // The camera looks straight down the z axis, so an up vector along z would be parallel to
        // the line of sight.
        camera->setUpVector(core::vector3df(0, 1, 0));
        scene->getRootSceneNode()->addChild(camera);
        scene->setActiveCamera(camera);
        camera->drop();

        CLaserSceneNode* beam = new CLaserSceneNode(scene->getRootSceneNode(), driver);
        beam->drop();
        beam->initNode(boost::intrusive_ptr<video::ITexture>(), 6, 0);
        // A single frame with a period of zero keeps the texture coordinates still.
        beam->InitTexAnim(1, 1, 1, 0, 0);
        beam->setDirectionAndPosition(core::vector3df(-60, 0, 0), core::vector3df(30, 0, 0));
        scene->getRootSceneNode()->onAnimate(16);

        driver->setClearColor(video::SColor(0, 0, 255, 255));
        driver->beginScene();
        driver->clearBuffers(3);
        scene->drawAll();
        driver->endScene();
        const float along[3] = {-50, 0, 25};
        for (int i = 0; i < 3; ++i) {
            const std::pair<int, int> p = at(along[i], 0);
            // The shift drops the alpha byte and leaves red, green and blue, so white reads
            // 0xFFFFFF and the blue clear colour 0x0000FF.
            onBeam[i] = gl.pixel(p.first, p.second) >> 8;
        }
        // The side probes lie 15 units off the axis, well outside the half width of 6. The others
        // lie 20 units past either end, at x = 50 (column 48) and x = -80 (column 6).
        const std::pair<int, int> above = at(0, 15), below = at(0, -15), end = at(50, 0), start = at(-80, 0);
        beside[0] = gl.pixel(above.first, above.second) >> 8;
        beside[1] = gl.pixel(below.first, below.second) >> 8;
        pastEnd = gl.pixel(end.first, end.second) >> 8;
        pastStart = gl.pixel(start.first, start.second) >> 8;
        scene->clear();
    }
    // Setting an empty material makes the driver let go of the last one drawn, so that its
    // renderer can count as unused in the next call. The driver goes before the context, which it
    // needs to free its GL objects.
    driver->setMaterial(boost::intrusive_ptr<video::CMaterial>(), video::IVideoDriver::NO_TECHNIQUE);
    driver->getMaterialRendererManager()->clearUnusedInstances();
    driver->drop();
    gl.close();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    quarn::exit();

    for (uint32_t pixel : onBeam)
        EXPECT_EQ(pixel, 0xFFFFFFu) << std::hex << pixel;
    for (uint32_t pixel : beside)
        EXPECT_EQ(pixel, 0x0000FFu) << std::hex << pixel;
    EXPECT_EQ(pastEnd, 0x0000FFu) << std::hex << pastEnd;
    EXPECT_EQ(pastStart, 0x0000FFu) << std::hex << pastStart;
}

} // namespace beam_screenshot_test
