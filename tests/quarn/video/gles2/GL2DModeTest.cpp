// 2D mode of the GL ES 2 driver on llvmpipe: the pixel projection, entering
// and leaving the mode, the driver's 2D quad, and pixels drawn through the
// 2D driver (corner colours, batching into one draw, flip-Y of a texture
// target).

#include "GLDriverFixture.h"

#include "CGLSLShaderManager.h"

#include "support/RendererMaker.h"

#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/driver/ITexture.h"

#include <cstring>
#include <string>

using namespace quarn;
using namespace quarn::video;

namespace {

// Positions arrive in pixels. With view and world set to identity in 2D mode, the combined matrix
// is the pixel projection alone. Colour and texture coordinate pass through to be interpolated
// across the quad.
const char* const Vertex2D = "attribute vec3 position;\n"
                             "attribute vec2 texcoord0;\n"
                             "attribute vec4 color;\n"
                             "uniform mat4 WorldViewProjectionMatrix;\n"
                             "varying vec2 uv;\n"
                             "varying vec4 vColor;\n"
                             "void main() { uv = texcoord0; vColor = color;\n"
                             "  gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0); }\n";
// GLSL ES gives fragment shaders no default float precision, so both fragment shaders have to
// declare one.
const char* const Untextured2D = "precision mediump float;\n"
                                 "varying vec4 vColor;\n"
                                 "void main() { gl_FragColor = vColor; }\n";
const char* const Textured2D = "precision mediump float;\n"
                               "uniform sampler2D diffuseMap;\n"
                               "varying vec2 uv;\n"
                               "varying vec4 vColor;\n"
                               "void main() { gl_FragColor = texture2D(diffuseMap, uv) * vColor; }\n";

// The built-in 2D renderers as an effects file would give them, on GLSL.
u16 build2DEffect(void*, IVideoDriver* driver, const char* effectName) {
    // The typed null pointer selects the name table of E_MATERIAL_TYPE, which is indexed by
    // enumerator.
    const char* const* names = getStringsInternal((const E_MATERIAL_TYPE*)0);
    const std::string name(effectName);
    const bool untextured = name == names[EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH];
    // Only three effect names are served. For another name, or when the shader cannot be made, the
    // answer is 0xFFFF in place of a renderer id.
    if (!untextured && name != names[EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH] &&
        name != names[EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH])
        return 0xFFFF;
    // The cast is unchecked, so this builder may only be set on a driver that derives from
    // CProgrammableGLDriver.
    CGLSLShaderManager* shaders = static_cast<CProgrammableGLDriver*>(driver)->getGLSLShaderManager();
    boost::intrusive_ptr<IShader> shader =
        shaders->createShader(effectName, Vertex2D, "", untextured ? Untextured2D : Textured2D, "");
    if (!shader)
        return 0xFFFF;
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    // The built-in 2D types draw without depth, as their names say; the
    // screen has a depth buffer.
    detail::renderpass::SRenderState noDepth;
    noDepth.setFlag(detail::renderpass::SRenderState::DepthTestEnable, false);
    if (untextured)
        return kvtest::makeRendererThroughProtocol(manager, effectName, {}, {{"Main", {{shader, noDepth, {}}}}});
    // The material parameter "tex" is tied to the sampler the fragment shader calls diffuseMap.
    // The untextured variant above has neither.
    return kvtest::makeRendererThroughProtocol(manager, effectName, {{"tex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}},
                                               {{"Main", {{shader, noDepth, {{"tex", "diffuseMap"}}}}}});
}

struct SPixel {
    int r, g, b;
};

class GL2DMode : public kvtest::GLDriverTest {
protected:
    void SetUp() override {
        kvtest::GLDriverTest::SetUp();
        // A failed assertion returns from SetUp at once and leaves m_2D null, which is why
        // TearDown tests its pointers.
        ASSERT_TRUE(startDriver());
        // Set before the 2D driver is created, so that the builder is in place when 2D renderers
        // are asked for by name.
        m_driver->getMaterialRendererManager()->setEffectBuilder(&build2DEffect, 0);
        m_2D = new C2DDriver(m_driver);
        m_driver->setClearColor(SColor(0, 0, 0, 255));
    }
    void TearDown() override {
        if (m_2D) {
            // Its materials let go of their textures while the driver is whole.
            m_2D->freeTextures();
            m_2D->drop();
        }
        // Batch materials hold the last textures drawn; they must go while
        // the OpenGL part of the driver still exists.
        if (m_driver) {
            // The current material goes first, then the bakers, and the unused instances last,
            // since an instance that is still referenced does not count as unused.
            m_driver->setMaterial(boost::intrusive_ptr<CMaterial>(), IVideoDriver::NO_TECHNIQUE);
            m_driver->getMaterialRendererManager()->removeAllBatchBaker();
            m_driver->getMaterialRendererManager()->clearUnusedInstances();
        }
        m_2D = 0;
        kvtest::GLDriverTest::TearDown();
    }
    static const core::matrix4& projection(IVideoDriver& d) { return d.getTransform(ETS_PROJECTION); }
    // Makes a texture from tightly packed RGBA bytes, width * height * 4 of them. With null pixels
    // it makes a render target instead and uploads nothing. The result may be null, so callers
    // assert it.
    boost::intrusive_ptr<ITexture> texture(u32 width, u32 height, const u8* rgba) {
        STextureDesc desc;
        desc.pixelFormat = EPF_R8G8B8A8;
        desc.width = width;
        desc.height = height;
        desc.renderTarget = rgba == 0;
        boost::intrusive_ptr<ITexture> t = m_driver->createTexture("t", desc);
        if (t && rgba) {
            void* data = t->lock();
            if (data)
                std::memcpy(data, rgba, width * height * 4);
            t->unmap();
        }
        if (t) {
            // Nearest filtering keeps texels from blending when a small texture is stretched over
            // the screen, so read-back colours stay flat.
            t->setMinFilter(ETFT_NEAREST);
            t->setMagFilter(ETFT_NEAREST);
        }
        return t;
    }
    // The engine's pixel (x, y), y down, of whatever is bound.
    static SPixel pixel(int x, int y, int height) {
        u8 rgba[4] = {0, 0, 0, 0};
        // OpenGL counts rows from the bottom: with a height of 480, the engine's y = 0 is row 479.
        // Alpha is read but not compared.
        glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return SPixel{rgba[0], rgba[1], rgba[2]};
    }
    static void expectNear(SPixel expected, SPixel actual, int tolerance, const char* what) {
        EXPECT_NEAR(expected.r, actual.r, tolerance) << what;
        EXPECT_NEAR(expected.g, actual.g, tolerance) << what;
        EXPECT_NEAR(expected.b, actual.b, tolerance) << what;
    }
    // Draws one untextured rectangle and flushes it, so that its pixels can be read back. Batching
    // is on in 2D mode, and without the flush the quad could still be waiting in the batch.
    // Callers enter 2D mode first.
    void drawGradient(const core::rect<s32>& r, const SColor corners[4]) {
#if defined(__SANITIZE_ADDRESS__)
        // llvmpipe keeps the code it compiles for the first draws.
        __lsan::ScopedDisabler mesaCaches;
#endif
        m_2D->set2DTexture(boost::intrusive_ptr<ITexture>(), false);
        m_driver->draw2DRectangle(r, core::rect<s32>(0, 0, 0, 0), corners, 0);
        m_driver->flush();
    }

    C2DDriver* m_2D = 0;
};

TEST_F(GL2DMode, ProjectionMapsPixelsOfThe800By480Viewport) {
    m_driver->onResize(core::dimension2di(800, 480));
    ASSERT_EQ(core::rect<s32>(0, 0, 800, 480), m_driver->getCurrentRenderTarget()->getViewport());
    m_driver->set2DProjection();
    const core::matrix4& m = projection(*m_driver);
    // The scales are 2/800 = 0.0025 and -2/480, negative because y runs down. The offsets are -1
    // and 1 shifted by 0.375 of a pixel: -1 + 0.375 * 0.0025 = -0.9990625 and 1 - 0.375 * 2/480 =
    // 0.9984375. Depth becomes 0.5 * z + 0.5.
    const f32 expected[16] = {0.0025f, 0, 0, 0, 0, -0.004166667f, 0, 0, 0, 0, 0.5f, 0, -0.9990625f, 0.9984375f, 0.5f, 1};
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], m[i], 1e-7f) << "m" << i;
    // The matrix carries a flag for being a known identity; it has to be off once projection
    // values are written.
    EXPECT_FALSE(m.getDefinitelyIdentityMatrix());

    // In 2D mode a viewport of another size gets its own projection.
    m_driver->beginScene2D();
    // No call to set2DProjection follows: in 2D mode the new viewport alone must change the
    // projection, here to 2/400 = 0.005 across.
    m_driver->getCurrentRenderTarget()->setViewport(core::rect<s32>(0, 0, 400, 240));
    EXPECT_NEAR(0.005f, projection(*m_driver)[0], 1e-7f);
    EXPECT_NEAR(-2.f / 240.f, projection(*m_driver)[5], 1e-7f);
    m_driver->endScene2D();
}

TEST_F(GL2DMode, EndingTheModePutsBackBatchingAndTheTransforms) {
    // Three different matrices, so that a transform put back into the wrong slot would not compare
    // equal.
    core::matrix4 view, world, perspective;
    view.setTranslation(core::vector3df(1, 2, 3));
    world.setTranslation(core::vector3df(-4, 5, 6));
    perspective[0] = 1.5f;
    perspective[11] = -1.f;
    for (const bool batching : {false, true}) {
        SCOPED_TRACE(batching ? "batching on" : "batching off");
        m_driver->setOption(IVideoDriver::EO_BATCHING, batching);
        m_driver->setTransform(ETS_VIEW, view);
        m_driver->setTransform(ETS_WORLD, world);
        m_driver->setTransform(ETS_PROJECTION, perspective);
        ASSERT_TRUE(m_driver->beginScene2D());
        EXPECT_EQ(1u, m_driver->getSceneMode());
        // Expected in both rounds: the mode turns batching on whatever the option was, and
        // endScene2D has to put the caller's value back.
        EXPECT_TRUE(m_driver->getOption(IVideoDriver::EO_BATCHING));
        EXPECT_EQ(core::IdentityMatrix, m_driver->getTransform(ETS_VIEW));
        EXPECT_EQ(core::IdentityMatrix, m_driver->getTransform(ETS_WORLD));
        EXPECT_NEAR(2.f / Width, projection(*m_driver)[0], 1e-7f);
        ASSERT_TRUE(m_driver->endScene2D());
        EXPECT_EQ(2u, m_driver->getSceneMode());
        EXPECT_EQ(batching, m_driver->getOption(IVideoDriver::EO_BATCHING));
        EXPECT_EQ(view, m_driver->getTransform(ETS_VIEW));
        EXPECT_EQ(world, m_driver->getTransform(ETS_WORLD));
        EXPECT_EQ(perspective, m_driver->getTransform(ETS_PROJECTION));
    }
}

TEST_F(GL2DMode, QuadCornersTakeTextureCoordinatesAndClipping) {
    const boost::intrusive_ptr<ITexture> t = texture(128, 64, 0);
    ASSERT_TRUE(t);
    // The red values 1 to 4 serve as tags that show which input corner reached which vertex.
    const SColor c[4] = {SColor(1, 0, 0, 255), SColor(2, 0, 0, 255), SColor(3, 0, 0, 255), SColor(4, 0, 0, 255)};
#if defined(__SANITIZE_ADDRESS__)
    // llvmpipe keeps the code it compiles for the first draws.
    __lsan::ScopedDisabler mesaCaches;
#endif
    m_driver->beginScene2D();
    m_2D->set2DTexture(t, false);
    ASSERT_TRUE(m_driver->draw2DRectangle(core::rect<s32>(10, 20, 74, 52), core::rect<s32>(0, 0, 64, 32), c, 0));
    // The pointer is kept and read again after the later draws, since the driver rewrites the same
    // four vertices for each quad.
    const CCommonGLDriverBase::S2DVertex* v = m_driver->get2DQuadVertices();
    // Lower-right, upper-right, lower-left, upper-left: one strip.
    const f32 expected[4][4] = {{0.5f, 0.5f, 74, 52}, {0.5f, 0, 74, 20}, {0, 0.5f, 10, 52}, {0, 0, 10, 20}};
    // Callers give colours as upper-left, lower-left, lower-right, upper-right, while the strip
    // starts at the lower right, hence the order 2, 3, 1, 0.
    const SColor colours[4] = {c[2], c[3], c[1], c[0]};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(expected[i][0], v[i].u) << i;
        EXPECT_FLOAT_EQ(expected[i][1], v[i].v) << i;
        EXPECT_FLOAT_EQ(expected[i][2], v[i].x) << i;
        EXPECT_FLOAT_EQ(expected[i][3], v[i].y) << i;
        EXPECT_EQ(0.f, v[i].z);
        EXPECT_EQ(colours[i], v[i].color) << i;
    }
    // Nothing of a textured rectangle left: not drawn.
    const core::rect<s32> away(200, 200, 300, 300);
    EXPECT_FALSE(m_driver->draw2DRectangle(core::rect<s32>(10, 20, 74, 52), core::rect<s32>(0, 0, 64, 32), c, &away));

    // Untextured, clipped to nothing: drawn with no area at the clip corner.
    m_2D->set2DTexture(boost::intrusive_ptr<ITexture>(), false);
    const core::rect<s32> clip(60, 60, 100, 100);
    EXPECT_TRUE(m_driver->draw2DRectangle(core::rect<s32>(10, 10, 50, 50), core::rect<s32>(0, 0, 8, 8), c, &clip));
    // The four vertices meet at (50, 50), the corner of the rectangle nearest the clip area. This
    // differs from the textured case above, where false is returned.
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(50.f, v[i].x);
        EXPECT_EQ(50.f, v[i].y);
        EXPECT_EQ(0.f, v[i].u);
    }
    m_driver->endScene2D();
}

TEST_F(GL2DMode, GradientRectangleShowsEachCornerColourAtItsCorner) {
    m_driver->clearBuffers(1);
    // Upper-left red, lower-left green, lower-right blue, upper-right white.
    const SColor corners[4] = {SColor(255, 0, 0, 255), SColor(0, 255, 0, 255), SColor(0, 0, 255, 255),
                               SColor(255, 255, 255, 255)};
    m_driver->beginScene2D();
    drawGradient(core::rect<s32>(0, 0, Width, Height), corners);
    m_driver->endScene2D();
    // The outermost pixel centres lie slightly inside the quad, where the other corners already
    // mix in a little. That is why the tolerance is 16 here and 3 for flat colours.
    const int far = Width - 1, bottom = Height - 1;
    expectNear({255, 0, 0}, pixel(0, 0, Height), 16, "upper left");
    expectNear({0, 255, 0}, pixel(0, bottom, Height), 16, "lower left");
    expectNear({0, 0, 255}, pixel(far, bottom, Height), 16, "lower right");
    expectNear({255, 255, 255}, pixel(far, 0, Height), 16, "upper right");
}

TEST_F(GL2DMode, RectanglesOfOneMaterialAreMergedIntoOneDraw) {
    const SColor white[4] = {SColor(255, 255, 255, 255), SColor(255, 255, 255, 255), SColor(255, 255, 255, 255),
                             SColor(255, 255, 255, 255)};
    m_driver->clearBuffers(1);
    m_driver->beginScene();
    m_driver->beginScene2D();
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler mesaCaches;
#endif
        m_2D->set2DTexture(boost::intrusive_ptr<ITexture>(), false);
        // Eight 4 by 4 squares, 8 pixels apart. Texture and material stay the same and nothing
        // flushes in between, so they can share a batch.
        for (s32 i = 0; i < 8; ++i)
            m_driver->draw2DRectangle(core::rect<s32>(i * 8, 0, i * 8 + 4, 4), core::rect<s32>(0, 0, 0, 0), white, 0);
        m_driver->endScene2D();
        m_driver->endScene();
    }
    // Drawn in 2D mode, the batch counts as one 2D draw call only.
    EXPECT_EQ(1u, m_driver->getDrawCall2DCount());
    EXPECT_EQ(0u, m_driver->getDrawCallCount());
    for (s32 i = 0; i < 8; ++i) {
        // For i = 1 the square covers x from 8 to 11, so pixel 9 is white and pixel 14, in the
        // gap, keeps the black clear colour.
        expectNear({255, 255, 255}, pixel(i * 8 + 1, 1, Height), 3, "drawn");
        expectNear({0, 0, 0}, pixel(i * 8 + 6, 1, Height), 3, "between");
    }
}

TEST_F(GL2DMode, PictureDrawnIntoATextureHasFileOrientation) {
    const boost::intrusive_ptr<ITexture> canvas = texture(16, 8, 0);
    ASSERT_TRUE(canvas);
    boost::intrusive_ptr<IRenderTarget> target = m_driver->createRenderTarget(canvas, 0);
    ASSERT_TRUE(target);
    // From here to the pop, clearing, drawing and glReadPixels work on the canvas instead of the
    // screen.
    m_driver->pushRenderTarget(target);
    m_driver->clearBuffers(1);
    const SColor green[4] = {SColor(0, 255, 0, 255), SColor(0, 255, 0, 255), SColor(0, 255, 0, 255),
                             SColor(0, 255, 0, 255)};
    m_driver->beginScene2D();
    // The top quarter of the picture.
    drawGradient(core::rect<s32>(0, 0, 16, 2), green);
    m_driver->endScene2D();
    // The texture's first rows (OpenGL's rows 0 and 1) hold the top.
    u8 rows[8][16 * 4];
    // Rows are 64 bytes, a multiple of OpenGL's default pack alignment of 4, so they fill the
    // array without padding.
    glReadPixels(0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, rows);
    // Index 4 * 5 + 1 is the green byte of the sixth pixel. The rectangle covers picture rows 0
    // and 1, so row 2 is the first that must be empty.
    EXPECT_EQ(255, rows[0][4 * 5 + 1]);
    EXPECT_EQ(255, rows[1][4 * 5 + 1]);
    EXPECT_EQ(0, rows[2][4 * 5 + 1]);
    EXPECT_EQ(0, rows[7][4 * 5 + 1]);
    // The canvas must stop being the target before it is drawn from, because sampling a texture
    // that is being rendered to is undefined in OpenGL.
    m_driver->popRenderTarget();

    // Drawn on the screen, the texture shows its picture upright.
    m_driver->clearBuffers(1);
    const SColor white[4] = {SColor(255, 255, 255, 255), SColor(255, 255, 255, 255), SColor(255, 255, 255, 255),
                             SColor(255, 255, 255, 255)};
    m_driver->beginScene2D();
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler mesaCaches;
#endif
        // Drawn with its whole 16 by 8 area over the screen and white corners, which leave the
        // texture's colours unchanged.
        m_2D->set2DTexture(canvas, false);
        m_driver->draw2DRectangle(core::rect<s32>(0, 0, Width, Height), core::rect<s32>(0, 0, 16, 8), white, 0);
        m_driver->flush();
    }
    m_driver->endScene2D();
    // The green quarter fills the top of the screen. An upside-down picture would swap these two
    // results.
    expectNear({0, 255, 0}, pixel(Width / 2, 2, Height), 3, "top of the screen");
    expectNear({0, 0, 0}, pixel(Width / 2, Height - 3, Height), 3, "bottom of the screen");
}

} // namespace
