// A frame of 2,000 glyphs of text (40 lines of 50) drawn by a bitmap font
// through the 2D driver, beside a hand-written loop that sends the same
// 2,000 quads (same destinations, sources and colour) to the same 2D
// driver. Both run on the null driver, which accepts each quad and draws
// nothing, so the ratio is the font's own cost per glyph: decoding, glyph
// lookup, layout and the sprite painter's per-module work.
#include "Interface/CFont.h"

#include "writers/SpriteSheet.h"

#include "quarn/core/IDevice.h"
#include "quarn/core/quarnInit.h"
#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/ITexture.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace quarn;

namespace {

const int LINES = 40;
const int COLUMNS = 50;
const int GLYPH_WIDTH = 10;
const int GLYPH_HEIGHT = 12;
const int CELL = 16;
const int GLYPHS = 96;

class CBenchDevice : public IDevice {
public:
    video::IVideoDriver* getVideoDriver() const override { return driver; }
    video::C2DDriver* get2DDriver() const override { return drawer; }
    video::IVideoDriver* driver = 0;
    video::C2DDriver* drawer = 0;
};

// ASCII glyphs 0 to 95, each cut from its own cell.
std::vector<unsigned char> fontSheet() {
    kvwriters::SSpriteSheet s;
    for (int g = 0; g < GLYPHS; ++g) {
        s.modules.push_back({0, 0, 0, int16_t(g * CELL), 0, GLYPH_WIDTH, GLYPH_HEIGHT});
        s.fmodules.push_back({uint16_t(g), 0, 0, 0});
    }
    s.frames = {{uint8_t(GLYPHS), 0, 0}};
    return kvwriters::writeSpriteSheet(s);
}

std::string text() {
    std::string t;
    for (int line = 0; line < LINES; ++line) {
        for (int c = 0; c < COLUMNS; ++c)
            t += char('!' + (line * COLUMNS + c) % 90);
        t += '\n';
    }
    return t;
}

struct SContext {
    CBenchDevice device;
    video::IVideoDriver* driver = 0;
    CFont* font = 0;
    std::string page = text();

    SContext() {
        quarn::init();
        video::SDriverCreationParameters parameters;
        parameters.device = &device;
        driver = new video::CNullDriver(parameters);
        device.driver = driver;
        device.drawer = new video::C2DDriver(driver);
        driver->setOption(video::IVideoDriver::EO_BATCHING, true);
        video::STextureDesc desc;
        desc.width = GLYPHS * CELL;
        desc.height = CELL;
        const std::vector<unsigned char> bytes = fontSheet();
        io::IReadFile* file = io::createMemoryReadFile(bytes.data(), long(bytes.size()), "bench_font.bsprite", false);
        font = new CFont(driver);
        font->LoadFont(file, {driver->createTexture("bench_font", desc)});
        file->drop();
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
    state.SetItemsProcessed(int64_t(state.iterations()) * LINES * COLUMNS);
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
        for (int line = 0; line < LINES; ++line)
            for (int col = 0; col < COLUMNS; ++col) {
                const int g = 1 + (line * COLUMNS + col) % 90;
                const s32 x = col * GLYPH_WIDTH, y = line * GLYPH_HEIGHT;
                c.driver->draw2DRectangle(core::rect<s32>(x, y, x + GLYPH_WIDTH, y + GLYPH_HEIGHT),
                                          core::rect<s32>(g * CELL, 0, g * CELL + GLYPH_WIDTH, GLYPH_HEIGHT),
                                          corners, &clip);
            }
        c.driver->endScene2D();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * LINES * COLUMNS);
}

} // namespace

BENCHMARK(BM_FontDrawString2000Glyphs);
BENCHMARK(BM_HandWrittenQuads2000);
