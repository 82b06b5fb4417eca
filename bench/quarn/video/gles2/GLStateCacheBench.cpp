// GL calls and time per frame of 1,000 draws' render states over 10
// materials: through the driver's state cache (materials in draw order and
// sorted), beside setting every state at every draw. The draw calls
// themselves are left out, so the figures are the state traffic alone.

#include "CGLCallRecorder.h"
#include "COpenGLES2Driver.h"
#include "GLEnumMaps.h"
#include "SBenchDriver.h"

#include "quarn/video/driver/material/SRenderState.h"

#include <benchmark/benchmark.h>

using namespace quarn;
using namespace quarn::video;
typedef detail::renderpass::SRenderState SPassState;

namespace {

const u32 DrawsPerFrame = 1000;
const u32 MaterialCount = 10;

// Opaque, alpha-blended, additive and decal-like passes in a few variants.
std::vector<SPassState> makeMaterials() {
    // The index alone decides each variant, so every run gets the same ten states. By i % 3,
    // materials 0, 3, 6 and 9 are opaque, 1, 4 and 7 alpha-blended, and 2, 5 and 8 additive.
    std::vector<SPassState> states(MaterialCount);
    for (u32 i = 0; i < MaterialCount; ++i) {
        SPassState& s = states[i];
        const bool blended = i % 3 != 0;
        s.setFlag(SPassState::BlendEnable, blended);
        s.set(SPassState::BlendFactorSrc, blended ? EBF_SRC_ALPHA : EBF_ONE);
        s.set(SPassState::BlendFactorDest, i % 3 == 2 ? EBF_ONE : blended ? EBF_ONE_MINUS_SRC_ALPHA : EBF_ZERO);
        // Blended passes test depth but do not write it.
        s.setFlag(SPassState::DepthMask, !blended);
        s.set(SPassState::DepthFunc, i == 7 ? ECF_EQUAL : ECF_LEQUAL);
        // Culling is off for materials 3 and 7 only.
        s.setFlag(SPassState::CullFaceEnable, i % 4 != 3);
        s.setFlag(SPassState::PolygonOffsetFillEnable, i == 5);
        s.polygonOffsetFactor = i == 5 ? -1.0f : 0.0f;
        s.lineWidth = i == 9 ? 2.0f : 1.0f;
    }
    return states;
}

// Every state a pass carries, issued whether or not it changed.
void applyUncached(const SPassState& s) {
    // Calls go straight to the function table and past the driver, whose cache does not learn of
    // them. SBenchDriver::get() restores that cache before the next benchmark uses it.
    const detail::SGLFunctions& gl = detail::gl();
    const auto capability = [&gl](GLenum c, bool on) { on ? gl.glEnable(c) : gl.glDisable(c); };
    capability(GL_BLEND, s.getFlag(SPassState::BlendEnable));
    gl.glBlendEquation(detail::lookUpGL(detail::BlendEquationMap, s.getBlendEquation()));
    gl.glBlendFunc(detail::lookUpGL(detail::BlendFactorMap, s.getBlendFactorSrc()),
                   detail::lookUpGL(detail::BlendFactorMap, s.getBlendFactorDest()));
    // Brings 8-bit channels to the 0 to 1 range that OpenGL takes: 255 becomes 1.0 and 51 becomes
    // 0.2.
    gl.glBlendColor(s.blendColor.getRed() / 255.0f, s.blendColor.getGreen() / 255.0f,
                    s.blendColor.getBlue() / 255.0f, s.blendColor.getAlpha() / 255.0f);
    capability(GL_CULL_FACE, s.getFlag(SPassState::CullFaceEnable));
    gl.glCullFace(detail::lookUpGL(detail::FaceCullingMap, s.getCullFace()));
    capability(GL_DEPTH_TEST, s.getFlag(SPassState::DepthTestEnable));
    gl.glDepthFunc(detail::lookUpGL(detail::CompareFuncMap, s.getDepthFunc()));
    capability(GL_POLYGON_OFFSET_FILL, s.getFlag(SPassState::PolygonOffsetFillEnable));
    gl.glPolygonOffset(s.polygonOffsetFactor, s.polygonOffsetUnits);
    capability(GL_SAMPLE_COVERAGE, s.getFlag(SPassState::SampleCoverageEnable));
    gl.glSampleCoverage(s.sampleCoverageValue, s.getFlag(SPassState::SampleCoverageInvert));
    // Stencil is switched off without reading the pass, since makeMaterials sets no stencil state.
    capability(GL_STENCIL_TEST, false);
    gl.glFrontFace(detail::lookUpGL(detail::FaceWindingMap, s.getFrontFace()));
    gl.glDepthMask(s.getFlag(SPassState::DepthMask));
    gl.glLineWidth(s.lineWidth);
    capability(GL_SAMPLE_ALPHA_TO_COVERAGE, s.getFlag(SPassState::SampleAlphaToCoverageEnable));
}

// Runs the shared frame loop and calls apply once per draw with the driver, the materials and the
// draw's index. The three benchmarks differ only in that callable, so loop overhead is the same
// for each.
template <class Apply>
void runFrames(benchmark::State& state, Apply apply) {
    COpenGLES2Driver* driver = SBenchDriver::get().driver;
    if (!driver) {
        state.SkipWithError("no GL ES 2 driver on this machine");
        return;
    }
    const std::vector<SPassState> materials = makeMaterials();
    // Made after the driver has been fetched and its cache restored, so the recorder's lifetime
    // covers just the frames.
    detail::CGLCallRecorder calls;
    u64 frames = 0;
    for (auto _ : state) {
        for (u32 draw = 0; draw < DrawsPerFrame; ++draw)
            apply(*driver, materials, draw);
        ++frames;
    }
    // An average over all frames, which includes the first one, where the cache may still have
    // more to set. The test avoids dividing by zero when no frame ran.
    state.counters["GL calls/frame"] = frames ? (double)calls.totalIssued() / (double)frames : 0.0;
    state.SetItemsProcessed((int64_t)(frames * DrawsPerFrame));
}

void BM_StateCacheMaterialsInDrawOrder(benchmark::State& state) {
    runFrames(state, [](COpenGLES2Driver& driver, const std::vector<SPassState>& materials, u32 draw) {
        // The material changes at every draw: draws 0 to 9 take materials 0 to 9, and draw 10
        // starts over at 0.
        driver.applyPassState(materials[draw % MaterialCount]);
    });
}

void BM_StateCacheMaterialsSorted(benchmark::State& state) {
    runFrames(state, [](COpenGLES2Driver& driver, const std::vector<SPassState>& materials, u32 draw) {
        // Draws 0 to 99 use material 0, 100 to 199 material 1, and so on up to draw 999 with
        // material 9. That leaves nine changes within a frame and one more on wrapping to the
        // next.
        driver.applyPassState(materials[draw * MaterialCount / DrawsPerFrame]);
    });
}

void BM_EveryStateEveryDraw(benchmark::State& state) {
    runFrames(state, [](COpenGLES2Driver&, const std::vector<SPassState>& materials, u32 draw) {
        applyUncached(materials[draw % MaterialCount]);
    });
}

BENCHMARK(BM_StateCacheMaterialsInDrawOrder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateCacheMaterialsSorted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EveryStateEveryDraw)->Unit(benchmark::kMicrosecond);

} // namespace
