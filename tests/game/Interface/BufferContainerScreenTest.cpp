// The quad batch and the point-sprite batch through the GL ES 2 driver on
// llvmpipe, read back: rectangles drawn through the batch (plain, four
// colours, textured, clipped) look as the driver's own 2D rectangles do, and
// points land on their pixels at their sizes.
#include "InterfaceFixtures.h"

#include "Interface/CBufferContainerPointSprites.h"
#include "Interface/CBufferContainerQuads.h"

#include "support/Builtin2DEffects.h"
#include "support/HeadlessGL.h"

#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"
#include "quarn/video/image/STextureDesc.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IShaderManager.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string>

using namespace quarn;
using namespace kvinterface;

namespace {

// For the rectangles the window is two 64 x 64 halves side by side: the batch draws in the left
// one and the driver's copies fall in the right one, so targets have to end at or before x = 64.
const int W = 128, H = 64;
// The driver's copy of each rectangle stands this far right of the batch's.
const int SHIFT = 64;

// The 2D renderers, and for the untextured one without depth a shader
// that takes its point size from the Color1 attribute, as a point-sprite
// effect would.
u16 buildEffects(void* context, video::IVideoDriver* driver, const char* effectName) {
    using namespace video;
    const char* const* names = getStringsInternal((const E_MATERIAL_TYPE*)0);
    if (std::strcmp(effectName, names[EMT_UNLIT_NON_TEXTURED_NO_DEPTH]) != 0)
        return kvtest::build2DEffect(context, driver, effectName);
    const char* vertex = "attribute vec3 position;\n"
                         "attribute vec4 color;\n"
                         "attribute float color1;\n"
                         "uniform mat4 WorldViewProjectionMatrix;\n"
                         "varying vec4 vColor;\n"
                         "void main() { vColor = color; gl_PointSize = color1;\n"
                         "  gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0); }\n";
    boost::intrusive_ptr<IShader> shader =
        driver->getShaderManager()->createShaderFromSources(effectName, vertex, kvtest::fragmentShader2D(false));
    if (!shader)
        return 0xFFFF;
    detail::renderpass::SRenderState noDepth;
    noDepth.setFlag(detail::renderpass::SRenderState::DepthTestEnable, false);
    return kvtest::makeRendererThroughProtocol(*driver->getMaterialRendererManager(), effectName, {},
                                               {{"Main", {{shader, noDepth, {}}}}});
}

// A fresh context, driver and texture for each test. gtest runs TearDown even when SetUp stops
// early, on a failed assertion or a skip, so TearDown has to cope with a driver or drawer that was
// not made.
class BufferContainerScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(quarn::init());
        if (!m_gl.open(W, H))
            GTEST_SKIP() << "no headless GL ES 2 context on this machine";
        // Held by the fixture because the parameters get only a bare pointer; it is released after
        // the driver is dropped.
        m_fileSystem = new io::CFileSystem();
        video::SDriverCreationParameters p = parametersFor(m_device, m_fileSystem.get());
        p.windowSize = core::dimension2di(W, H);
        {
#if defined(__SANITIZE_ADDRESS__)
            // llvmpipe keeps the code it compiles for the first clear.
            __lsan::ScopedDisabler mesaCaches;
#endif
            m_driver = video::createOpenGLES2Driver(p);
        }
        ASSERT_TRUE(m_driver);
        m_driver->getMaterialRendererManager()->setEffectBuilder(&buildEffects, 0);
        m_drawer = new video::C2DDriver(m_driver);
        m_device.driver = m_driver;
        m_device.drawer = m_drawer;
        // Opaque black, the 0x000000FF that the probes expect wherever nothing was drawn.
        m_driver->setClearColor(video::SColor(0, 0, 0, 255));

        // Four 8 x 8 quadrants: red, green / blue, yellow.
        video::STextureDesc desc;
        desc.pixelFormat = video::EPF_R8G8B8A8;
        desc.width = 16;
        desc.height = 16;
        m_texture = m_driver->createTexture("quadrants", desc);
        ASSERT_TRUE(m_texture);
        u8* texels = static_cast<u8*>(m_texture->lock());
        ASSERT_TRUE(texels);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool right = x >= 8, bottom = y >= 8;
                // Four bytes a texel, red first, in rows of 64 bytes: texel (8, 8) starts at (8 *
                // 16 + 8) * 4 = 544.
                u8* t = texels + (y * 16 + x) * 4;
                // Red is off only at the lower left, green is on over the whole right half and
                // blue only at the lower left, which gives red and yellow above, blue and yellow
                // below.
                t[0] = (!bottom || right) ? 255 : 0;
                t[1] = right ? 255 : 0;
                t[2] = bottom && !right ? 255 : 0;
                t[3] = 255;
            }
        m_texture->unmap();
        // Nearest filtering keeps texels unblended when 16 of them are stretched over 24 or 32
        // pixels, so a probe reads one pure colour.
        m_texture->setMinFilter(video::ETFT_NEAREST);
        m_texture->setMagFilter(video::ETFT_NEAREST);
    }
    // Releases in reverse: texture and drawer before the driver, the driver before the file
    // system, and the GL context after them, since deleting GL objects needs a current context.
    void TearDown() override {
        m_texture.reset();
        if (m_drawer) {
            m_drawer->freeTextures();
            m_drawer->drop();
        }
        if (m_driver) {
            // Replaces the last drawn material with none, so that the driver no longer holds it
            // when unused instances are cleared.
            m_driver->setMaterial(boost::intrusive_ptr<video::CMaterial>(), video::IVideoDriver::NO_TECHNIQUE);
            m_driver->getMaterialRendererManager()->removeAllBatchBaker();
            m_driver->getMaterialRendererManager()->clearUnusedInstances();
            m_driver->drop();
        }
        m_fileSystem.reset();
        m_gl.close();
        quarn::exit();
    }

    // RGBA at (x, y), y down from the top of the screen.
    u32 pixel(int x, int y) const { return m_gl.pixel(x, H - 1 - y); }
    static int channel(u32 rgba, int c) { return int((rgba >> (24 - 8 * c)) & 0xFF); }
    // Alpha is left out of the comparison, and a difference equal to the tolerance still passes.
    static bool near(u32 a, u32 b, int tolerance) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(channel(a, c) - channel(b, c)) > tolerance)
                return false;
        return true;
    }

    kvtest::HeadlessGL m_gl;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    CTestDevice m_device;
    video::IVideoDriver* m_driver = 0;
    video::C2DDriver* m_drawer = 0;
    boost::intrusive_ptr<video::ITexture> m_texture;
};

// Draws one list of rectangles twice in the same scene, through the batch and through the driver,
// then compares pixels SHIFT apart. Some probes also name a fixed colour, so that two equally
// wrong halves do not pass.
TEST_F(BufferContainerScreen, RectanglesThroughTheBatchMatchTheDriversOwn) {
    const video::SColor red(255, 0, 0, 255), blue(0, 0, 255, 255), white(255, 255, 255, 255);
    const video::SColor plain[4] = {red, red, red, red};
    // Corner colours: upper-left, lower-left, lower-right, upper-right. Red
    // above, blue below: the batch splits a quad along the other diagonal
    // than the driver's strip, which only a gradient along both axes shows.
    const video::SColor fourColours[4] = {red, blue, blue, red};
    const video::SColor opaque[4] = {white, white, white, white};
    struct SRect {
        TRect target;
        TRect source;
        const video::SColor* colours;
        bool textured;
        bool clipped;
    };
    // The last one is cut to its left half by the clip.
    const SRect rects[] = {
        {TRect(2, 2, 22, 18), TRect(0, 0, 0, 0), plain, false, false},
        {TRect(26, 2, 60, 28), TRect(0, 0, 0, 0), fourColours, false, false},
        {TRect(2, 30, 34, 62), TRect(0, 0, 16, 16), opaque, true, false},
        {TRect(38, 30, 62, 54), TRect(0, 0, 16, 16), opaque, true, true},
    };
    // Keeps 12 of the target's 24 columns and all of its rows, so only the left texels, 0 to 8,
    // remain: red over blue.
    const TRect clip(38, 30, 50, 64);

    CBufferContainerQuads batch(m_driver);
    batch.InitBatchNode();
#if defined(__SANITIZE_ADDRESS__)
    // Lasts to the end of the test, so it also covers what the draws allocate.
    __lsan::ScopedDisabler mesaCaches;
#endif
    m_driver->beginScene();
    m_driver->clearBuffers(1);
    m_driver->beginScene2D();
    for (const SRect& r : rects) {
        // The texture comes first because a change of texture draws what is pending with the old
        // one. Here that happens once, before the third rectangle.
        batch.set2DTexture(r.textured ? m_texture : boost::intrusive_ptr<video::ITexture>());
        batch.add2DRectangle(r.target, r.source, r.colours, r.clipped ? &clip : nullptr);
    }
    // The two textured rectangles are still pending here and would be missing without this call.
    batch.render();
    const core::position2di shift(SHIFT, 0);
    // The clip moves with the copies: x from 38 to 50 becomes 102 to 114.
    const TRect shiftedClip(clip.UpperLeftCorner + shift, clip.LowerRightCorner + shift);
    for (const SRect& r : rects) {
        video::C2DDriver::set2DTexture(m_driver, r.textured ? m_texture : boost::intrusive_ptr<video::ITexture>(),
                                       false);
        m_driver->draw2DRectangle(TRect(r.target.UpperLeftCorner + shift, r.target.LowerRightCorner + shift),
                                  r.source, r.colours, r.clipped ? &shiftedClip : nullptr);
    }
    m_driver->endScene2D();
    m_driver->endScene();

    struct SProbe {
        int x, y;
        u32 expected; // RGBA, 0 where only the match counts
        const char* what;
    };
    // A texture probe is worked out from the pixel's centre: (26, 38) lies 24.5 pixels right of
    // and 8.5 below the corner (2, 30). At two pixels a texel that is texel (12, 4), in the yellow
    // upper right.
    const SProbe probes[] = {
        {12, 10, 0xFF0000FF, "plain rectangle"},
        {1, 10, 0x000000FF, "left of the plain rectangle"},
        {27, 3, 0, "four colours, upper left"},
        {27, 26, 0, "four colours, lower left"},
        {58, 26, 0, "four colours, lower right"},
        {58, 3, 0, "four colours, upper right"},
        {43, 15, 0, "four colours, middle"},
        {10, 38, 0xFF0000FF, "texture, red quadrant"},
        {26, 38, 0xFFFF00FF, "texture, yellow quadrant"},
        {10, 54, 0x0000FFFF, "texture, blue quadrant"},
        {26, 54, 0xFFFF00FF, "texture, yellow lower quadrant"},
        {44, 36, 0xFF0000FF, "clipped texture, red quadrant"},
        {44, 50, 0x0000FFFF, "clipped texture, blue quadrant"},
        {55, 36, 0x000000FF, "clipped away"},
    };
    for (const SProbe& p : probes) {
        const u32 batched = pixel(p.x, p.y), direct = pixel(p.x + SHIFT, p.y);
        EXPECT_TRUE(near(batched, direct, 4)) << p.what << ": batch " << std::hex << batched << ", driver " << direct;
        // The black background is 0x000000FF, not 0, so it is still checked here.
        if (p.expected) {
            EXPECT_TRUE(near(batched, p.expected, 4)) << p.what << ": " << std::hex << batched;
        }
    }
    // The gradient really is one: red on top, blue below, half-way between.
    EXPECT_GT(channel(pixel(27, 3), 0), 200);
    // The gradient runs over 26 rows from y = 2. Row 26 is (26.5 - 2) / 26 = 0.94 of the way down,
    // which gives a blue of about 240.
    EXPECT_GT(channel(pixel(58, 26), 2), 200);
    // Row 15 is 0.52 of the way down, so red is about 123 and blue about 132, both within 16 of
    // 127.
    EXPECT_NEAR(channel(pixel(43, 15), 0), 127, 16);
    EXPECT_NEAR(channel(pixel(43, 15), 2), 127, 16);
}

TEST_F(BufferContainerScreen, PointsLandOnTheirPixelsAtTheirSizes) {
    CBufferContainerPointSprites points(m_driver);
    // No texture selects the untextured renderer without depth, for which buildEffects made the
    // shader that reads the point size.
    points.InitNode(boost::intrusive_ptr<video::ITexture>());
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler mesaCaches;
#endif
    m_driver->beginScene();
    m_driver->clearBuffers(1);
    m_driver->beginScene2D();
    // Pixel centres: a 7-pixel red point, a 1-pixel green one, a 3-pixel blue one.
    points.AddPoint(core::vector3df(20.5f, 20.5f, 0), video::SColor(255, 0, 0, 255), 7.f, 0, 0);
    // A point covers half its size on either side of its centre: size 7 at 20.5 spans 17 to 24,
    // pixels 17 to 23, and size 3 at 100.5 covers pixels 99 to 101.
    points.AddPoint(core::vector3df(60.5f, 40.5f, 0), video::SColor(0, 255, 0, 255), 1.f, 0, 0);
    points.AddPoint(core::vector3df(100.5f, 10.5f, 0), video::SColor(0, 0, 255, 255), 3.f, 0, 0);
    points.render();
    m_driver->endScene2D();
    m_driver->endScene();

    struct SProbe {
        int x, y;
        u32 expected;
        const char* what;
    };
    // The outside probes skip one pixel past each edge: red ends at 23 and 25 is read, green ends
    // at 60 and 62 is read, blue ends at 101 and 103 is read.
    const SProbe probes[] = {
        {20, 20, 0xFF0000FF, "red centre"},     {23, 20, 0xFF0000FF, "red, 3 right"},
        {20, 17, 0xFF0000FF, "red, 3 up"},      {25, 20, 0x000000FF, "red, 5 right"},
        {60, 40, 0x00FF00FF, "green centre"},   {62, 40, 0x000000FF, "green, 2 right"},
        {100, 10, 0x0000FFFF, "blue centre"},   {101, 11, 0x0000FFFF, "blue, corner"},
        {103, 10, 0x000000FF, "blue, 3 right"}, {40, 40, 0x000000FF, "between the points"},
    };
    for (const SProbe& p : probes)
        EXPECT_TRUE(near(pixel(p.x, p.y), p.expected, 4)) << p.what << ": " << std::hex << pixel(p.x, p.y);
}

} // namespace
