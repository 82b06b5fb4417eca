#include "Gameplay/Core/Terrain/Grid/FogOfWar.h"
#include "Gameplay/Core/Terrain/Grid/PathPoint.h"
#include "Gameplay/Core/Terrain/Grid/TerrainGrid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <queue>
#include <random>
#include <vector>

// 1000 routes on a 128 x 128 map with scattered walls, by our searches and
// by a textbook A* (8-connected, octile heuristic, std::priority_queue) over
// the same blocked tiles and endpoints; and one fog update of 300 viewers.
// Then the detours of a clash: on a fine grid crowded with units, a unit
// walled in by the others asks for a detour, and the search opens every cell
// it can reach before it gives up; beside it a breadth-first flood of the
// same cells that writes the same bytes, the floor of any search that must
// open them all (what remains is the order the heap keeps).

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

// 240 units of 5 x 5 or 7 x 7 cells scattered over the middle of the fine
// grid, and eight units each boxed in by the others: a detour from the
// grid's left edge to a boxed unit floods the grid around the crowd.
struct SClash {
    Pathfinder finder{kSide, kSide};
    std::vector<std::pair<int, int>> trips; // start, goal fine cells (x + y * 128)
    std::vector<uint32_t> blocked;          // the fine grid's bits, for the baseline
};

SClash& clash() {
    static SClash c;
    if (!c.trips.empty())
        return c;
    Pathfinder& f = c.finder;
    f.InitMicroMatrix(kSide, kSide);
    std::mt19937 random(11);
    for (int unit = 0; unit < 240; ++unit) {
        const int x = 34 + int(random() % 60), y = 34 + int(random() % 60), r = 2 + int(random() % 2);
        f.SetMicroRect(x - r, y - r, x + r, y + r);
    }
    for (int i = 0; i < 8; ++i) {
        const int gx = 20 + 12 * i, gy = 110;
        for (int d = -3; d <= 3; ++d) {
            f.SetMicroPoint(gx + d, gy - 3);
            f.SetMicroPoint(gx + d, gy + 3);
            f.SetMicroPoint(gx - 3, gy + d);
            f.SetMicroPoint(gx + 3, gy + d);
        }
        c.trips.push_back({2 + (10 + 13 * i) * kSide, gx + gy * kSide});
    }
    c.blocked.assign(kSide * kSide / 32, 0u);
    for (int i = 0; i < kSide * kSide; ++i)
        if (!f.MicroTileEmpty(i % kSide, i / kSide))
            c.blocked[size_t(i >> 5)] |= 1u << (i & 31);
    return c;
}

// Cells reachable from a fine cell.
int reachableCells(const SClash& c, int start) {
    std::vector<uint32_t> shut = c.blocked;
    std::vector<int> stack{start};
    shut[size_t(start >> 5)] |= 1u << (start & 31);
    int cells = 0;
    while (!stack.empty()) {
        const int p = stack.back();
        stack.pop_back();
        ++cells;
        for (const int n : {p + 1, p - 1, p + kSide, p - kSide}) {
            if (shut[size_t(n >> 5)] & (1u << (n & 31)))
                continue;
            shut[size_t(n >> 5)] |= 1u << (n & 31);
            stack.push_back(n);
        }
    }
    return cells;
}

void BM_DetourFloodsOfAClash(benchmark::State& state) {
    SClash& c = clash();
    int unreachable = 0;
    for (auto _ : state) {
        for (const auto& trip : c.trips) {
            c.finder.SetStartPoint(trip.first % kSide, trip.first / kSide);
            c.finder.SetEndPoint(trip.second % kSide, trip.second / kSide);
            unreachable += c.finder.smartASTAR(5, true) == E_PATH_UNREACHABLE;
        }
    }
    if (unreachable != int(state.iterations() * c.trips.size()))
        state.SkipWithError("a detour of the clash was not a flood");
    int cells = 0;
    for (const auto& trip : c.trips)
        cells += reachableCells(c, trip.first);
    state.counters["cells_per_flood"] = double(cells) / double(c.trips.size());
    state.counters["ns_per_cell"] =
        benchmark::Counter(double(state.iterations()) * cells, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DetourFloodsOfAClash)->Unit(benchmark::kMicrosecond);

// The same cells, breadth-first from the same starts, with a cost and a
// direction byte written for each.
void BM_BreadthFirstFloodsSameCells(benchmark::State& state) {
    SClash& c = clash();
    std::vector<uint32_t> shut(kSide * kSide / 32);
    std::vector<uint16_t> cost(kSide * kSide);
    std::vector<uint8_t> direction(kSide * kSide);
    std::vector<int> queue(kSide * kSide);
    int opened = 0;
    for (auto _ : state) {
        for (const auto& trip : c.trips) {
            std::copy(c.blocked.begin(), c.blocked.end(), shut.begin());
            size_t head = 0, tail = 0;
            queue[tail++] = trip.first;
            shut[size_t(trip.first >> 5)] |= 1u << (trip.first & 31);
            cost[size_t(trip.first)] = 0;
            const int offsets[4] = {1, -1, kSide, -kSide};
            while (head < tail) {
                const int p = queue[head++];
                for (int d = 0; d < 4; ++d) {
                    const int n = p + offsets[d];
                    uint32_t& word = shut[size_t(n >> 5)];
                    if (word & (1u << (n & 31)))
                        continue;
                    word |= 1u << (n & 31);
                    cost[size_t(n)] = uint16_t(cost[size_t(p)] + 1);
                    direction[size_t(n)] = uint8_t(d);
                    queue[tail++] = n;
                }
            }
            opened += int(tail);
        }
        benchmark::DoNotOptimize(direction.data());
    }
    state.counters["cells_per_flood"] = double(opened) / double(state.iterations() * c.trips.size());
    state.counters["ns_per_cell"] = benchmark::Counter(double(opened), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BreadthFirstFloodsSameCells)->Unit(benchmark::kMicrosecond);

} // namespace
