// The ground's per-frame work on the largest sample map (64 x 64 tiles), on
// the null driver:
//  - the terrain's index fill when the camera's window moves (the count and
//    fill walks over the window's tiles into the mapped index buffer),
//    beside a plain loop that copies the same tiles' six indices into an
//    array in tile order;
//  - the fog grid's rebuild over the camera's window and over the whole
//    map, beside a plain loop that computes the same vertices' mean alphas
//    from the same fog layer.
// The window is 12 x 8 logical tiles, as the game camera sees, widened by
// the level's margins of 5.
#include "Gameplay/Core/Level/CTerrainMesh.h"
#include "Gameplay/Core/Terrain/Grid/TerrainGrid.h"
#include "Quarn/Io/CMemoryStream.h"
#include "Quarn/SceneNodes/CFogOfWarSceneNode.h"
#include "Quarn/SceneNodes/CTiledTerrainSceneNode.h"
#include "Quarn/SceneNodes/SGroundView.h"
#include "writers/ByteWriter.h"
#include "writers/LevelFileWriter.h"
#include "writers/SampleGround.h"

#include "quarn/core/quarnInit.h"
#include "quarn/video/driver/CNullDriver.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace quarn;

namespace {

const int Side = 64;
const int WindowX = 12, WindowY = 8;

struct SGround {
    SGround() {
        quarn::init();
        std::vector<signed char> flags(size_t(Side) * Side, 0);
        for (int i = 0; i < Side; ++i)
            flags[size_t(i)] = flags[size_t(i * Side)] = 1;
        kvwriters::ByteWriter w;
        kvwriters::LevelFileWriter::terrainBlock(w, kvwriters::BuildSampleGround(Side, flags, 10.f));
        CMemoryStream stream(w.bytes.data(), unsigned(w.bytes.size()), false);
        mesh.Read(stream, Side, Side, 200.f);
        std::vector<int> tileFlags = mesh.GetTileFlags();
        std::vector<float> heights = mesh.GetCornerHeights();
        grid.reset(new TerrainGrid(short(Side), short(Side), tileFlags.data(), heights.data(), mesh.GetBounds()));
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x)
                grid->visibilityTileFromCoord(x, y, 0)->alpha = uint8_t((x * 7 + y * 3) & 0x80);
        driver = new video::CNullDriver(video::SDriverCreationParameters());
        view.terrain = grid.get();
        const int sizes[4] = {Side, Side, Side - 2, Side - 2};
        std::copy(sizes, sizes + 4, view.terrainSizes);
        terrain = new CTiledTerrainSceneNode(driver, -1);
        terrain->Init(mesh, sizes);
        terrain->SetView(&view);
        fog = new CFogOfWarSceneNode(driver, -1);
        fog->Init(120, 120, 128, 128, video::SColor());
        fog->SetView(&view);
    }
    ~SGround() {
        fog->drop();
        terrain->drop();
        driver->drop();
        quarn::exit();
    }
    // The window at one of two places, so that every frame refills.
    void place(int frame) {
        const int x = 20 + (frame & 1) * 8;
        view.view[0] = x;
        view.view[1] = 24;
        view.view[2] = x + WindowX;
        view.view[3] = 24 + WindowY;
    }

    CTerrainMesh mesh;
    std::unique_ptr<TerrainGrid> grid;
    video::CNullDriver* driver;
    SGroundView view;
    CTiledTerrainSceneNode* terrain;
    CFogOfWarSceneNode* fog;
};

SGround& ground() {
    static SGround g;
    return g;
}

void BM_TerrainIndexFill(benchmark::State& state) {
    SGround& g = ground();
    int frame = 0;
    for (auto _ : state) {
        g.place(frame++);
        g.terrain->updateBuffers();
        benchmark::DoNotOptimize(g.terrain->GetGroups().data());
    }
}
BENCHMARK(BM_TerrainIndexFill);

void BM_TerrainIndexFillPlainLoop(benchmark::State& state) {
    SGround& g = ground();
    const std::vector<CTerrainMesh::STileRecord>& tiles = g.mesh.GetTiles();
    std::vector<u16> out(tiles.size() * 6);
    int frame = 0;
    for (auto _ : state) {
        g.place(frame++);
        const int left = std::max(0, g.view.view[0] - 5), right = std::min(Side, g.view.view[2] + 5);
        const int top = std::max(0, g.view.view[1] - 5), bottom = std::min(Side, g.view.view[3] + 5);
        size_t n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const CTerrainMesh::STileRecord& tile = tiles[size_t(y * Side + x)];
                for (u16 index : tile.indices)
                    out[n++] = index;
            }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_TerrainIndexFillPlainLoop);

void BM_FogRebuild(benchmark::State& state) {
    SGround& g = ground();
    const bool whole = state.range(0) != 0;
    g.place(0);
    for (auto _ : state) {
        g.fog->RegenerateGrid(!whole);
        benchmark::DoNotOptimize(g.fog->GetIndexCount());
    }
    state.counters["vertices"] = double(g.fog->GetVertexCount());
}
BENCHMARK(BM_FogRebuild)->Arg(0)->Arg(1);

// The same vertices' alphas: the mean of the four tiles around each, the
// tiles clamped into the grid.
void BM_FogRebuildPlainLoop(benchmark::State& state) {
    SGround& g = ground();
    const bool whole = state.range(0) != 0;
    g.place(0);
    const int cells = Side + 10;
    int x0 = 0, y0 = 0, x1 = cells, y1 = cells;
    if (!whole) {
        x0 = g.view.view[0], x1 = g.view.view[2] + 12, y0 = g.view.view[1], y1 = g.view.view[3] + 10;
    }
    std::vector<u8> alphas(size_t(x1 - x0 + 1) * size_t(y1 - y0 + 1));
    for (auto _ : state) {
        size_t v = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const int lx = std::min(std::max(x - 5, 1), Side - 1), ly = std::min(std::max(y - 5, 1), Side - 1);
                const int sum = g.grid->visibilityTileFromCoordNoTest(lx, ly, 0) +
                                g.grid->visibilityTileFromCoordNoTest(lx - 1, ly, 0) +
                                g.grid->visibilityTileFromCoordNoTest(lx, ly - 1, 0) +
                                g.grid->visibilityTileFromCoordNoTest(lx - 1, ly - 1, 0);
                alphas[v++] = u8(sum / 4);
            }
        benchmark::DoNotOptimize(alphas.data());
    }
    state.counters["vertices"] = double(alphas.size());
}
BENCHMARK(BM_FogRebuildPlainLoop)->Arg(0)->Arg(1);

} // namespace
