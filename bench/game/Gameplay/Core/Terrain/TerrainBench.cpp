#include "Gameplay/Core/Terrain/Grid/FogOfWar.h"
#include "Gameplay/Core/Terrain/Grid/PathPoint.h"
#include "Gameplay/Core/Terrain/Grid/TerrainGrid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <queue>
#include <random>
#include <vector>

// 1000 routes on a 128 x 128 map with scattered walls, by our searches and
// by a textbook A* (8-connected, octile heuristic, std::priority_queue) over
// the same blocked tiles and endpoints; and one fog update of 300 viewers.

namespace {

const int kSide = 128;

struct SMap {
    std::unique_ptr<TerrainGrid> terrain;
    std::vector<std::pair<int, int>> trips; // start, goal tile indices
};

SMap& benchMap() {
    static SMap map;
    if (map.terrain)
        return map;
    std::vector<int> flags(kSide * kSide, 0);
    std::mt19937 random(7);
    // Wall segments of 4 to 20 tiles, horizontal or vertical.
    for (int wall = 0; wall < 300; ++wall) {
        const int x = int(random() % kSide), y = int(random() % kSide), length = 4 + int(random() % 17);
        const bool across = random() % 2;
        for (int i = 0; i < length; ++i) {
            const int wx = across ? x + i : x, wy = across ? y : y + i;
            if (wx < kSide && wy < kSide)
                flags[size_t(wx + wy * kSide)] = 1;
        }
    }
    std::vector<float> heights((kSide + 1) * (kSide + 1), 0.0f);
    const float bounds[6] = {-kSide * 100.0f, -kSide * 100.0f, 0, kSide * 100.0f, kSide * 100.0f, 0};
    map.terrain.reset(new TerrainGrid(kSide, kSide, flags.data(), heights.data(), bounds));
    while (map.trips.size() < 1000) {
        const int a = int(random() % (kSide * kSide)), b = int(random() % (kSide * kSide));
        const Pathfinder& f = map.terrain->GetPathfinder();
        if (f.TerrainTileEmpty(a % kSide, a / kSide) && f.TerrainTileEmpty(b % kSide, b / kSide))
            map.trips.push_back({a, b});
    }
    return map;
}

// Textbook A*: 8 neighbours, diagonal moves only between free orthogonals.
int textbookAStar(const Pathfinder& f, int start, int goal) {
    struct SNode {
        float f;
        int cell;
        bool operator<(const SNode& o) const { return f > o.f; }
    };
    static std::vector<float> g;
    static std::vector<char> closed;
    g.assign(kSide * kSide, 1e30f);
    closed.assign(kSide * kSide, 0);
    const int gx = goal % kSide, gy = goal / kSide;
    const auto octile = [&](int c) {
        const int dx = std::abs(c % kSide - gx), dy = std::abs(c / kSide - gy);
        return float(std::max(dx, dy)) + 0.41421356f * float(std::min(dx, dy));
    };
    std::priority_queue<SNode> open;
    g[size_t(start)] = 0;
    open.push({octile(start), start});
    while (!open.empty()) {
        const SNode n = open.top();
        open.pop();
        if (closed[size_t(n.cell)])
            continue;
        if (n.cell == goal)
            return int(g[size_t(goal)]);
        closed[size_t(n.cell)] = 1;
        const int x = n.cell % kSide, y = n.cell / kSide;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if ((!dx && !dy) || !f.TerrainTileEmpty(x + dx, y + dy))
                    continue;
                if (dx && dy && (!f.TerrainTileEmpty(x + dx, y) || !f.TerrainTileEmpty(x, y + dy)))
                    continue;
                const int c = x + dx + (y + dy) * kSide;
                const float cost = g[size_t(n.cell)] + (dx && dy ? 1.41421356f : 1.0f);
                if (cost < g[size_t(c)]) {
                    g[size_t(c)] = cost;
                    open.push({cost + octile(c), c});
                }
            }
    }
    return -1;
}

void BM_NiceAStar1000Paths(benchmark::State& state) {
    SMap& map = benchMap();
    Pathfinder& f = map.terrain->GetPathfinder();
    int found = 0;
    for (auto _ : state) {
        int total = 0;
        found = 0;
        for (const auto& trip : map.trips) {
            f.SetStartPoint(trip.first % kSide, trip.first / kSide);
            f.SetEndPoint(trip.second % kSide, trip.second / kSide);
            found += f.niceASTAR() == E_PATH_FOUND;
            total += f.GetPathLength();
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["routes"] = found;
}
BENCHMARK(BM_NiceAStar1000Paths)->Unit(benchmark::kMillisecond);

void BM_SmartAStar1000Paths(benchmark::State& state) {
    SMap& map = benchMap();
    Pathfinder& f = map.terrain->GetPathfinder();
    for (auto _ : state) {
        int total = 0;
        for (const auto& trip : map.trips) {
            f.SetStartPoint(trip.first % kSide, trip.first / kSide);
            f.SetEndPoint(trip.second % kSide, trip.second / kSide);
            f.smartASTAR(5, false);
            total += f.GetPathLength();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_SmartAStar1000Paths)->Unit(benchmark::kMillisecond);

void BM_FindPath1000Routes(benchmark::State& state) {
    SMap& map = benchMap();
    PathPoint path;
    for (auto _ : state) {
        int total = 0;
        for (const auto& trip : map.trips) {
            const auto a = map.terrain->GetTileCentre(trip.first % kSide, trip.first / kSide);
            const auto b = map.terrain->GetTileCentre(trip.second % kSide, trip.second / kSide);
            map.terrain->FindPath(a, b, &path, false);
            total += path.GetCount();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_FindPath1000Routes)->Unit(benchmark::kMillisecond);

void BM_TextbookAStar1000Paths(benchmark::State& state) {
    SMap& map = benchMap();
    const Pathfinder& f = map.terrain->GetPathfinder();
    int found = 0;
    for (auto _ : state) {
        int total = 0;
        found = 0;
        for (const auto& trip : map.trips) {
            const int cost = textbookAStar(f, trip.first, trip.second);
            found += cost >= 0;
            total += cost;
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["routes"] = found;
}
BENCHMARK(BM_TextbookAStar1000Paths)->Unit(benchmark::kMillisecond);

// 300 viewers of sight 6 each step one tile, then the fade runs one tick.
void BM_FogUpdate300Units(benchmark::State& state) {
    FogOfWar fog(kSide, kSide);
    fog.InitMinimapData(kSide);
    std::mt19937 random(3);
    std::vector<int> tiles(300);
    for (int& t : tiles) {
        t = int(8 + random() % (kSide - 16)) + (int(8 + random() % (kSide - 16)) << 7);
        fog.MoveSight(0, 6, -1, t);
    }
    int step = 1;
    for (auto _ : state) {
        for (int& t : tiles) {
            fog.MoveSight(0, 6, t, t + step);
            t += step;
        }
        step = -step;
        fog.Update(66);
    }
}
BENCHMARK(BM_FogUpdate300Units)->Unit(benchmark::kMicrosecond);

} // namespace
