// A frame of 2,000 glyphs of text (40 lines of 50) drawn by a bitmap font
// through the 2D driver, beside a hand-written loop that sends the same
// 2,000 quads (same destinations, sources and colour) to the same 2D
// driver. Both run on the null driver, which accepts each quad and draws
// nothing, so the ratio is the font's own cost per glyph: decoding, glyph
// lookup, layout and the sprite painter's per-module work.
#include "CBenchDevice.h"
#include "SGlyphPage.h"

#include "quarn/core/quarnInit.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/ITexture.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace quarn;

namespace {

struct SContext {
    CBenchDevice device;
    video::IVideoDriver* driver = 0;
    CFont* font = 0;
    std::string page = SGlyphPage::text();
    std::vector<SGlyphPage::SQuad> quads = SGlyphPage::quads();

    SContext() {
        quarn::init();
        video::SDriverCreationParameters parameters;
        parameters.device = &device;
        driver = new video::CNullDriver(parameters);
        device.driver = driver;
        device.drawer = new video::C2DDriver(driver);
        driver->setOption(video::IVideoDriver::EO_BATCHING, true);
        font = SGlyphPage::loadFont(driver);
    }
    static SContext& get() {
        static SContext context;
        return context;
    }
};

void BM_FontDrawString2000Glyphs(benchmark::State& state) {
    SContext& c = SContext::get();
    for (auto _ : state) {
        c.driver->beginScene2D();
        benchmark::DoNotOptimize(c.font->DrawString(c.page.c_str(), 0, 0));
        c.driver->endScene2D();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SGlyphPage::LINES * SGlyphPage::COLUMNS);
}

// The same quads, written out by hand: one texture selection, then a
// rectangle per glyph.
void BM_HandWrittenQuads2000(benchmark::State& state) {
    SContext& c = SContext::get();
    const CSprite::TTexture& texture = c.font->GetImage(0);
    const video::SColor white(255, 255, 255, 255);
    const video::SColor corners[4] = {white, white, white, white};
    const core::rect<s32> clip = CSprite::GetClip();
    for (auto _ : state) {
        c.driver->beginScene2D();
        video::C2DDriver::set2DTexture(c.driver, texture, true);
        for (const SGlyphPage::SQuad& q : c.quads)
            c.driver->draw2DRectangle(q.destination, q.source, corners, &clip);
        c.driver->endScene2D();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SGlyphPage::LINES * SGlyphPage::COLUMNS);
}

} // namespace

BENCHMARK(BM_FontDrawString2000Glyphs);
BENCHMARK(BM_HandWrittenQuads2000);
