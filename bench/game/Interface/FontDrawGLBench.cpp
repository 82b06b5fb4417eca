// The 2,000-glyph page drawn for real through the GL ES 2 driver on the
// headless context, with batching: CFont::DrawString beside the floor the
// 2D-quad benchmark of the driver uses, a hand-written GL ES 2 program that
// draws the same quads (same destinations and texture cells) from one
// vertex buffer prepared once, in one call. Both finish the frame on the GPU
// (glFinish), so the times compare whole frames.
#include "CBenchDevice.h"
#include "SGlyphPage.h"

#include "platform/headless.h"

#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IShaderManager.h"

#include <GLES2/gl2.h>
#include "support/Builtin2DEffects.h"
#include "support/OneCallQuads.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::video;

namespace {

const s32 ScreenW = 1024, ScreenH = 600;

// One headless context and started driver for the program, with the font.
struct SGLContext {
    kvplatform::SHeadlessContext egl;
    boost::intrusive_ptr<io::IFileSystem> fileSystem;
    CBenchDevice device;
    IVideoDriver* driver = 0;
    CFont* font = 0;
    std::string page = SGlyphPage::text();

    SGLContext() {
        // The null-driver benchmarks of this program may have started the
        // engine already; a second start is refused and changes nothing.
        quarn::init();
        if (!kvplatform::createHeadlessContext(ScreenW, ScreenH, egl))
            return;
        fileSystem = new io::CFileSystem();
        SDriverCreationParameters parameters;
        parameters.device = &device;
        parameters.fileSystem = fileSystem.get();
        parameters.windowSize = core::dimension2di(ScreenW, ScreenH);
        driver = createOpenGLES2Driver(parameters);
        if (!driver)
            return;
        driver->getMaterialRendererManager()->setEffectBuilder(&kvtest::build2DEffect, 0);
        device.driver = driver;
        device.drawer = new C2DDriver(driver);
        font = SGlyphPage::loadFont(driver);
        if (!font)
            return;
        const CSprite::TTexture& texture = font->GetImage(0);
        if (void* data = texture->lock())
            std::memset(data, 0xC0, SGlyphPage::TEXTURE_SIZE * SGlyphPage::TEXTURE_SIZE * 4);
        texture->unmap();
    }
    static SGLContext& get() {
        static SGLContext context;
        return context;
    }
};

void BM_GLFontDrawString2000Glyphs(benchmark::State& state) {
    SGLContext& c = SGLContext::get();
    if (!c.font) {
        state.SkipWithError("no GL ES 2 driver on this machine");
        return;
    }
    c.driver->setOption(IVideoDriver::EO_BATCHING, true);
    u32 drawCalls = 0;
    for (auto _ : state) {
        c.driver->beginScene();
        c.driver->clearBuffers(1);
        c.driver->beginScene2D();
        benchmark::DoNotOptimize(c.font->DrawString(c.page.c_str(), 0, 0));
        c.driver->endScene2D();
        c.driver->endScene();
        glFinish();
        drawCalls = c.driver->getDrawCall2DCount() + c.driver->getDrawCallCount();
    }
    state.counters["draw calls/frame"] = drawCalls;
    state.SetItemsProcessed(int64_t(state.iterations()) * SGlyphPage::LINES * SGlyphPage::COLUMNS);
}

// The page's quads in one buffer, drawn by a minimal program: the floor.
void BM_GLGlyphQuadsOneBufferOneCall(benchmark::State& state) {
    SGLContext& c = SGLContext::get();
    if (!c.font) {
        state.SkipWithError("no GL ES 2 driver on this machine");
        return;
    }
    const f32 texW = SGlyphPage::TEXTURE_SIZE, texH = SGlyphPage::TEXTURE_SIZE;
    kvtest::COneCallQuads quads(ScreenW, ScreenH);
    for (const SGlyphPage::SQuad& q : SGlyphPage::quads()) {
        const core::rect<s32>& d = q.destination;
        quads.add(d.UpperLeftCorner.X, d.UpperLeftCorner.Y, d.LowerRightCorner.X, d.LowerRightCorner.Y,
                  q.source.UpperLeftCorner.X / texW, q.source.UpperLeftCorner.Y / texH,
                  q.source.LowerRightCorner.X / texW, q.source.LowerRightCorner.Y / texH);
    }
    quads.upload();
    // The driver binds the font's texture on unit 0; the program samples it there.
    c.font->GetImage(0)->bind();

    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        quads.draw();
        glFinish();
    }
    state.counters["draw calls/frame"] = 1;
    state.SetItemsProcessed(int64_t(state.iterations()) * SGlyphPage::LINES * SGlyphPage::COLUMNS);

    quads.release();
    // The driver's program and render state come back; its buffer binding
    // cache does not see this run, which is why it is registered last.
    c.driver->restoreShadowState();
}

} // namespace

BENCHMARK(BM_GLFontDrawString2000Glyphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLGlyphQuadsOneBufferOneCall)->Unit(benchmark::kMicrosecond);
