// The render-state cache on its own, on a headless context: which calls
// reach OpenGL (counted by the recording table), when the before-change
// hook runs, and what OpenGL holds afterwards.
#include "CGLCallRecorder.h"
#include "CGLRenderStateCache.h"

#include "quarn/video/driver/material/SRenderState.h"
#include "support/HeadlessGL.h"

#include <gtest/gtest.h>

#include <functional>

namespace quarn {
namespace video {
namespace {

using detail::CGLCallRecorder;
// Two different structs share the name SRenderState, one under renderpass and one under driver.
// The aliases keep them apart, since both applyPass and applyBlock are tested here and read takes
// either.
typedef detail::renderpass::SRenderState SPassState;
typedef detail::driver::SRenderState SBlock;

class GLRenderStateCache : public ::testing::Test {
protected:
    // The order matters: the context has to be open before the OpenGL functions are loaded. A
    // failed ASSERT here also keeps the test body from running without a context.
    void SetUp() override {
        ASSERT_TRUE(m_gl.open(8, 8));
        detail::loadGLFunctions();
        m_cache.setBeforeChange(&GLRenderStateCache::onBeforeChange, this);
    }
    // The hook sees the calls issued so far: a hook that ran after the
    // call would let a flushed batch draw under the new state.
    static void onBeforeChange(void* self) {
        // self is the fixture pointer that SetUp passed to setBeforeChange, so the cast is valid
        // only as long as that registration passes this type.
        GLRenderStateCache& test = *static_cast<GLRenderStateCache*>(self);
        ++test.m_hooks;
        // Without an active recorder this stores 0, so the value tells something only while a test
        // has a CGLCallRecorder in scope.
        test.m_issuedAtHook = CGLCallRecorder::getActive() ? CGLCallRecorder::getActive()->totalIssued() : 0;
    }
    // Asks OpenGL itself and not the cache, so a value that was stored but never sent shows up as
    // a failure.
    static bool enabled(GLenum capability) { return detail::gl().glIsEnabled(capability); }
    static GLint integer(GLenum name) {
        GLint value = 0;
        detail::gl().glGetIntegerv(name, &value);
        return value;
    }

    // Declared before m_cache so that it is destroyed after it: the context outlives the cache.
    kvtest::HeadlessGL m_gl;
    CGLRenderStateCache m_cache;
    // Counts from the start of the test. Tests that use cached setters for preparation set it back
    // to 0 before the part they measure.
    u32 m_hooks = 0;
    u64 m_issuedAtHook = 0;
};

// One row of the setter table. change is run twice with the same value: the first run must be a
// change, the second must not.
struct SSetterCase {
    const char* name;
    std::function<void(CGLRenderStateCache&)> change;
    // EGLE_COUNT: stored only, no OpenGL call.
    detail::E_GL_ENTRY entry;
};

// All rows share one cache, so changes pile up from row to row. A row works only if its value
// differs from what the cache holds when its turn comes.
TEST_F(GLRenderStateCache, SetterCallsTheHookThenOneCallOnChangeAndNothingForTheSameValue) {
    typedef CGLRenderStateCache C;
    // Each value is chosen to differ from the state the cache starts with. Depth test, for
    // example, begins enabled, so its row switches it off and expects glDisable, while blending
    // begins disabled and expects glEnable. Inversion and coverage value are separate fields but
    // share glSampleCoverage, which takes both, so either change sends that one call. A new row
    // must not repeat a value that is already in force.
    const SSetterCase cases[] = {
        {"blend enable", [](C& c) { c.setBlendEnable(true); }, detail::EGLE_glEnable},
        {"blend colour", [](C& c) { c.setBlendColor(SColor(1, 2, 3, 4)); }, detail::EGLE_glBlendColor},
        {"blend equation", [](C& c) { c.setBlendEquation(EBE_SUBTRACT); }, detail::EGLE_glBlendEquation},
        {"blend func", [](C& c) { c.setBlendFunc(EBF_SRC_ALPHA, EBF_ONE); }, detail::EGLE_glBlendFunc},
        {"colour mask", [](C& c) { c.setColorMask(true, false, true, true); }, detail::EGLE_glColorMask},
        {"clear colour", [](C& c) { c.setClearColor(SColor(9, 9, 9, 9)); }, detail::EGLE_glClearColor},
        {"cull enable", [](C& c) { c.setCullFaceEnable(true); }, detail::EGLE_glEnable},
        {"cull face", [](C& c) { c.setCullFace(EFS_FRONT); }, detail::EGLE_glCullFace},
        {"front face", [](C& c) { c.setFrontFace(EFW_CW); }, detail::EGLE_glFrontFace},
        {"depth test", [](C& c) { c.setDepthTestEnable(false); }, detail::EGLE_glDisable},
        {"depth func", [](C& c) { c.setDepthFunc(ECF_GREATER); }, detail::EGLE_glDepthFunc},
        {"depth mask", [](C& c) { c.setDepthMask(false); }, detail::EGLE_glDepthMask},
        {"clear depth", [](C& c) { c.setClearDepth(0.5f); }, detail::EGLE_glClearDepthf},
        {"depth range", [](C& c) { c.setDepthRange(0.25f, 0.75f); }, detail::EGLE_glDepthRangef},
        {"dither", [](C& c) { c.setDitherEnable(true); }, detail::EGLE_glEnable},
        {"line width", [](C& c) { c.setLineWidth(2.0f); }, detail::EGLE_glLineWidth},
        {"offset fill", [](C& c) { c.setPolygonOffsetFillEnable(true); }, detail::EGLE_glEnable},
        {"offset", [](C& c) { c.setPolygonOffset(-1.0f, 2.0f); }, detail::EGLE_glPolygonOffset},
        {"alpha to coverage", [](C& c) { c.setSampleAlphaToCoverageEnable(true); }, detail::EGLE_glEnable},
        {"coverage", [](C& c) { c.setSampleCoverageEnable(true); }, detail::EGLE_glEnable},
        {"coverage invert", [](C& c) { c.setSampleCoverageInvert(true); }, detail::EGLE_glSampleCoverage},
        {"coverage value", [](C& c) { c.setSampleCoverageValue(0.5f); }, detail::EGLE_glSampleCoverage},
        {"scissor test", [](C& c) { c.setScissorEnable(true); }, detail::EGLE_glEnable},
        {"stencil mask", [](C& c) { c.setStencilMask(7); }, detail::EGLE_glStencilMask},
        {"clear stencil", [](C& c) { c.setClearStencil(3); }, detail::EGLE_glClearStencil},
        {"point size", [](C& c) { c.setPointSize(4.0f); }, detail::EGLE_COUNT},
        {"polygon mode front", [](C& c) { c.setPolygonModeFront(EPM_LINE); }, detail::EGLE_COUNT},
        {"polygon mode back", [](C& c) { c.setPolygonModeBack(EPM_POINT); }, detail::EGLE_COUNT},
    };
    for (const SSetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_hooks = 0;
        // A new recorder for each row, so its counts cover this row's two runs and none of the
        // earlier ones.
        CGLCallRecorder calls;
        c.change(m_cache);
        EXPECT_EQ(1u, m_hooks) << "a change calls the hook once";
        EXPECT_EQ(0u, m_issuedAtHook) << "the hook runs before the call";
        // Rows marked EGLE_COUNT must still call the hook once, though they issue nothing. For the
        // others a total of 1 together with a count of 1 for the entry proves that no second call
        // went along.
        const u64 expected = c.entry == detail::EGLE_COUNT ? 0u : 1u;
        EXPECT_EQ(expected, calls.totalIssued());
        if (expected) {
            EXPECT_EQ(1u, calls.count(c.entry));
        }
        // Only the recorder starts again here. m_hooks stays at 1 from the first run, so the check
        // for 1 below means that the second run added none.
        calls.reset();
        c.change(m_cache);
        EXPECT_EQ(1u, m_hooks) << "the same value again calls nothing";
        EXPECT_EQ(0u, calls.total());
    }
}

TEST_F(GLRenderStateCache, ValuesReachOpenGLAndFlipYTurnsTheWinding) {
    m_cache.setBlendFunc(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA);
    m_cache.setDepthFunc(ECF_GREATER);
    m_cache.setCullFaceEnable(true);
    m_cache.setStencilMask(0x0F);
    EXPECT_EQ(GL_SRC_ALPHA, integer(GL_BLEND_SRC_RGB));
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, integer(GL_BLEND_DST_RGB));
    EXPECT_EQ(GL_GREATER, integer(GL_DEPTH_FUNC));
    EXPECT_TRUE(enabled(GL_CULL_FACE));
    // Compares the low eight bits only, so whatever the implementation reports above them does not
    // matter.
    EXPECT_EQ(0x0F, integer(GL_STENCIL_WRITEMASK) & 0xFF);

    m_cache.setFrontFace(EFW_CW);
    EXPECT_EQ(GL_CW, integer(GL_FRONT_FACE));
    // The setters above have already run the hook, so the count restarts before the flip sequence.
    m_hooks = 0;
    // Traced through: the cache holds CW, so flipping sends CCW. Setting CCW while flipped sends
    // CW, and ending the flip sends CCW again. OpenGL's winding changes three times, but the
    // cached value changes once, and that is the one hook call expected at the end.
    m_cache.setFlipY(true);
    EXPECT_EQ(GL_CCW, integer(GL_FRONT_FACE)) << "OpenGL gets the flipped winding";
    EXPECT_EQ(EFW_CW, m_cache.get().frontFace) << "the cache keeps the unflipped one";
    m_cache.setFrontFace(EFW_CCW);
    EXPECT_EQ(GL_CW, integer(GL_FRONT_FACE));
    m_cache.setFlipY(false);
    EXPECT_EQ(GL_CCW, integer(GL_FRONT_FACE));
    EXPECT_EQ(1u, m_hooks) << "only the winding change called the hook, not the flips";
}

TEST_F(GLRenderStateCache, PassAppliesOnlyDifferencesWithoutTheHookAndReadsBack) {
    SPassState pass;
    // Starting from the cache's own values makes the pass equal to the current state, so the five
    // edits that follow are the only differences.
    m_cache.read(pass);
    pass.setFlag(SPassState::BlendEnable, true);
    pass.set(SPassState::BlendFactorSrc, EBF_SRC_ALPHA);
    pass.setFlag(SPassState::DepthMask, false);
    pass.lineWidth = 3.0f;
    pass.pointSize = 5.0f;

    CGLCallRecorder calls;
    m_cache.applyPass(pass);
    EXPECT_EQ(0u, m_hooks) << "the pass switch has flushed already";
    EXPECT_EQ(1u, calls.count(detail::EGLE_glEnable));
    EXPECT_EQ(1u, calls.count(detail::EGLE_glBlendFunc));
    EXPECT_EQ(1u, calls.count(detail::EGLE_glDepthMask));
    EXPECT_EQ(1u, calls.count(detail::EGLE_glLineWidth));
    // Five fields were edited but four calls are expected: pointSize is stored without a call,
    // which the check of the cached value below confirms.
    EXPECT_EQ(4u, calls.totalIssued()) << "nothing else differs";
    EXPECT_TRUE(enabled(GL_BLEND));
    EXPECT_EQ(GL_SRC_ALPHA, integer(GL_BLEND_SRC_RGB));
    EXPECT_EQ(5.0f, m_cache.get().pointSize);

    calls.reset();
    m_cache.applyPass(pass);
    EXPECT_EQ(0u, calls.total()) << "the same pass again is free";

    SPassState read;
    // Reading into a fresh struct shows that applyPass stored the values in the cache as well as
    // sending them.
    m_cache.read(read);
    EXPECT_EQ(pass.getFlag(SPassState::BlendEnable), read.getFlag(SPassState::BlendEnable));
    EXPECT_EQ(pass.getBlendFactorSrc(), read.getBlendFactorSrc());
    EXPECT_EQ(pass.getFlag(SPassState::DepthMask), read.getFlag(SPassState::DepthMask));
    EXPECT_EQ(pass.lineWidth, read.lineWidth);

    // Switching blending off leaves the blend values cached, issuing one call.
    pass.setFlag(SPassState::BlendEnable, false);
    calls.reset();
    m_cache.applyPass(pass);
    EXPECT_EQ(1u, calls.totalIssued());
    EXPECT_FALSE(enabled(GL_BLEND));
    // The source factor set by the first pass must survive, so that enabling blending later
    // compares against what OpenGL really holds.
    EXPECT_EQ(EBF_SRC_ALPHA, m_cache.get().blendSource);
}

TEST_F(GLRenderStateCache, BlockAppliesWithoutTheHookAndKeepsTheCallersBits) {
    SBlock block;
    m_cache.read(block);
    // The top bit stands for a flag that belongs to the caller and not to the cache. It must
    // neither cause a call nor get lost. The other edits switch on scissor test and dither and
    // take blue out of the colour mask, one call each; the depth range makes the fourth.
    block.flags = (block.flags | 0x80000000u | SBlock::ScissorBit | SBlock::DitherBit) & ~SBlock::ColorMaskBlueBit;
    block.depthRangeNear = 0.5f;
    CGLCallRecorder calls;
    m_cache.applyBlock(block);
    EXPECT_EQ(0u, m_hooks);
    EXPECT_EQ(4u, calls.totalIssued()) << "scissor test, dither, colour mask, depth range";
    EXPECT_TRUE(enabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(enabled(GL_DITHER));
    // OpenGL returns the mask as red, green, blue, alpha, so the cleared blue bit is index 2.
    GLboolean mask[4] = {};
    detail::gl().glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && !mask[2] && mask[3]);

    SBlock read;
    // Only the foreign bit is set beforehand. read has to fill in the cache's bits around it: if
    // it assigned the whole word, the top bit would vanish and the comparison with block.flags
    // would fail.
    read.flags = 0x80000000u;
    m_cache.read(read);
    EXPECT_EQ(block.flags, read.flags);
    EXPECT_EQ(0.5f, read.depthRangeNear);
}

TEST_F(GLRenderStateCache, AreaKeysHoldForOneTargetAndOrientation) {
    // A made-up address that serves as an identity in the key. It points to no object, so the
    // cache may compare it but must not dereference it.
    const IRenderTarget* const target = reinterpret_cast<const IRenderTarget*>(0x10);
    const core::rect<s32> r(1, 2, 3, 4);
    // A take returns true when rectangle, orientation or target differs from the last one taken,
    // and remembers the new key. The caller then has to send the area itself; the cache only
    // answers whether that is needed.
    EXPECT_TRUE(m_cache.takeScissor(r, EO_0, 0));
    EXPECT_FALSE(m_cache.takeScissor(r, EO_0, 0)) << "same key: nothing to send";
    EXPECT_TRUE(m_cache.takeScissor(r, EO_0, target)) << "same rectangle on a target goes again";
    EXPECT_TRUE(m_cache.takeScissor(r, EO_90, target)) << "and after a turn";
    EXPECT_EQ(r, m_cache.getScissor().rectangle);
    // The same key was taken as a scissor at the start, yet it is new to the viewport, so the
    // first take succeeds and the second does not.
    EXPECT_TRUE(m_cache.takeViewport(r, EO_0, 0)) << "viewport and scissor keep separate keys";
    EXPECT_FALSE(m_cache.takeViewport(r, EO_0, 0));
    EXPECT_EQ(0u, m_hooks);
}

TEST_F(GLRenderStateCache, ReissuePutsBackWhatForeignCodeChanged) {
    m_cache.setBlendEnable(true);
    m_cache.setBlendEquation(EBE_SUBTRACT);
    m_cache.setDepthFunc(ECF_EQUAL);
    m_cache.setLineWidth(2.0f);
    // Foreign code going round the cache.
    detail::gl().glDisable(GL_BLEND);
    detail::gl().glBlendEquation(GL_FUNC_ADD);
    detail::gl().glDepthFunc(GL_ALWAYS);
    // The test never set the depth test through the cache. Restoring it shows that reissue also
    // sends values still at their initial state, not just those changed by setters.
    detail::gl().glDisable(GL_DEPTH_TEST);

    {
        CGLCallRecorder calls;
        // The argument tells whether the blend equation may be sent. With false the foreign
        // GL_FUNC_ADD stays in OpenGL while the cache still holds EBE_SUBTRACT, so the later call
        // with true can put the subtraction back.
        m_cache.reissue(false);
        EXPECT_EQ(0u, calls.count(detail::EGLE_glBlendEquation)) << "not without the feature";
    }
    EXPECT_TRUE(enabled(GL_BLEND));
    EXPECT_TRUE(enabled(GL_DEPTH_TEST));
    EXPECT_EQ(GL_EQUAL, integer(GL_DEPTH_FUNC));
    EXPECT_EQ(GL_FUNC_ADD, integer(GL_BLEND_EQUATION_RGB));
    m_cache.reissue(true);
    EXPECT_EQ(GL_FUNC_SUBTRACT, integer(GL_BLEND_EQUATION_RGB));
}

} // namespace
} // namespace video
} // namespace quarn
