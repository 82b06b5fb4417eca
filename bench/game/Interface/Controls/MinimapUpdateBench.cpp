// The minimap's picture of one frame on the largest sample map (64 x 64
// tiles, a 160-pixel minimap on the device's screen): clear, the two fog
// masks of a half-explored fog, and the dots of 80 entities; beside a
// plain fill of the same pixels.
#include <benchmark/benchmark.h>

#include "Interface/Controls/CMinimapImage.h"

#include "Gameplay/Core/Terrain/Grid/FogOfWar.h"

#include <algorithm>
#include <vector>

namespace {

const int Tiles = 64;
const int Side = 160;
const int Entities = 80;

struct SFrameFixture {
    SFrameFixture() : fog(Tiles, Tiles) {
        fog.InitMinimapData(Side);
        fog.SetMinimapLayout(Tiles, Tiles, Side, Side);
        // Sight discs over half the map, then time for them to settle.
        for (int i = 0; i < 12; ++i)
            fog.UpdateArea(4 + (i % 4) * 9, 4 + (i / 4) * 9, 6, 0, true);
        // A row the viewers left: explored but no longer seen.
        for (int i = 0; i < 6; ++i)
            fog.UpdateArea(4 + i * 9, 40, 6, 0, true);
        for (int i = 0; i < 6; ++i)
            fog.UpdateArea(4 + i * 9, 40, 6, 0, false);
        for (int i = 0; i < 50; ++i)
            fog.Update(100);
        layout.width = layout.height = Side;
        layout.mapWidth = layout.mapWidth2 = Tiles;
        layout.mapHeight = layout.mapHeight2 = Tiles;
        layout.shiftX = layout.shiftY = 6;
        image.Resize(Side, Side);
        for (int i = 0; i < Entities; ++i)
            tiles.push_back(quarn::core::vector2di((i * 37) % Tiles, (i * 23) % Tiles));
    }
    FogOfWar fog;
    SMinimapLayout layout;
    CMinimapImage image;
    std::vector<quarn::core::vector2di> tiles;
};

void BM_MinimapFrame(benchmark::State& state) {
    SFrameFixture f;
    for (auto _ : state) {
        f.image.Clear();
        f.image.FillFog(f.fog.GetUnexploredTree(), 1);
        f.image.FillFog(f.fog.GetFoggedTree(), 0);
        for (const quarn::core::vector2di& tile : f.tiles) {
            const quarn::core::vector2di at = f.layout.TileToPixel(tile.X, tile.Y);
            f.image.Dot(at.X, at.Y, 2, CMinimapImage::colorEnemy);
        }
        benchmark::DoNotOptimize(f.image.Pixels());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Side * Side);
}
BENCHMARK(BM_MinimapFrame);

// Baseline: every pixel of the minimap written once.
void BM_PlainFillOfTheSamePixels(benchmark::State& state) {
    std::vector<uint32_t> pixels(size_t(Side) * Side);
    uint32_t value = 0;
    for (auto _ : state) {
        std::fill(pixels.begin(), pixels.end(), ++value);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Side * Side);
}
BENCHMARK(BM_PlainFillOfTheSamePixels);

} // namespace
