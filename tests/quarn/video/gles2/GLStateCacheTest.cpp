// The driver's render-state cache, checked by the calls that reach OpenGL
// (through the recording table) and by OpenGL's state read back.

#include "GLDriverFixture.h"

#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/SRenderState.h"

#include <functional>

using namespace quarn;
using namespace quarn::video;
using detail::CGLCallRecorder;

namespace {

// Checks that the driver calls OpenGL only when a render state really changes, and that OpenGL
// then holds the right value. Each test starts with a fresh driver. A CGLCallRecorder counts calls
// from its construction to the end of its scope, so it is created after the setup whose calls must
// not count, or reset in between. Values are read back through the loaded table, not through the
// one the recorder puts in place. The driver's flushes counter tells setters, which flush on a
// change, from pass states and whole blocks, which do not.
class GLStateCache : public kvtest::GLDriverTest {
protected:
    // The base class has to run first. Starting the driver is a step of its own, which lets a test
    // call startDriver again for a driver with default state.
    void SetUp() override {
        kvtest::GLDriverTest::SetUp();
        ASSERT_TRUE(startDriver());
    }
    // Starts from zero, so a query that OpenGL rejects reads as 0 and not as a stray value.
    static GLint integer(GLenum name) {
        GLint value = 0;
        detail::getLoadedGLFunctions().glGetIntegerv(name, &value);
        return value;
    }
    static bool enabled(GLenum capability) { return detail::getLoadedGLFunctions().glIsEnabled(capability); }
    // For rectangles OpenGL answers x, y, width and height, with y counted from the bottom row.
    static void box(GLenum name, GLint out[4]) { detail::getLoadedGLFunctions().glGetIntegerv(name, out); }
};

struct SSetterCase {
    const char* name;
    // Run twice on the same driver. Its value must differ from the driver's default, or the first
    // run would issue nothing.
    std::function<void(IVideoDriver&)> change;
    // The one OpenGL call that the first run must cause.
    detail::E_GL_ENTRY entry;
};

TEST_F(GLStateCache, SetterIssuesOneCallOnChangeAndNoneForTheSameValue) {
    // The values follow from the driver's defaults: depth test and depth mask start on and are
    // switched off here, while the other switches, dither among them, start off and are switched
    // on. The two coverage settings share one OpenGL call, so both expect glSampleCoverage.
    const SSetterCase cases[] = {
        {"blend enable", [](IVideoDriver& d) { d.setBlendEnable(true); }, detail::EGLE_glEnable},
        {"blend colour", [](IVideoDriver& d) { d.setBlendColor(SColor(1, 2, 3, 4)); }, detail::EGLE_glBlendColor},
        {"blend equation", [](IVideoDriver& d) { d.setBlendEquation(EBE_SUBTRACT); }, detail::EGLE_glBlendEquation},
        {"blend func", [](IVideoDriver& d) { d.setBlendFunc(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA); },
         detail::EGLE_glBlendFunc},
        {"colour mask", [](IVideoDriver& d) { d.setColorMask(true, false, true, true); }, detail::EGLE_glColorMask},
        {"clear colour", [](IVideoDriver& d) { d.setClearColor(SColor(9, 9, 9, 9)); }, detail::EGLE_glClearColor},
        {"cull enable", [](IVideoDriver& d) { d.setCullFaceEnable(true); }, detail::EGLE_glEnable},
        {"cull face", [](IVideoDriver& d) { d.setCullFace(EFS_FRONT); }, detail::EGLE_glCullFace},
        {"front face", [](IVideoDriver& d) { d.setFrontFace(EFW_CW); }, detail::EGLE_glFrontFace},
        {"depth test", [](IVideoDriver& d) { d.setDepthTestEnable(false); }, detail::EGLE_glDisable},
        {"depth func", [](IVideoDriver& d) { d.setDepthFunc(ECF_GREATER); }, detail::EGLE_glDepthFunc},
        {"depth mask", [](IVideoDriver& d) { d.setDepthMask(false); }, detail::EGLE_glDepthMask},
        {"clear depth", [](IVideoDriver& d) { d.setClearDepth(0.5f); }, detail::EGLE_glClearDepthf},
        {"depth range", [](IVideoDriver& d) { d.setDepthRange(0.0f, 0.5f); }, detail::EGLE_glDepthRangef},
        {"dither", [](IVideoDriver& d) { d.setDitherEnable(true); }, detail::EGLE_glEnable},
        {"line width", [](IVideoDriver& d) { d.setLineWidth(2.0f); }, detail::EGLE_glLineWidth},
        {"offset fill", [](IVideoDriver& d) { d.setPolygonOffsetFillEnable(true); }, detail::EGLE_glEnable},
        {"offset", [](IVideoDriver& d) { d.setPolygonOffset(1.0f, 1.0f); }, detail::EGLE_glPolygonOffset},
        {"alpha to coverage", [](IVideoDriver& d) { d.setSampleAlphaToCoverageEnable(true); }, detail::EGLE_glEnable},
        {"coverage", [](IVideoDriver& d) { d.setSampleCoverageEnable(true); }, detail::EGLE_glEnable},
        {"coverage value", [](IVideoDriver& d) { d.setSampleCoverageValue(0.5f); }, detail::EGLE_glSampleCoverage},
        {"coverage invert", [](IVideoDriver& d) { d.setSampleCoverageInvert(true); }, detail::EGLE_glSampleCoverage},
        {"scissor enable", [](IVideoDriver& d) { d.setScissorEnable(true); }, detail::EGLE_glEnable},
        {"scissor", [](IVideoDriver& d) { d.setScissor(core::rect<s32>(1, 2, 3, 4)); }, detail::EGLE_glScissor},
        {"stencil mask", [](IVideoDriver& d) { d.setStencilMask(7); }, detail::EGLE_glStencilMask},
        {"clear stencil", [](IVideoDriver& d) { d.setClearStencil(3); }, detail::EGLE_glClearStencil},
    };
    for (const SSetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new driver for each case brings every state back to its default, so no case depends on
        // the one before. The recorder comes after it and misses the calls made at the start.
        ASSERT_TRUE(startDriver());
        CGLCallRecorder calls;
        m_driver->flushes = 0;
        c.change(*m_driver);
        EXPECT_EQ(1u, calls.count(c.entry));
        // Together with the count above, this rules out any further state call beside the expected
        // one.
        EXPECT_EQ(1u, calls.totalIssued());
        // Work queued under the old state has to go out before the state changes, hence one flush;
        // the repeated value below must not add another.
        EXPECT_EQ(1u, m_driver->flushes);
        calls.reset();
        c.change(*m_driver);
        EXPECT_EQ(0u, calls.total());
        EXPECT_EQ(1u, m_driver->flushes);
    }
}

TEST_F(GLStateCache, ValuesReachOpenGL) {
    m_driver->setDepthFunc(ECF_GREATER);
    m_driver->setBlendFunc(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA);
    m_driver->setCullFace(EFS_FRONT_AND_BACK);
    // 0.25 has an exact float form, so the getter can be compared without a tolerance.
    m_driver->setClearDepth(0.25f);
    EXPECT_EQ(GL_GREATER, integer(GL_DEPTH_FUNC));
    EXPECT_EQ(GL_SRC_ALPHA, integer(GL_BLEND_SRC_RGB));
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, integer(GL_BLEND_DST_RGB));
    EXPECT_EQ(GL_FRONT_AND_BACK, integer(GL_CULL_FACE_MODE));
    EXPECT_EQ(ECF_GREATER, m_driver->getDepthFunc());
    EXPECT_EQ(0.25f, m_driver->getClearDepth());
}

TEST_F(GLStateCache, StoredOnlyAndIgnoredStatesIssueNothing) {
    CGLCallRecorder calls;
    // These three are stored only: the getters return the new values although no call is made.
    m_driver->setPointSize(4.0f);
    m_driver->setPolygonModeFront(EPM_LINE);
    m_driver->setPolygonModeBack(EPM_POINT);
    EXPECT_EQ(0u, calls.total());
    EXPECT_EQ(4.0f, m_driver->getPointSize());
    EXPECT_EQ(EPM_LINE, m_driver->getPolygonModeFront());
    EXPECT_EQ(EPM_POINT, m_driver->getPolygonModeBack());

    // This group is ignored altogether. The getters further down still return the defaults, unlike
    // those of the stored states above.
    m_driver->setStencilTestEnable(true);
    m_driver->setStencilFunc(ECF_LESS);
    m_driver->setStencilFuncRef(5);
    m_driver->setStencilFuncMask(1);
    m_driver->setStencilOpFail(ESO_ZERO);
    m_driver->setStencilOpZFail(ESO_ZERO);
    m_driver->setStencilOpZPass(ESO_ZERO);
    m_driver->setPolygonOffsetLineEnable(true);
    m_driver->setPolygonOffsetPointEnable(true);
    EXPECT_EQ(0u, calls.total());
    EXPECT_FALSE(m_driver->getStencilTestEnable());
    EXPECT_EQ(ECF_ALWAYS, m_driver->getStencilFunc());
    EXPECT_EQ(0, m_driver->getStencilFuncRef());
    EXPECT_EQ(255, m_driver->getStencilFuncMask());
    EXPECT_EQ(ESO_KEEP, m_driver->getStencilOpFail());
    EXPECT_FALSE(m_driver->getPolygonOffsetLineEnable());
    // OpenGL's own switch is read as well, since an unchanged getter alone would not show that the
    // test stayed off.
    EXPECT_FALSE(enabled(GL_STENCIL_TEST));
}

TEST_F(GLStateCache, FrontFaceFlipsWhileDrawingIntoATarget) {
    // Flipping mirrors the picture and so reverses the winding on screen. The stored
    // counter-clockwise value therefore reaches OpenGL as GL_CW, and each later setFrontFace is
    // reversed in the same way.
    m_driver->setFlipY(true);
    EXPECT_EQ(GL_CW, integer(GL_FRONT_FACE));
    m_driver->setFrontFace(EFW_CW);
    EXPECT_EQ(GL_CCW, integer(GL_FRONT_FACE));
    m_driver->setFrontFace(EFW_CCW);
    EXPECT_EQ(GL_CW, integer(GL_FRONT_FACE));
    // The getter returns what the caller set, not the reversed value held by OpenGL.
    EXPECT_EQ(EFW_CCW, m_driver->getFrontFace());
    // Back on the screen the stored winding is issued as it is.
    m_driver->getScreenFramebuffer()->bind();
    EXPECT_EQ(GL_CCW, integer(GL_FRONT_FACE));
}

TEST_F(GLStateCache, PassStateIssuesOnlyWhatChanged) {
    typedef detail::renderpass::SRenderState S;
    S coverage;
    coverage.setFlag(S::SampleCoverageEnable, true);
    coverage.sampleCoverageValue = 0.5f;
    CGLCallRecorder calls;
    m_driver->applyPassState(coverage);
    EXPECT_TRUE(enabled(GL_SAMPLE_COVERAGE));
    EXPECT_EQ(1u, calls.count(detail::EGLE_glSampleCoverage));
    // Applying a pass state leaves flushing to the caller, unlike the single setters.
    EXPECT_EQ(0u, m_driver->flushes);
    calls.reset();
    m_driver->applyPassState(coverage);
    EXPECT_EQ(0u, calls.total());

    // A default pass only switches coverage off. The coverage value is not sent while coverage is
    // disabled, so glDisable is the only call.
    m_driver->applyPassState(S());
    EXPECT_FALSE(enabled(GL_SAMPLE_COVERAGE));
    EXPECT_EQ(1u, calls.count(detail::EGLE_glDisable));
    EXPECT_EQ(1u, calls.totalIssued());

    S blended;
    blended.setFlag(S::BlendEnable, true);
    blended.set(S::BlendFactorSrc, EBF_SRC_ALPHA);
    blended.set(S::BlendFactorDest, EBF_ONE_MINUS_SRC_ALPHA);
    blended.setFlag(S::DepthMask, false);
    blended.set(S::FrontFace, EFW_CW);
    blended.lineWidth = 3.0f;
    // Stored without a call, so it adds nothing to the five counted below.
    blended.pointSize = 5.0f;
    // Coverage is off here; its value stays what the first pass set.
    blended.sampleCoverageValue = 0.5f;
    calls.reset();
    m_driver->applyPassState(blended);
    EXPECT_EQ(1u, calls.count(detail::EGLE_glEnable));
    EXPECT_EQ(1u, calls.count(detail::EGLE_glBlendFunc));
    EXPECT_EQ(0u, calls.count(detail::EGLE_glBlendEquation));
    EXPECT_EQ(0u, calls.count(detail::EGLE_glBlendColor));
    EXPECT_EQ(1u, calls.count(detail::EGLE_glDepthMask));
    EXPECT_EQ(1u, calls.count(detail::EGLE_glFrontFace));
    EXPECT_EQ(1u, calls.count(detail::EGLE_glLineWidth));
    // Enable, blend function, depth mask, front face and line width: 1 + 1 + 1 + 1 + 1 = 5. Blend
    // equation and blend colour kept their values and are not sent.
    EXPECT_EQ(5u, calls.totalIssued());
    EXPECT_EQ(5.0f, m_driver->getPointSize());
    EXPECT_TRUE(enabled(GL_BLEND));
    EXPECT_EQ(GL_CW, integer(GL_FRONT_FACE));

    // Reading the cache back as a pass state gives the state applied.
    S read;
    // The comparison covers every field, which is why blended had to repeat the coverage value of
    // 0.5 that the cache still holds.
    m_driver->getRenderState(read);
    EXPECT_EQ(blended, read);
}

TEST_F(GLStateCache, PassWithoutFillOffsetDropsThePreviousFillOffset) {
    typedef detail::renderpass::SRenderState S;
    S fill;
    fill.setFlag(S::PolygonOffsetFillEnable, true);
    fill.polygonOffsetFactor = 2.0f;
    m_driver->applyPassState(fill);
    EXPECT_TRUE(enabled(GL_POLYGON_OFFSET_FILL));
    S lineOnly;
    // The line offset has no switch in OpenGL ES 2. Asking for it must neither keep nor turn on
    // the fill offset left by the pass before.
    lineOnly.setFlag(S::PolygonOffsetLineEnable, true);
    m_driver->applyPassState(lineOnly);
    EXPECT_FALSE(enabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_FALSE(m_driver->getPolygonOffsetFillEnable());
}

TEST_F(GLStateCache, DriverBlockAppliesWithoutFlushAndRoundTrips) {
    detail::driver::SRenderState block;
    // Filling the block from the driver first means that only the fields edited below differ from
    // the current state.
    m_driver->getRenderState(block);
    // The top bit is no render state of the driver; it has to survive the round trip checked at
    // the end.
    block.flags |= 0x80000000u;
    block.clearColor = SColor(255, 128, 0, 255);
    block.flags &= ~detail::driver::SRenderState::ColorMaskGreenBit;
    block.flags |= detail::driver::SRenderState::ScissorBit;
    block.scissor = core::rect<s32>(0, 0, 10, 10);
    m_driver->flushes = 0;
    m_driver->setRenderState(block);
    EXPECT_EQ(0u, m_driver->flushes);
    GLfloat clear[4] = {};
    detail::getLoadedGLFunctions().glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(1.0f, clear[0]);
    // 128 / 255 is about 0.50196, hence the tolerance; 0 and 255 map exactly to 0 and 1.
    EXPECT_NEAR(0.502f, clear[1], 0.001f);
    EXPECT_FLOAT_EQ(0.0f, clear[2]);
    EXPECT_FLOAT_EQ(1.0f, clear[3]);
    EXPECT_TRUE(enabled(GL_SCISSOR_TEST));
    GLboolean mask[4] = {};
    detail::getLoadedGLFunctions().glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // Index 1 is green, the one channel taken out of the block's mask.
    EXPECT_FALSE(mask[1]);

    // The same block again costs nothing, and reads back with the caller's bits.
    CGLCallRecorder calls;
    m_driver->setRenderState(block);
    EXPECT_EQ(0u, calls.total());
    detail::driver::SRenderState read;
    // getRenderState is expected to leave this bit as the caller has it, so it is set beforehand
    // for the flags to equal those of the block.
    read.flags = 0x80000000u;
    m_driver->getRenderState(read);
    EXPECT_EQ(block.flags, read.flags);
    EXPECT_EQ(block.clearColor, read.clearColor);
    EXPECT_EQ(block.scissor, read.scissor);
}

TEST_F(GLStateCache, EmptyViewportIsRefusedAndKeepsTheCache) {
    CGLCallRecorder calls;
    // Left and right are both 10, which makes the width zero.
    EXPECT_FALSE(m_driver->applyViewport(core::rect<s32>(10, 10, 10, 20)));
    EXPECT_EQ(0u, calls.count(detail::EGLE_glViewport));
    // The cached viewport is still the whole screen: setting it again is free.
    EXPECT_TRUE(m_driver->applyViewport(core::rect<s32>(0, 0, Width, Height)));
    EXPECT_EQ(0u, calls.count(detail::EGLE_glViewport));
    EXPECT_TRUE(m_driver->applyViewport(core::rect<s32>(0, 0, 32, 16)));
    EXPECT_EQ(1u, calls.count(detail::EGLE_glViewport));
    GLint viewport[4] = {};
    box(GL_VIEWPORT, viewport);
    // Engine rectangles start at the top, OpenGL's at the bottom.
    EXPECT_EQ(0, viewport[0]);
    // The rectangle ends 16 rows below the top, so its lower edge lies at Height - 16 when counted
    // from the bottom.
    EXPECT_EQ(Height - 16, viewport[1]);
    EXPECT_EQ(32, viewport[2]);
    EXPECT_EQ(16, viewport[3]);
}

TEST_F(GLStateCache, QuarterTurnExchangesScissorSidesAndRotationReissues) {
    const core::rect<s32> strip(0, 0, 30, 10);
    m_driver->setScissor(strip);
    GLint scissor[4] = {};
    box(GL_SCISSOR_BOX, scissor);
    EXPECT_EQ(0, scissor[0]);
    // Unrotated, the strip keeps its 30 x 10 size and only its rows are counted from the other
    // end.
    EXPECT_EQ(Height - 10, scissor[1]);
    EXPECT_EQ(30, scissor[2]);
    EXPECT_EQ(10, scissor[3]);

    m_driver->setOrientation(EO_90);
    CGLCallRecorder calls;
    m_driver->setScissor(strip);
    // The engine rectangle is the same as before, yet it is sent again: the cache must notice that
    // the new orientation turns it into another OpenGL rectangle.
    EXPECT_EQ(1u, calls.count(detail::EGLE_glScissor));
    box(GL_SCISSOR_BOX, scissor);
    EXPECT_EQ(0, scissor[0]);
    EXPECT_EQ(0, scissor[1]);
    // The sides change places, 30 x 10 becoming 10 x 30, and the strip at the engine's top left
    // now starts at OpenGL's origin.
    EXPECT_EQ(10, scissor[2]);
    EXPECT_EQ(30, scissor[3]);
    calls.reset();
    m_driver->setScissor(strip);
    EXPECT_EQ(0u, calls.total());
}

// The same rectangle means another GL rectangle on a texture target (no flip
// of rows there): a target bound after the screen sends its own.
TEST_F(GLStateCache, ViewportAndScissorOfTheSameRectangleGoAgainOnATarget) {
    // Exactly the size of the target made below, so screen and target use equal engine rectangles
    // and only the row order tells them apart.
    const core::rect<s32> corner(0, 0, 16, 8);
    m_driver->getCurrentRenderTarget()->setViewport(corner);
    m_driver->setScissor(corner);
    GLint viewport[4] = {}, scissor[4] = {};
    box(GL_VIEWPORT, viewport);
    box(GL_SCISSOR_BOX, scissor);
    EXPECT_EQ(Height - 8, viewport[1]);
    EXPECT_EQ(Height - 8, scissor[1]);

    STextureDesc desc;
    desc.pixelFormat = EPF_R8G8B8A8;
    desc.width = 16;
    desc.height = 8;
    desc.renderTarget = true;
    const boost::intrusive_ptr<IRenderTarget> target =
        m_driver->createRenderTarget(m_driver->createTexture("target", desc), 0);
    ASSERT_TRUE(target);
    // Pushing the target sends its viewport by itself; the scissor is set by hand on the next line
    // with the rectangle already cached.
    m_driver->pushRenderTarget(target);
    m_driver->setScissor(corner);
    box(GL_VIEWPORT, viewport);
    box(GL_SCISSOR_BOX, scissor);
    // Rows are not turned round on a texture, so y is 0 here where the screen had Height - 8.
    EXPECT_EQ(0, viewport[1]) << "the target's own viewport, not the screen's";
    EXPECT_EQ(16, viewport[2]);
    EXPECT_EQ(8, viewport[3]);
    EXPECT_EQ(0, scissor[1]) << "the target's own scissor, not the screen's";

    // Back on the screen, the screen's rectangles are sent again.
    m_driver->popRenderTarget();
    m_driver->setScissor(corner);
    box(GL_VIEWPORT, viewport);
    box(GL_SCISSOR_BOX, scissor);
    EXPECT_EQ(Height - 8, viewport[1]);
    EXPECT_EQ(Height - 8, scissor[1]);
}

TEST_F(GLStateCache, DepthClearWithMaskOffWritesDepthAndRestoresTheMask) {
    m_driver->setDepthMask(false);
    CGLCallRecorder calls;
    m_driver->clearBuffers(2);
    // glClear obeys the depth mask, so the driver turns it on for the clear and off again
    // afterwards: two calls around one glClear.
    EXPECT_EQ(2u, calls.count(detail::EGLE_glDepthMask));
    EXPECT_EQ(1u, calls.count(detail::EGLE_glClear));
    GLboolean mask = GL_TRUE;
    detail::getLoadedGLFunctions().glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_FALSE(mask);
}

TEST_F(GLStateCache, PendingFullClearBlanksTheMarginsAndClearsTheScreenAreaOnly) {
    m_driver->setClearColor(SColor(255, 0, 0, 255));
    // Leaves a margin of 4 columns at the right and 8 rows at the bottom, and makes the next clear
    // a pending full one.
    m_driver->setFramebufferScreen(core::rect<s32>(0, 0, Width - 4, Height - 8));
    CGLCallRecorder calls;
    {
#if defined(__SANITIZE_ADDRESS__)
        // llvmpipe draws a scissored clear with compiled code it keeps.
        __lsan::ScopedDisabler mesaCaches;
#endif
        m_driver->clearBuffers(1);
    }
    // One clear blanks the whole surface, the other is limited by the scissor to the screen area.
    // The scissor test must be off again afterwards, in OpenGL and in the cache.
    EXPECT_EQ(2u, calls.count(detail::EGLE_glClear));
    EXPECT_FALSE(enabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(m_driver->getScissorEnable());
    // pixel counts rows from the bottom. Column Width - 2 lies in the right margin and row 2
    // further down in the bottom one, so both stay blank; row Height - 2 is near the top, inside
    // the area, and shows the clear colour.
    EXPECT_EQ(0x00000000u, m_gl.pixel(Width - 2, 1));
    EXPECT_EQ(0xFF0000FFu, m_gl.pixel(1, Height - 2));
    EXPECT_EQ(0x00000000u, m_gl.pixel(1, 2));

    // The pending clear happens once.
    calls.reset();
    m_driver->clearBuffers(1);
    EXPECT_EQ(1u, calls.count(detail::EGLE_glClear));
}

TEST_F(GLStateCache, RestoreShadowStatePushesTheCacheBack) {
    m_driver->setDepthFunc(ECF_EQUAL);
    m_driver->setBlendEnable(true);
    const detail::SGLFunctions& gl = detail::getLoadedGLFunctions();
    // These calls bypass the driver, so its cache still says equal and blending on. Setting those
    // values again would send nothing; only restoreShadowState brings OpenGL back in line.
    gl.glDepthFunc(GL_ALWAYS);
    gl.glDisable(GL_BLEND);
    m_driver->restoreShadowState();
    EXPECT_EQ(GL_EQUAL, integer(GL_DEPTH_FUNC));
    EXPECT_TRUE(enabled(GL_BLEND));
}

TEST_F(GLStateCache, TextureUnitCacheBindsOncePerChange) {
    STextureDesc desc;
    desc.pixelFormat = EPF_R8G8B8A8;
    desc.width = desc.height = 4;
    const boost::intrusive_ptr<ITexture> first = m_driver->createTexture("first", desc);
    const boost::intrusive_ptr<ITexture> second = m_driver->createTexture("second", desc);
    ASSERT_TRUE(first && second);
    // Both textures are bound once before counting, which keeps the work of a first bind out of
    // the numbers below.
    first->bind();
    second->bind();

    CGLCallRecorder calls;
    // The unit count is one past the last valid unit, so the call is refused before it reaches
    // OpenGL.
    EXPECT_FALSE(m_driver->setTexture(m_driver->getTextureUnitCount(), first.get(), ETT_2D));
    EXPECT_EQ(0u, calls.total());
    EXPECT_TRUE(m_driver->setTexture(1, first.get(), ETT_2D));
    EXPECT_EQ(1u, calls.count(detail::EGLE_glActiveTexture));
    EXPECT_EQ(1u, calls.count(detail::EGLE_glBindTexture));
    EXPECT_EQ(first.get(), m_driver->getBoundTexture(ETT_2D, 1));
    calls.reset();
    EXPECT_TRUE(m_driver->setTexture(1, first.get(), ETT_2D));
    EXPECT_EQ(0u, calls.total());
    // Another texture on the active unit binds without switching units.
    EXPECT_TRUE(m_driver->setTexture(1, second.get(), ETT_2D));
    EXPECT_EQ(0u, calls.count(detail::EGLE_glActiveTexture));
    EXPECT_EQ(1u, calls.count(detail::EGLE_glBindTexture));
    // A null texture only clears the entry.
    calls.reset();
    // OpenGL keeps the old texture bound; only the driver forgets it, so the next set on this unit
    // has to bind again.
    EXPECT_TRUE(m_driver->setTexture(1, 0, ETT_2D));
    EXPECT_EQ(0u, calls.total());
    EXPECT_EQ(nullptr, m_driver->getBoundTexture(ETT_2D, 1));
    // A changed parameter is sent at the next set on the same unit.
    EXPECT_TRUE(m_driver->setTexture(1, second.get(), ETT_2D));
    // Picks whichever filter is not in use, so the parameter changes whatever the default is.
    second->setMagFilter(second->getMagFilter() == ETFT_LINEAR ? ETFT_NEAREST : ETFT_LINEAR);
    calls.reset();
    EXPECT_TRUE(m_driver->setTexture(1, second.get(), ETT_2D));
    // The texture is still the cached one, so its parameters are sent without a new bind.
    EXPECT_EQ(0u, calls.count(detail::EGLE_glBindTexture));
    EXPECT_GE(calls.count(detail::EGLE_glTexParameteri), 1u);
}

TEST(GLCallRecorder, CountsAndForwardsAndStepsAside) {
    kvtest::HeadlessGL context;
    ASSERT_TRUE(context.open(8, 8));
    const detail::SGLFunctions* before = &detail::gl();
    {
        // While it lives, the recorder replaces the table returned by gl(); the end of the scope
        // puts the former one back, as the pointer comparison after it checks.
        CGLCallRecorder calls;
        EXPECT_NE(before, &detail::gl());
        GLint value = 0;
        detail::gl().glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
        // The size can only come from the real context, which shows that calls are passed on as
        // well as counted.
        EXPECT_GT(value, 0);
        detail::gl().glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        detail::gl().glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(1u, calls.count(detail::EGLE_glGetIntegerv));
        // Equal calls count twice: the recorder filters nothing, so a zero elsewhere in these
        // tests is the driver's doing.
        EXPECT_EQ(2u, calls.count(detail::EGLE_glClearColor));
        EXPECT_EQ(3u, calls.total());
        // Queries count in total() but not in totalIssued(): one glGetIntegerv and two
        // glClearColor give 3 and 2.
        EXPECT_EQ(2u, calls.totalIssued());
        EXPECT_TRUE(detail::gl().glMapBufferOES != 0);
    }
    EXPECT_EQ(before, &detail::gl());
    EXPECT_STREQ("glClearColor", detail::getGLEntryName(detail::EGLE_glClearColor));
    // EGLE_COUNT is one past the last entry and has no name, so the answer is null.
    EXPECT_EQ(nullptr, detail::getGLEntryName(detail::EGLE_COUNT));
}

} // namespace
