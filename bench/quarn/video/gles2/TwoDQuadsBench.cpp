// A frame of 2,000 textured 2D quads drawn through the 2D driver with
// batching on, beside a hand-written GLES2 program that draws the same
// quads at the same places from one vertex buffer in one call. Both finish
// the frame on the GPU (glFinish) so the times compare whole frames; the
// driver's figure also reports the draw calls the batcher made of the frame.

#include "CGLTexture.h"
#include "COpenGLES2Driver.h"
#include "SBenchDriver.h"

#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/driver/ITexture.h"

#include "support/Builtin2DEffects.h"
#include "support/OneCallQuads.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::video;

namespace {

const u32 QuadCount = 2000;
const s32 Screen = SBenchDriver::SIZE;
const s32 QuadSize = 8;

// The program's shared driver with the 2D renderers and a texture to draw.
struct SContext {
    COpenGLES2Driver* driver = 0;
    C2DDriver* drawer = 0;
    boost::intrusive_ptr<ITexture> texture;

    SContext() : driver(SBenchDriver::get().driver) {
        if (!driver)
            return;
        driver->getMaterialRendererManager()->setEffectBuilder(&kvtest::build2DEffect, 0);
        drawer = new C2DDriver(driver);
        STextureDesc desc;
        desc.pixelFormat = EPF_R8G8B8A8;
        desc.width = desc.height = 32;
        texture = driver->createTexture("cells", desc);
        if (texture) {
            if (void* data = texture->lock())
                std::memset(data, 0xC0, 32 * 32 * 4);
            texture->unmap();
        }
    }
    static SContext& get() {
        static SContext instance;
        SBenchDriver::get();
        return instance;
    }
};

core::rect<s32> quadAt(u32 i) {
    const s32 perRow = Screen / QuadSize;
    const s32 x = (s32)(i % (u32)perRow) * QuadSize;
    const s32 y = (s32)((i / (u32)perRow) % (u32)perRow) * QuadSize;
    return core::rect<s32>(x, y, x + QuadSize, y + QuadSize);
}

void BM_2DQuadsThroughThe2DDriver(benchmark::State& state) {
    SContext& c = SContext::get();
    if (!c.driver || !c.texture) {
        state.SkipWithError("no GL ES 2 driver on this machine");
        return;
    }
    c.driver->setOption(IVideoDriver::EO_BATCHING, true);
    u32 drawCalls = 0;
    for (auto _ : state) {
        c.driver->beginScene();
        c.driver->clearBuffers(1);
        c.driver->beginScene2D();
        for (u32 i = 0; i < QuadCount; ++i)
            c.drawer->draw2DImage(c.texture, quadAt(i), core::rect<s32>(0, 0, 16, 16));
        c.driver->endScene2D();
        c.driver->endScene();
        glFinish();
        drawCalls = c.driver->getDrawCall2DCount() + c.driver->getDrawCallCount();
    }
    state.counters["draw calls/frame"] = drawCalls;
    state.SetItemsProcessed((int64_t)state.iterations() * QuadCount);
}

// The driver's 2D projection puts a pixel corner 0.375 pixel right of and
// below its whole-pixel place; the quads of the right column and the bottom
// row then reach just past the viewport, and llvmpipe sends every batch that
// holds one through its clipper.
const float DriverPixelOffset = 0.375f;

// The same quads prepared once in one buffer, drawn 0.375 pixel right of and
// below their whole-pixel places (where the driver's land) or at them.
void drawOneBufferOneCall(benchmark::State& state, float pixelOffset) {
    SContext& c = SContext::get();
    if (!c.driver || !c.texture) {
        state.SkipWithError("no GL ES 2 driver on this machine");
        return;
    }
    kvtest::COneCallQuads quads(Screen, Screen, pixelOffset);
    for (u32 i = 0; i < QuadCount; ++i) {
        const core::rect<s32> r = quadAt(i);
        quads.add(r.UpperLeftCorner.X, r.UpperLeftCorner.Y, r.LowerRightCorner.X, r.LowerRightCorner.Y, 0, 0, .5f, .5f);
    }
    quads.upload();
    c.texture->bind();
    const GLuint textureName = static_cast<CGLTextureBase*>(c.texture.get())->getGLName();

    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textureName);
        quads.draw();
        glFinish();
    }
    state.counters["draw calls/frame"] = 1;
    state.SetItemsProcessed((int64_t)state.iterations() * QuadCount);

    const GLuint buffer = quads.buffer();
    quads.release();
    // The driver's caches must not trust what this run changed behind them.
    c.driver->restoreShadowState();
    for (u32 type = 0; type < EBT_COUNT; ++type)
        c.driver->forgetBuffer((E_BUFFER_TYPE)type, buffer);
}

// The floor a 2D frame can reach: the same quads at the same places.
void BM_2DQuadsOneBufferOneCall(benchmark::State& state) { drawOneBufferOneCall(state, DriverPixelOffset); }

// The quads at their whole-pixel places, none past the viewport: what the
// one call costs without llvmpipe's clipper.
void BM_2DQuadsOneBufferOneCallWholePixels(benchmark::State& state) { drawOneBufferOneCall(state, 0.f); }

BENCHMARK(BM_2DQuadsThroughThe2DDriver)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_2DQuadsOneBufferOneCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_2DQuadsOneBufferOneCallWholePixels)->Unit(benchmark::kMicrosecond);

} // namespace
