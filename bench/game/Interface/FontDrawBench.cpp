// A frame of 2,000 glyphs of text (40 lines of 50) drawn by a bitmap font
// through the 2D driver on the null driver, beside a hand-written loop that
// writes the vertices those 2,000 quads make (same destinations, sources and
// colour: each quad clipped, its texture rectangle scaled to the sheet, four
// corners in the GL driver's 2D vertex layout) into an array. The null
// driver accepts each quad and writes nothing, so the font's figure is its
// own cost per glyph (decoding, glyph lookup, layout and the sprite
// painter's per-module work) set against the least a quad can cost.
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

// The 2D vertex the GL driver writes: texture coordinates, colour, position.
struct S2DVertex {
    f32 u, v;
    video::SColor color;
    f32 x, y, z;
};

// One quad's four corners (lower-right, upper-right, lower-left,
// upper-left, the strip order), after clipping the destination and the
// texture rectangle together; false when nothing is left.
inline bool writeQuad(const SGlyphPage::SQuad& q, const core::rect<s32>& clip, f32 scale, video::SColor color,
                      S2DVertex* out) {
    core::rect<s32> d = q.destination;
    core::rect<f32> t((f32)q.source.UpperLeftCorner.X * scale, (f32)q.source.UpperLeftCorner.Y * scale,
                      (f32)q.source.LowerRightCorner.X * scale, (f32)q.source.LowerRightCorner.Y * scale);
    const f32 du = (t.LowerRightCorner.X - t.UpperLeftCorner.X) / (f32)(d.LowerRightCorner.X - d.UpperLeftCorner.X);
    const f32 dv = (t.LowerRightCorner.Y - t.UpperLeftCorner.Y) / (f32)(d.LowerRightCorner.Y - d.UpperLeftCorner.Y);
    if (d.UpperLeftCorner.X < clip.UpperLeftCorner.X) {
        t.UpperLeftCorner.X += du * (f32)(clip.UpperLeftCorner.X - d.UpperLeftCorner.X);
        d.UpperLeftCorner.X = clip.UpperLeftCorner.X;
    }
    if (d.UpperLeftCorner.Y < clip.UpperLeftCorner.Y) {
        t.UpperLeftCorner.Y += dv * (f32)(clip.UpperLeftCorner.Y - d.UpperLeftCorner.Y);
        d.UpperLeftCorner.Y = clip.UpperLeftCorner.Y;
    }
    if (d.LowerRightCorner.X > clip.LowerRightCorner.X) {
        t.LowerRightCorner.X -= du * (f32)(d.LowerRightCorner.X - clip.LowerRightCorner.X);
        d.LowerRightCorner.X = clip.LowerRightCorner.X;
    }
    if (d.LowerRightCorner.Y > clip.LowerRightCorner.Y) {
        t.LowerRightCorner.Y -= dv * (f32)(d.LowerRightCorner.Y - clip.LowerRightCorner.Y);
        d.LowerRightCorner.Y = clip.LowerRightCorner.Y;
    }
    if (d.UpperLeftCorner.X >= d.LowerRightCorner.X || d.UpperLeftCorner.Y >= d.LowerRightCorner.Y)
        return false;
    const f32 left = (f32)d.UpperLeftCorner.X, top = (f32)d.UpperLeftCorner.Y;
    const f32 right = (f32)d.LowerRightCorner.X, bottom = (f32)d.LowerRightCorner.Y;
    out[0] = S2DVertex{t.LowerRightCorner.X, t.LowerRightCorner.Y, color, right, bottom, 0.f};
    out[1] = S2DVertex{t.LowerRightCorner.X, t.UpperLeftCorner.Y, color, right, top, 0.f};
    out[2] = S2DVertex{t.UpperLeftCorner.X, t.LowerRightCorner.Y, color, left, bottom, 0.f};
    out[3] = S2DVertex{t.UpperLeftCorner.X, t.UpperLeftCorner.Y, color, left, top, 0.f};
    return true;
}

// The same quads' vertices, written by hand into an array.
void BM_HandWrittenQuadVertices2000(benchmark::State& state) {
    SContext& c = SContext::get();
    const core::rect<s32> clip = CSprite::GetClip();
    const f32 scale = 1.0f / (f32)SGlyphPage::TEXTURE_SIZE;
    const video::SColor white(255, 255, 255, 255);
    std::vector<S2DVertex> vertices(4 * c.quads.size());
    size_t written = 0;
    for (auto _ : state) {
        S2DVertex* out = vertices.data();
        for (const SGlyphPage::SQuad& q : c.quads) {
            if (writeQuad(q, clip, scale, white, out))
                out += 4;
        }
        written = (size_t)(out - vertices.data());
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = (double)written;
    state.SetItemsProcessed(int64_t(state.iterations()) * SGlyphPage::LINES * SGlyphPage::COLUMNS);
}

} // namespace

BENCHMARK(BM_FontDrawString2000Glyphs);
BENCHMARK(BM_HandWrittenQuadVertices2000);
