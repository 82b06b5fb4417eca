/*
 * Tests the path finder from its parts up: the open list's heap, the blocked bits of the terrain
 * and fine grids, the saved search state, and the two searches niceASTAR and smartASTAR. A search
 * takes its ends from SetStartPoint and SetEndPoint, returns a status, and leaves a route that is
 * read back from the goal to the start. Its direction bytes outlive it and weigh on the next
 * niceASTAR, so the order of searches on one finder matters. Besides fixed maps, the results are
 * held against simpler models: a breadth-first flood, a swapping heap and a reference search.
 */
#include "AsciiGrid.h"

#include "Gameplay/Core/Terrain/Grid/Pathfinder.h"

#include "Application/Data/RTSStream.h"
#include "support/CGameLogCapture.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <vector>

using terraintest::AsciiGrid;
using terraintest::drawRoute;

namespace {

// A heap entry holds its priority in the upper 16 bits and its cell in the lower 16, so both must
// lie in 0..65535. Priority 7 with cell 4 is 0x00070004.
unsigned entry(int priority, int cell) { return (unsigned(priority) << 16) | unsigned(cell); }

std::vector<int> popAll(Pathfinder& finder) {
    std::vector<int> cells;
    while (finder.GetHeapCount() > 0)
        cells.push_back(int(finder.RemoveLowest() & 0xFFFF));
    return cells;
}

// Only adds blocks: a '.' on the map's edge does not open the border ring, and blocks set earlier
// stay.
void blockFromRows(Pathfinder& finder, const std::vector<std::string>& rows) {
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#')
                finder.SetTerrainPoint(int(x), int(y));
}

// One string per map, so that a failed comparison prints both maps as pictures instead of a list
// of rows.
std::string joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows)
        text += row + "\n";
    return text;
}

// Breadth-first flood: whether (gx, gy) can be reached from (sx, sy) over
// 4-connected free tiles, and in how many cells at best.
int bfsCells(const Pathfinder& finder, int w, int h, int sx, int sy, int gx, int gy) {
    if (!finder.TerrainTileEmpty(sx, sy) || !finder.TerrainTileEmpty(gx, gy))
        return 0;
    // Doubles as the visited mark: 0 is not reached yet. The start counts as 1, so the result is a
    // number of cells, not of steps, and compares directly with GetPathLength().
    std::vector<int> dist(size_t(w * h), 0);
    std::deque<int> queue{sx + sy * w};
    dist[size_t(sx + sy * w)] = 1;
    const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
    while (!queue.empty()) {
        const int c = queue.front();
        queue.pop_front();
        for (int d = 0; d < 4; ++d) {
            const int nx = c % w + dx[d], ny = c / w + dy[d];
            // The bounds are tested before the tile because TerrainTileEmpty(w, y) reads the first
            // tile of the next row, which would let the flood leak around the edge.
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || !finder.TerrainTileEmpty(nx, ny) || dist[size_t(nx + ny * w)])
                continue;
            dist[size_t(nx + ny * w)] = dist[size_t(c)] + 1;
            queue.push_back(nx + ny * w);
        }
    }
    return dist[size_t(gx + gy * w)];
}

// A route must run from the goal to the start over free, 4-adjacent cells.
void expectValidRoute(const Pathfinder& finder, int sx, int sy, int gx, int gy) {
    const int n = finder.GetPathLength();
    ASSERT_GT(n, 0);
    // Cell 0 is the goal, as the route is built by walking back from it.
    EXPECT_EQ(gx, finder.GetPathCell(0).x);
    EXPECT_EQ(gy, finder.GetPathCell(0).y);
    EXPECT_EQ(sx, finder.GetPathCell(n - 1).x);
    EXPECT_EQ(sy, finder.GetPathCell(n - 1).y);
    for (int i = 0; i < n; ++i) {
        const SPathCell& c = finder.GetPathCell(i);
        EXPECT_TRUE(finder.TerrainTileEmpty(c.x, c.y)) << "cell " << i;
        if (i > 0) {
            const SPathCell& p = finder.GetPathCell(i - 1);
            // The Manhattan distance between neighbours must be exactly 1, which rules out
            // diagonal steps, repeated cells and jumps across a row end.
            EXPECT_EQ(1, std::abs(c.x - p.x) + std::abs(c.y - p.y)) << "cell " << i;
        }
    }
}

// A serpentine whose every row carries dead-end pockets on the side away
// from a goal below: the near-greedy search leaves each pocket open while it
// runs on.
void buildPocketSerpentine(Pathfinder& finder, int w, int h) {
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            // Rows repeat in threes: a wall, a row of pockets at even x, and an open spine below
            // them. A pocket touches just its spine, so it is a dead end.
            const bool spine = y % 3 == 2;
            const bool pocket = y % 3 == 1 && x % 2 == 0;
            // The opening through wall and pocket row changes sides each time: rows 3 and 4 give y
            // / 3 = 1 and open column 1, rows 6 and 7 give 2 and open column w - 2. The route
            // therefore has to run along the whole of each spine.
            const int connector = (y / 3) % 2 ? 1 : w - 2;
            const bool link = y % 3 != 2 && x == connector;
            if (!spine && !pocket && !link)
                finder.SetTerrainPoint(x, y);
        }
    }
}

TEST(PathfinderHeap, EqualKeysClimbOnPushAndTheRightChildWinsOnPop) {
    Pathfinder finder(8, 8);
    for (int cell = 1; cell <= 4; ++cell)
        ASSERT_TRUE(finder.AddToHeap(entry(7, cell)));
    // Each push climbs past its equal parent: 4 on top, then 3, 2, 1.
    EXPECT_EQ(entry(7, 4), finder.GetHeapEntry(1));
    // The layout is 4, 3, 2, 1. Popping 4 moves 1 to the top, where both children tie with it and
    // the right one, 2, wins; that leaves 2, 3, 1. Popping 2 then leaves 3 above 1.
    EXPECT_EQ((std::vector<int>{4, 2, 3, 1}), popAll(finder));
}

TEST(PathfinderHeap, OrdersByPriorityAloneAndRekeysTheFirstEntryOfACell) {
    Pathfinder finder(8, 8);
    finder.AddToHeap(entry(30, 5));
    finder.AddToHeap(entry(10, 9));
    finder.AddToHeap(entry(20, 3));
    finder.AddToHeap(entry(40, 1));
    // Cell 1 sits in the heap with priority 40; the new key 5 replaces that entry, so it comes out
    // first and just once.
    finder.ResortHeap(entry(5, 1));
    EXPECT_EQ((std::vector<int>{1, 9, 3, 5}), popAll(finder));
}

// The heap against the plain binary heap of pairwise swaps it must equal
// entry for entry (the pop order of equal keys depends on the layout), over
// random pushes and pops of few distinct priorities, so that ties abound.
TEST(PathfinderHeap, EqualsTheSwappingHeapEntryForEntry) {
    const unsigned seed = 77;
    std::mt19937 random(seed);
    Pathfinder finder(8, 8);
    // Slot 0 is a filler, so that the parent of p is p / 2 and its children are 2p and 2p + 1.
    std::vector<unsigned> plain(1, 0u);
    const auto key = [](unsigned e) { return e >> 16; };
    const auto plainPush = [&](unsigned e) {
        plain.push_back(e);
        size_t p = plain.size() - 1;
        // With <= an entry climbs past a parent of equal priority. A plain < would still be a
        // valid heap, but equal keys would pop in another order and the searches would choose
        // other routes.
        while (p != 1 && key(plain[p]) <= key(plain[p / 2])) {
            std::swap(plain[p], plain[p / 2]);
            p /= 2;
        }
    };
    const auto plainPop = [&]() {
        const unsigned lowest = plain[1];
        plain[1] = plain.back();
        plain.pop_back();
        const size_t count = plain.size() - 1;
        size_t u = 1;
        for (;;) {
            const size_t left = 2 * u, right = left + 1;
            size_t best = u;
            if (right <= count) {
                // Ties go downward here: on equal keys the left child beats the parent, and the
                // right child beats whichever of the two won.
                best = key(plain[u]) < key(plain[left]) ? u : left;
                if (key(plain[right]) <= key(plain[best]))
                    best = right;
            } else if (left <= count) {
                best = key(plain[u]) < key(plain[left]) ? u : left;
            }
            if (best == u)
                break;
            std::swap(plain[u], plain[best]);
            u = best;
        }
        return lowest;
    };
    for (int step = 0; step < 20000; ++step) {
        // An empty heap forces a push and a full one a pop. In between two of three steps push, so
        // the heap grows by about a third of an entry per step and reaches its limit well within
        // 20000 steps.
        const bool push = finder.GetHeapCount() == 0 ||
                          (finder.GetHeapCount() < Pathfinder::MAX_OPEN && random() % 3 != 0);
        if (push) {
            // The step number serves as the cell, so entries of equal priority remain
            // distinguishable and a swapped pair shows up in the comparison.
            const unsigned e = entry(int(random() % 6), step & 0xFFFF);
            ASSERT_TRUE(finder.AddToHeap(e));
            plainPush(e);
        } else {
            ASSERT_EQ(plainPop(), finder.RemoveLowest()) << "seed " << seed << ", step " << step;
        }
        ASSERT_EQ(int(plain.size()) - 1, finder.GetHeapCount());
        for (int i = 1; i <= finder.GetHeapCount(); ++i)
            ASSERT_EQ(plain[size_t(i)], finder.GetHeapEntry(i)) << "seed " << seed << ", step " << step;
    }
}

TEST(PathfinderHeap, RefusesThe1024thOpenEntry) {
    Pathfinder finder(8, 8);
    for (int i = 0; i < Pathfinder::MAX_OPEN; ++i)
        ASSERT_TRUE(finder.AddToHeap(entry(i, i)));
    // Priority 0 ties with the lowest one stored, yet the entry is refused: a full list drops
    // nothing to make room.
    EXPECT_FALSE(finder.AddToHeap(entry(0, 0)));
    EXPECT_EQ(Pathfinder::MAX_OPEN, finder.GetHeapCount());
}

TEST(Pathfinder, BorderRingStartsBlockedAndTileTestsReadPastRowEnds) {
    Pathfinder finder(8, 4);
    EXPECT_FALSE(finder.TerrainTileEmpty(0, 1));
    EXPECT_FALSE(finder.TerrainTileEmpty(7, 2));
    EXPECT_FALSE(finder.TerrainTileEmpty(3, 0));
    EXPECT_TRUE(finder.TerrainTileEmpty(1, 1));
    // x = W reads tile (0, 1) of the next row; (W - 1, H - 1) is the last index.
    finder.ClearTerrainPoint(0, 1);
    EXPECT_TRUE(finder.TerrainTileEmpty(8, 0));
    // Index 8 + 3 * 8 = 32 is one past the last tile, 31, and counts as blocked.
    EXPECT_FALSE(finder.TerrainTileEmpty(8, 3));
    // Index -1 + 8 = 7 is tile (7, 0) of the ring.
    EXPECT_FALSE(finder.TerrainTileEmpty(-1, 1));
    EXPECT_FALSE(finder.TerrainTileEmpty(1, 4));
    // Points outside the grid are ignored when set or cleared.
    finder.SetTerrainPoint(9, 1);
    finder.SetTerrainPoint(-1, 1);
    EXPECT_TRUE(finder.TerrainTileEmpty(1, 1));
}

TEST(Pathfinder, SaveAndRestoreBracketATemporaryChange) {
    Pathfinder finder(8, 8);
    finder.SaveTerrainMatrix();
    finder.SetTerrainPoint(3, 3);
    finder.ClearTerrainPoint(0, 0);
    // Undoes both kinds of change, the tile that was blocked and the ring tile that was opened.
    finder.RestoreTerrainMatrix();
    EXPECT_TRUE(finder.TerrainTileEmpty(3, 3));
    EXPECT_FALSE(finder.TerrainTileEmpty(0, 0));
}

// A single open row from (1, 1) to (6, 1), six cells long, which leaves the searches no choice of
// route and makes their costs easy to work out by hand.
const std::vector<std::string> kCorridor = {
    "########",
    "#......#",
    "########",
    "########",
};

class PathfinderSaveTest : public kvtest::TempDataDirTest {};

// The direction bytes the next search starts from and the fine grid come
// back from a saved game's continuation block; a block this path finder
// cannot hold is refused with a line and changes nothing.
TEST_F(PathfinderSaveTest, SearchStateRoundTripsAndRefusesWhatItCannotHold) {
    Pathfinder finder(8, 4);
    blockFromRows(finder, kCorridor);
    finder.SetStartPoint(6, 1);
    finder.SetEndPoint(1, 1);
    ASSERT_EQ(E_PATH_FOUND, finder.niceASTAR());
    ASSERT_TRUE(finder.InitMicroMatrix(16, 8));
    finder.SetMicroPoint(5, 3);
    {
        RTSStream out(RTSStream::MODE_WRITE, "search.svd");
        finder.WriteSearchState(out);
        ASSERT_TRUE(out.Close());
    }
    Pathfinder loaded(8, 4);
    // The corridor is set again by hand; the block that is read next brings the directions and the
    // fine grid.
    blockFromRows(loaded, kCorridor);
    {
        RTSStream in(RTSStream::MODE_READ, "search.svd");
        ASSERT_TRUE(loaded.ReadSearchState(in));
        // Reading must take exactly what writing put out, or data following the block in a save
        // would be read from the wrong place.
        EXPECT_TRUE(in.AtEndOfData());
    }
    for (int i = 0; i < Pathfinder::MAX_CELLS; ++i)
        ASSERT_EQ(finder.GetDirection(i), loaded.GetDirection(i)) << "cell " << i;
    ASSERT_EQ(16, loaded.GetMicroWidth());
    ASSERT_EQ(8, loaded.GetMicroHeight());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(finder.MicroTileEmpty(x, y), loaded.MicroTileEmpty(x, y)) << x << ", " << y;
    // The next search runs as it would have: (1, 1) holds -x, so it turns.
    loaded.SetStartPoint(1, 1);
    loaded.SetEndPoint(6, 1);
    ASSERT_EQ(E_PATH_FOUND, loaded.niceASTAR());
    // The index is x + y * 8, so 6 + 8 is tile (6, 1). One turn costs 4 and four straight steps
    // cost 10 each; with a fresh direction byte it would be 50.
    EXPECT_EQ(4 + 40, loaded.GetCost(6 + 8));

    struct SCase {
        const char* what;
        quarn::u32 cells, width, height;
        bool cut;
    };
    const SCase refused[] = {
        {"another cell count", 100, 16, 8, false},
        {"a side that is no power of two", Pathfinder::MAX_CELLS, 12, 8, false},
        {"more fine cells than the work arrays", Pathfinder::MAX_CELLS, 256, 128, false},
        {"a grid with one side 0", Pathfinder::MAX_CELLS, 0, 8, false},
        {"fine words cut short", Pathfinder::MAX_CELLS, 16, 8, true},
    };
    for (const SCase& c : refused) {
        {
            RTSStream out(RTSStream::MODE_WRITE, "bad.svd");
            // Builds the block by hand in the order it is read: the cell count, that many
            // direction bytes, the two fine sides, then one 32-bit word per 32 fine cells. For 16
            // x 8 that is (128 + 31) / 32 = 4 words, which the cut case leaves out.
            out << c.cells;
            out.Lock(c.cells);
            out.Unlock();
            out << c.width << c.height;
            if (!c.cut)
                for (quarn::u32 i = 0; i < (c.width * c.height + 31) / 32; ++i)
                    out << quarn::u32(0);
            ASSERT_TRUE(out.Close());
        }
        // A new capture for each case, so each refusal has to log its own line.
        CGameLogCapture log;
        RTSStream in(RTSStream::MODE_READ, "bad.svd");
        EXPECT_FALSE(loaded.ReadSearchState(in)) << c.what;
        EXPECT_FALSE(log.entries().empty()) << c.what;
        EXPECT_EQ(16, loaded.GetMicroWidth()) << c.what;
        // The block's fine words are zero, and this cell was blocked by the good load, so it would
        // read free if a refused block had been taken over.
        EXPECT_FALSE(loaded.MicroTileEmpty(5, 3)) << c.what;
        EXPECT_EQ(finder.GetDirection(1 + 8), loaded.GetDirection(1 + 8)) << c.what;
    }
}

TEST(PathfinderNice, CorridorCostsTenAStepOnceTheStartsOldDirectionIsTaken) {
    Pathfinder finder(8, 4);
    blockFromRows(finder, kCorridor);
    // A fresh start cell says +x: running +x costs 10 from the first step.
    finder.SetStartPoint(1, 1);
    finder.SetEndPoint(6, 1);
    ASSERT_EQ(E_PATH_FOUND, finder.niceASTAR());
    EXPECT_EQ(6, finder.GetPathLength());
    // Six cells are five steps, each going on in the direction held by the cell before it: 5 * 10.
    EXPECT_EQ(50, finder.GetCost(6 + 8));
    // Running -x from (6, 1), whose byte the last search set to +x, turns on
    // the first step (4) and then goes straight (10 each).
    finder.SetStartPoint(6, 1);
    finder.SetEndPoint(1, 1);
    ASSERT_EQ(E_PATH_FOUND, finder.niceASTAR());
    EXPECT_EQ(4 + 40, finder.GetCost(1 + 8));
    // Now (6, 1) was not reopened, but (1, 1) holds -x: the first run again
    // starts with a turn.
    finder.SetStartPoint(1, 1);
    finder.SetEndPoint(6, 1);
    ASSERT_EQ(E_PATH_FOUND, finder.niceASTAR());
    EXPECT_EQ(4 + 40, finder.GetCost(6 + 8));
}

TEST(PathfinderNice, GoldenRoutesOnSmallMaps) {
    struct Case {
        const char* name;
        std::vector<std::string> map;
        int sx, sy, gx, gy;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"open field favours a staircase",
         {"########",
          "#......#",
          "#......#",
          "#......#",
          "#......#",
          "#......#",
          "#......#",
          "########"},
         1, 1, 5, 5,
         {"########",
          "#S.....#",
          "#**....#",
          "#.**...#",
          "#..**..#",
          "#...*G.#",
          "#......#",
          "########"}},
        {"wall with one gap",
         {"########",
          "#......#",
          "#......#",
          "####.###",
          "#......#",
          "#......#",
          "#......#",
          "########"},
         1, 1, 6, 6,
         {"########",
          "#S.....#",
          "#****..#",
          "####*###",
          "#...**.#",
          "#....**#",
          "#.....G#",
          "########"}},
        {"diagonal squeeze between two blocks",
         {"########",
          "#......#",
          "#..#...#",
          "#...#..#",
          "#......#",
          "#......#",
          "#......#",
          "########"},
         1, 1, 6, 6,
         {"########",
          "#S.....#",
          "#**#...#",
          "#.**#..#",
          "#..**..#",
          "#...**.#",
          "#....*G#",
          "########"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pathfinder finder(8, 8);
        blockFromRows(finder, c.map);
        finder.SetStartPoint(c.sx, c.sy);
        finder.SetEndPoint(c.gx, c.gy);
        ASSERT_EQ(E_PATH_FOUND, finder.niceASTAR());
        // On the open field the staircase turns at each of its 8 steps, 8 * 4 = 32, whereas going
        // right and then down costs 4 * 10 + 4 + 3 * 10 = 74.
        EXPECT_EQ(joined(c.expected), joined(drawRoute(finder, c.map)));
        expectValidRoute(finder, c.sx, c.sy, c.gx, c.gy);
    }
}

TEST(PathfinderNice, RefusesBlockedEndsAndReportsUnreachableGoals) {
    const std::vector<std::string> map = {
        "########",
        "#..#...#",
        "#..#.#.#",
        "#..#...#",
        "########",
        "########",
        "########",
        "########",
    };
    Pathfinder finder(8, 8);
    blockFromRows(finder, map);
    struct Case {
        int sx, sy, gx, gy;
        E_PATH_STATUS status;
    } cases[] = {
        {1, 1, 5, 2, E_PATH_END_BLOCKED},  // goal blocked though its neighbours are free
        {3, 1, 1, 1, E_PATH_END_BLOCKED},  // start blocked
        {1, 1, 6, 3, E_PATH_UNREACHABLE},  // behind the wall
        {-1, 1, 1, 1, E_PATH_END_BLOCKED}, // off the grid
        {1, 1, 1, 9, E_PATH_END_BLOCKED},
    };
    // All cases share one finder, so a search that fails must also leave no route over from an
    // earlier one.
    for (const Case& c : cases) {
        finder.SetStartPoint(c.sx, c.sy);
        finder.SetEndPoint(c.gx, c.gy);
        EXPECT_EQ(c.status, finder.niceASTAR()) << c.sx << "," << c.sy << " -> " << c.gx << "," << c.gy;
        EXPECT_EQ(0, finder.GetPathLength());
        EXPECT_EQ(c.status, finder.smartASTAR(5, false));
        EXPECT_EQ(0, finder.GetPathLength());
    }
}

TEST(PathfinderNice, SameCellIsARouteOfOneCell) {
    Pathfinder finder(8, 8);
    finder.SetStartPoint(3, 4);
    finder.SetEndPoint(3, 4);
    ASSERT_EQ(E_PATH_FOUND, finder.niceASTAR());
    ASSERT_EQ(1, finder.GetPathLength());
    EXPECT_EQ(3, finder.GetPathCell(0).x);
    EXPECT_EQ(4, finder.GetPathCell(0).y);
}

TEST(PathfinderSmart, GoldenRouteHugsTheGoalDirection) {
    const std::vector<std::string> map = {
        "########",
        "#......#",
        "#......#",
        "#.####.#",
        "#......#",
        "#......#",
        "#......#",
        "########",
    };
    Pathfinder finder(8, 8);
    blockFromRows(finder, map);
    finder.SetStartPoint(3, 1);
    finder.SetEndPoint(3, 5);
    ASSERT_EQ(E_PATH_FOUND, finder.smartASTAR(5, false));
    // The way round the wall's left end takes 8 steps, the one round its right end 10.
    const std::vector<std::string> expected = {
        "########",
        "#..S...#",
        "#***...#",
        "#*####.#",
        "#**....#",
        "#.*G...#",
        "#......#",
        "########",
    };
    EXPECT_EQ(joined(expected), joined(drawRoute(finder, map)));
    expectValidRoute(finder, 3, 1, 3, 5);
}

TEST(PathfinderSmart, SearchesTheFineGridWithItsOwnRing) {
    Pathfinder finder(8, 8);
    ASSERT_TRUE(finder.InitMicroMatrix(16, 8));
    EXPECT_FALSE(finder.MicroTileEmpty(0, 3));
    EXPECT_FALSE(finder.MicroTileEmpty(15, 3));
    EXPECT_FALSE(finder.MicroTileEmpty(4, 7));
    EXPECT_TRUE(finder.MicroTileEmpty(14, 6));
    // Closes column 8 except for row 6, the last one above the ring, so a route from x = 2 to x =
    // 13 has to pass through (8, 6).
    for (int y = 1; y < 6; ++y)
        finder.SetMicroPoint(8, y);
    finder.SetStartPoint(2, 2);
    finder.SetEndPoint(13, 2);
    ASSERT_EQ(E_PATH_FOUND, finder.smartASTAR(5, true));
    bool passesBelow = false;
    for (int i = 0; i < finder.GetPathLength(); ++i) {
        const SPathCell& c = finder.GetPathCell(i);
        EXPECT_TRUE(finder.MicroTileEmpty(c.x, c.y));
        passesBelow |= c.x == 8 && c.y == 6;
    }
    EXPECT_TRUE(passesBelow);
    // A fine grid of more cells than the work arrays hold is refused.
    EXPECT_FALSE(finder.InitMicroMatrix(256, 128));
    // A refused size leaves the earlier fine grid in place.
    EXPECT_EQ(16, finder.GetMicroWidth());
}

// Blocking a rectangle of the fine grid at once equals blocking its cells
// one by one, on fine grids narrower and wider than a bit word, with
// rectangles reaching past every edge; a reset then leaves the ring alone.
TEST(PathfinderFine, RectanglesAndResetEqualCellByCell) {
    const unsigned seed = 4321;
    std::mt19937 random(seed);
    // The widths stand below, at and above 32 cells, so a row can share a word with others, fill
    // one exactly or span several.
    const int sizes[][2] = {{8, 8}, {16, 8}, {32, 32}, {64, 16}, {128, 128}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        Pathfinder fast(8, 8), plain(8, 8);
        ASSERT_TRUE(fast.InitMicroMatrix(w, h));
        ASSERT_TRUE(plain.InitMicroMatrix(w, h));
        for (int round = 0; round < 3; ++round) {
            for (int r = 0; r < 40; ++r) {
                // Corners start up to 4 cells outside the grid. The far corner can fall below the
                // near one, x1 = x0 - 2 at the least, and then both ways must block nothing.
                const int x0 = int(random() % unsigned(w + 8)) - 4, y0 = int(random() % unsigned(h + 8)) - 4;
                const int x1 = x0 + int(random() % 40) - 2, y1 = y0 + int(random() % 12) - 2;
                fast.SetMicroRect(x0, y0, x1, y1);
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x)
                        plain.SetMicroPoint(x, y);
            }
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(plain.MicroTileEmpty(x, y), fast.MicroTileEmpty(x, y))
                        << w << " x " << h << " cell " << x << "," << y << " seed " << seed;
            // The next round stamps onto the reset grid, so a bit that a reset missed would also
            // show up there.
            fast.ResetMicroMatrix();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool ring = x == 0 || x == w - 1 || y == 0 || y == h - 1;
                    ASSERT_EQ(!ring, fast.MicroTileEmpty(x, y)) << w << " x " << h << " cell " << x << "," << y;
                }
            plain.ResetMicroMatrix();
        }
    }
}

// On random maps both searches find a route exactly when one exists, and
// every route they give is a chain of free, adjacent cells.
TEST(Pathfinder, AgreesWithABreadthFirstFloodOnRandomMaps) {
    const unsigned seed = 1234;
    std::mt19937 random(seed);
    const int w = 32, h = 32;
    for (int map = 0; map < 20; ++map) {
        Pathfinder finder(w, h);
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
                if (random() % 100 < 30)
                    finder.SetTerrainPoint(x, y);
        for (int trip = 0; trip < 10; ++trip) {
            const int sx = 1 + int(random() % (w - 2)), sy = 1 + int(random() % (h - 2));
            const int gx = 1 + int(random() % (w - 2)), gy = 1 + int(random() % (h - 2));
            SCOPED_TRACE(testing::Message() << "seed " << seed << " map " << map << " trip " << trip);
            // The ends may land on blocked tiles; the flood then gives 0, just as for a goal that
            // cannot be reached, and both searches must fail in either case.
            const int shortest = bfsCells(finder, w, h, sx, sy, gx, gy);
            finder.SetStartPoint(sx, sy);
            finder.SetEndPoint(gx, gy);
            for (int smart = 0; smart < 2; ++smart) {
                const E_PATH_STATUS status = smart ? finder.smartASTAR(5, false) : finder.niceASTAR();
                if (shortest == 0) {
                    EXPECT_NE(E_PATH_FOUND, status);
                    continue;
                }
                ASSERT_EQ(E_PATH_FOUND, status);
                expectValidRoute(finder, sx, sy, gx, gy);
                // Not an equality: niceASTAR charges less for a turn than for a straight step, and
                // smartASTAR leans heavily on its distance estimate, so either may return a longer
                // route.
                EXPECT_GE(finder.GetPathLength(), shortest);
            }
        }
    }
}

TEST(Pathfinder, SameSearchesTwiceGiveTheSameRoutesAndBytes) {
    const auto run = [](std::vector<int>& out) {
        std::mt19937 random(99);
        Pathfinder finder(64, 64);
        for (int i = 0; i < 900; ++i)
            finder.SetTerrainPoint(1 + int(random() % 62), 1 + int(random() % 62));
        for (int trip = 0; trip < 40; ++trip) {
            finder.SetStartPoint(1 + int(random() % 62), 1 + int(random() % 62));
            finder.SetEndPoint(1 + int(random() % 62), 1 + int(random() % 62));
            out.push_back(trip % 2 ? finder.smartASTAR(5, false) : finder.niceASTAR());
            for (int c = 0; c < finder.GetPathLength(); ++c)
                out.push_back(finder.GetPathCell(c).x * 64 + finder.GetPathCell(c).y);
        }
        // The direction bytes are compared too, since a difference there could change a later
        // search even where the routes so far agree.
        for (int i = 0; i < 64 * 64; ++i)
            out.push_back(finder.GetDirection(i));
    };
    std::vector<int> first, second;
    run(first);
    run(second);
    EXPECT_EQ(first, second);
}

// The searches as first written, over the plain heap of pairwise swaps and
// a blocked test per neighbour, kept to hold the optimised ones to exactly
// the same work: the status, the route, the heap left behind and every cost
// and direction byte after each search (the bytes carry over from one search
// to the next, on either grid, as in the path finder).
class ReferenceSearch {
public:
    // Best-first search in which a cell is opened once and never improved. Its cost is the number
    // of steps, and its priority adds the larger of the x and y distances to the goal, shifted
    // left by the weight: 3 steps and distance 4 at weight 5 give 3 + 128 = 131. One tile nearer
    // thus outweighs 31 steps.
    E_PATH_STATUS Smart(const Pathfinder& grid, bool fine, int shift, int sx, int sy, int ex, int ey) {
        const int ws = fine ? GridShiftFromSize(grid.GetMicroWidth()) : grid.GetWidthShift();
        const int cells = fine ? grid.GetMicroWidth() * grid.GetMicroHeight() : grid.GetWidth() * grid.GetHeight();
        start(grid, fine, ws, cells);
        if (!free(sx, sy) || !free(ex, ey))
            return E_PATH_END_BLOCKED;
        const int s = sx + (sy << ws), e = ex + (ey << ws);
        m_cost[size_t(s)] = 0;
        push(0, s);
        // Stays set after the cell is popped, so it means opened at some time and also keeps
        // finished cells from coming back.
        m_open[size_t(s)] = true;
        while (m_heap.size() > 1) {
            const int p = int(pop() & 0xFFFF);
            for (int d = 0; d < 4; ++d) {
                const int n = p + offset(d);
                // Tests the index against the whole grid, not x against the row: +x from the last
                // column lands on the first cell of the next row. The blocked ring normally stops
                // this; where the ring has been opened, the search wraps.
                if (n < 0 || n >= cells || blocked(n) || m_open[size_t(n)])
                    continue;
                m_cost[size_t(n)] = uint16_t(m_cost[size_t(p)] + 1);
                m_direction[size_t(n)] = uint8_t(d);
                m_open[size_t(n)] = true;
                // The search ends when the goal is first reached. Its cost and direction are
                // already written, which the walk back needs, but it does not enter the heap.
                if (n == e)
                    return route(s, e);
                const int h = std::max(std::abs((n & ((1 << ws) - 1)) - ex), std::abs((n >> ws) - ey)) << shift;
                // The refused cell keeps its new cost and direction, and ExpectSameAs compares
                // those as well.
                if (!push(m_cost[size_t(n)] + h, n))
                    return E_PATH_OPEN_LIST_FULL;
            }
        }
        return E_PATH_UNREACHABLE;
    }

    // Unlike Smart, this search can still improve an open cell, so it settles a cell only when it
    // is popped and tests for the goal there. Going on in the direction in which a cell was
    // entered costs 10 and turning costs 4, which favours staircases.
    E_PATH_STATUS Nice(const Pathfinder& grid, int sx, int sy, int ex, int ey) {
        const int ws = grid.GetWidthShift();
        const int cells = grid.GetWidth() * grid.GetHeight();
        start(grid, false, ws, cells);
        std::vector<bool> closed(size_t(cells), false);
        if (!free(sx, sy) || !free(ex, ey))
            return E_PATH_END_BLOCKED;
        const int s = sx + (sy << ws), e = ex + (ey << ws);
        m_cost[size_t(s)] = 0;
        push(0, s);
        m_open[size_t(s)] = true;
        while (m_heap.size() > 1) {
            const int p = int(pop() & 0xFFFF);
            closed[size_t(p)] = true;
            if (p == e)
                return route(s, e);
            for (int d = 0; d < 4; ++d) {
                const int n = p + offset(d);
                if (n < 0 || n >= cells || blocked(n) || closed[size_t(n)])
                    continue;
                // For the start cell the direction byte is whatever an earlier search left there,
                // or 0, meaning +x, if none wrote it. The first step's cost therefore depends on
                // past searches.
                const uint16_t c = uint16_t(m_cost[size_t(p)] + (m_direction[size_t(p)] == d ? 10 : 4));
                // The estimate can exceed the real cost: from (1, 1) to (5, 5) it says 40, while a
                // staircase costs 32. The route found is therefore not sure to be the cheapest.
                const int h = 10 * std::max(std::abs((n & ((1 << ws) - 1)) - ex), std::abs((n >> ws) - ey));
                if (m_open[size_t(n)]) {
                    // Strictly less, so on equal cost the direction found first stays; <= would
                    // change the routes.
                    if (c < m_cost[size_t(n)]) {
                        m_cost[size_t(n)] = c;
                        m_direction[size_t(n)] = uint8_t(d);
                        rekey(c + h, n);
                    }
                    continue;
                }
                m_cost[size_t(n)] = c;
                m_direction[size_t(n)] = uint8_t(d);
                m_open[size_t(n)] = true;
                if (!push(c + h, n))
                    return E_PATH_OPEN_LIST_FULL;
            }
        }
        return E_PATH_UNREACHABLE;
    }

    // Everything the search leaves that a caller can read.
    void ExpectSameAs(const Pathfinder& finder, const std::string& where) const {
        ASSERT_EQ(int(m_path.size()), finder.GetPathLength()) << where;
        for (size_t i = 0; i < m_path.size(); ++i) {
            ASSERT_EQ(m_path[i].x, finder.GetPathCell(int(i)).x) << where << ", cell " << i;
            ASSERT_EQ(m_path[i].y, finder.GetPathCell(int(i)).y) << where << ", cell " << i;
        }
        // Slot 0 is the filler and not an entry, hence the minus 1.
        ASSERT_EQ(int(m_heap.size()) - 1, finder.GetHeapCount()) << where;
        for (size_t i = 1; i < m_heap.size(); ++i)
            ASSERT_EQ(m_heap[i], finder.GetHeapEntry(int(i))) << where << ", heap entry " << i;
        int first = 0;
        // Looks for the first difference, then asserts once, rather than once per cell. It runs to
        // MAX_CELLS, past the current grid, because both searches keep bytes there from larger
        // grids.
        while (first < Pathfinder::MAX_CELLS && m_direction[size_t(first)] == finder.GetDirection(first) &&
               m_cost[size_t(first)] == finder.GetCost(first))
            ++first;
        ASSERT_EQ(Pathfinder::MAX_CELLS, first) << where << ": direction byte or cost of cell " << first << " differs";
    }

private:
    // Must run before free(), blocked() and offset(), which read the grid and width set here. The
    // costs and directions are left alone on purpose: clearing them would change the first step of
    // the next Nice and what ExpectSameAs sees.
    void start(const Pathfinder& grid, bool fine, int ws, int cells) {
        m_grid = &grid;
        m_fine = fine;
        m_ws = ws;
        m_width = 1 << ws;
        m_cells = cells;
        m_heap.assign(1, 0u);
        m_open.assign(size_t(cells), false);
        m_path.clear();
    }
    bool free(int x, int y) const {
        // The bounds come first because an x beyond the row would otherwise be read as a tile of
        // the next one.
        if (x < 0 || y < 0 || x >= m_width || y >= (m_cells >> m_ws))
            return false;
        return !blocked(x + (y << m_ws));
    }
    bool blocked(int i) const {
        const int x = i & (m_width - 1), y = i >> m_ws;
        return m_fine ? !m_grid->MicroTileEmpty(x, y) : !m_grid->TerrainTileEmpty(x, y);
    }
    // The direction numbers are +x, -x, +y, -y. Both the order in which neighbours are opened and
    // the bytes in m_direction depend on this numbering.
    int offset(int d) const { return d == 0 ? 1 : d == 1 ? -1 : d == 2 ? m_width : -m_width; }
    static unsigned key(unsigned e) { return e >> 16; }
    bool push(int priority, int cell) {
        // The size includes the filler slot, so this refuses once MAX_OPEN entries are stored.
        if (m_heap.size() > size_t(Pathfinder::MAX_OPEN))
            return false;
        // The priority is cut to 16 bits and can wrap: at weight 15 a distance of 2 gives 65536,
        // which leaves just the cost. The reference has to wrap in the same way to pop in the same
        // order.
        m_heap.push_back(entry(priority & 0xFFFF, cell));
        climb(m_heap.size() - 1);
        return true;
    }
    void climb(size_t p) {
        while (p != 1 && key(m_heap[p]) <= key(m_heap[p / 2])) {
            std::swap(m_heap[p], m_heap[p / 2]);
            p /= 2;
        }
    }
    unsigned pop() {
        const unsigned lowest = m_heap[1];
        m_heap[1] = m_heap.back();
        m_heap.pop_back();
        const size_t count = m_heap.size() - 1;
        size_t u = 1;
        for (;;) {
            const size_t left = 2 * u, right = left + 1;
            size_t best = u;
            // The left child is compared with the parent first, then the right one with the
            // winner, each taking a tie. When the last entry is popped, count is 0 and the loop
            // ends at once.
            if (left <= count)
                best = key(m_heap[u]) < key(m_heap[left]) ? u : left;
            if (right <= count && key(m_heap[right]) <= key(m_heap[best]))
                best = right;
            if (best == u)
                break;
            std::swap(m_heap[u], m_heap[best]);
            u = best;
        }
        return lowest;
    }
    // Replaces the first entry of the cell, found by a scan in heap order. It only moves the entry
    // up, as Nice calls it with a lower cost and an unchanged estimate.
    void rekey(int priority, int cell) {
        for (size_t i = 1; i < m_heap.size(); ++i) {
            if ((m_heap[i] & 0xFFFF) != unsigned(cell))
                continue;
            m_heap[i] = entry(priority & 0xFFFF, cell);
            if (i != 1)
                climb(i);
            return;
        }
    }
    E_PATH_STATUS route(int s, int e) {
        // Walks back from the goal by undoing the step that entered each cell: in a grid 8 wide,
        // cell 14 with direction +x leads to 13. The start's own byte is not followed, since it
        // may be left from another search.
        for (int c = e;; c -= offset(m_direction[size_t(c)])) {
            // Tested before the cell is added, so a route of exactly MAX_PATH cells is kept and
            // one more empties the path.
            if (m_path.size() == size_t(Pathfinder::MAX_PATH)) {
                m_path.clear();
                return E_PATH_TOO_LONG;
            }
            m_path.push_back(SPathCell{c & (m_width - 1), c >> m_ws});
            if (c == s)
                return E_PATH_FOUND;
        }
    }

    // Borrowed for the length of a search and set anew by start(); the grid is asked about blocked
    // cells and not changed.
    const Pathfinder* m_grid = nullptr;
    bool m_fine = false;
    int m_ws = 0, m_width = 1, m_cells = 0;
    std::vector<unsigned> m_heap;
    std::vector<bool> m_open;
    // Costs and directions are sized for the largest grid and live as long as the object, so one
    // reference can follow a finder through searches on both of its grids.
    std::vector<uint16_t> m_cost = std::vector<uint16_t>(Pathfinder::MAX_CELLS, 0);
    std::vector<uint8_t> m_direction = std::vector<uint8_t>(Pathfinder::MAX_CELLS, 0);
    std::vector<SPathCell> m_path;
};

// Random terrain grids (some with ring cells cleared, so that steps wrap
// across row ends) and crowded fine grids like a clash's, where most detours
// flood a walled-off pocket's surroundings without reaching the goal: every
// search, on either grid and with several weights, does exactly the work of
// the reference, one after another on the same path finder.
TEST(PathfinderSearches, DoExactlyTheWorkOfTheReferenceSearches) {
    const unsigned seed = 2027;
    std::mt19937 random(seed);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const int sizes[][2] = {{16, 16}, {32, 8}, {64, 64}, {128, 128}};
    // Weight 5 stands twice and is drawn twice as often. Weights 9 and 15 are large enough for
    // priorities to pass 16 bits.
    const int shifts[] = {5, 5, 0, 2, 9, 15};
    int statuses[E_PATH_STATUS_COUNT] = {};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        Pathfinder finder(w, h);
        // Made together with the finder and kept for all its maps: the two stay equal only if both
        // run the same searches in the same order from the start.
        ReferenceSearch reference;
        for (int map = 0; map < 3; ++map) {
            for (int y = 1; y < h - 1; ++y)
                for (int x = 1; x < w - 1; ++x) {
                    // Blocks 10, 25 and 40 percent of the inner tiles on the three maps. The other
                    // tiles are cleared explicitly, as the finder still holds the previous map.
                    if (pick(100) < 10 + 15 * map)
                        finder.SetTerrainPoint(x, y);
                    else
                        finder.ClearTerrainPoint(x, y);
                }
            if (map == 2)
                for (int i = 0; i < 6; ++i)
                    finder.ClearTerrainPoint(pick(2) ? 0 : w - 1, 1 + pick(h - 2));
            ASSERT_TRUE(finder.InitMicroMatrix(128, 128));
            // Units of 3 x 3 to 7 x 7 cells, packed around the fine grid's middle.
            for (int unit = 0; unit < 120 * map; ++unit) {
                const int cx = 64 + pick(61) - 30, cy = 64 + pick(61) - 30, r = 1 + pick(3);
                finder.SetMicroRect(cx - r, cy - r, cx + r, cy + r);
            }
            for (int trip = 0; trip < 24; ++trip) {
                // Of 24 trips the 12 odd ones search the fine grid; the even ones are split
                // between 6 for niceASTAR and 6 for smartASTAR on the terrain.
                const bool fine = trip % 2 == 1;
                const int gw = fine ? 128 : w, gh = fine ? 128 : h;
                int sx = pick(gw), sy = pick(gh), ex = pick(gw), ey = pick(gh);
                if (fine && trip % 4 == 1) {
                    // From the open edge toward a cell among the units.
                    sx = 4 + pick(8);
                    ex = 64 + pick(21) - 10;
                    ey = 64 + pick(21) - 10;
                }
                const int shift = shifts[size_t(pick(6))];
                const bool nice = !fine && trip % 4 == 2;
                const std::string where = (testing::Message() << "seed " << seed << ", " << w << " x " << h << " map "
                                                             << map << " trip " << trip << (nice ? " nice" : " smart")
                                                             << (fine ? " fine" : "")).GetString();
                finder.SetStartPoint(sx, sy);
                finder.SetEndPoint(ex, ey);
                const E_PATH_STATUS status = nice ? finder.niceASTAR() : finder.smartASTAR(shift, fine);
                // The finder is passed only as a source of blocked cells, which its own search
                // just before did not change.
                const E_PATH_STATUS expected = nice ? reference.Nice(finder, sx, sy, ex, ey)
                                                    : reference.Smart(finder, fine, shift, sx, sy, ex, ey);
                ASSERT_EQ(expected, status) << where;
                reference.ExpectSameAs(finder, where);
                ++statuses[status];
            }
        }
    }
    // Both long searches that end on the open list's limit and routes longer than the path.
    const int w = 32, h = 512;
    Pathfinder finder(w, h);
    ReferenceSearch reference;
    buildPocketSerpentine(finder, w, h);
    // Row 508 gives 508 % 3 = 1 and 508 / 3 = 169, which is odd, so (1, 508) is an open link cell.
    // The third pair runs the maze the other way, with the pockets on the goal's side.
    const int ends[][4] = {{1, 2, 1, h - 4}, {w - 2, 5, 1, h - 4}, {1, h - 4, 1, 2}};
    for (const auto& e : ends) {
        for (int nice = 0; nice < 2; ++nice) {
            finder.SetStartPoint(e[0], e[1]);
            finder.SetEndPoint(e[2], e[3]);
            const E_PATH_STATUS status = nice ? finder.niceASTAR() : finder.smartASTAR(5, false);
            ASSERT_EQ(nice ? reference.Nice(finder, e[0], e[1], e[2], e[3])
                           : reference.Smart(finder, false, 5, e[0], e[1], e[2], e[3]),
                      status);
            reference.ExpectSameAs(finder, (testing::Message() << "serpentine " << e[0] << "," << e[1] << " nice " << nice).GetString());
            ++statuses[status];
        }
    }
    // Fails if the random cases no longer produce one of the outcomes, since agreement on that
    // outcome would then go untested.
    for (int status = 0; status < E_PATH_STATUS_COUNT; ++status)
        EXPECT_GT(statuses[status], 0) << "no search ended with status " << status;
}

// A serpentine on a 128 x 128 grid: the route is far longer than the path
// holds, so it is refused rather than written past the path's end.
TEST(PathfinderLimits, RouteLongerThanThePathIsRefused) {
    const int w = 128, h = 128;
    Pathfinder finder(w, h);
    for (int y = 2; y < h - 2; y += 2) {
        for (int x = 1; x < w - 1; ++x)
            finder.SetTerrainPoint(x, y);
        // The gap changes sides from wall to wall, at x = 126 for y = 2 and at x = 1 for y = 4.
        // The route runs along 62 rows of 126 cells, passes 62 gaps and ends with 2 cells: 7876 in
        // all.
        finder.ClearTerrainPoint((y / 2) % 2 ? w - 2 : 1, y);
    }
    finder.SetStartPoint(1, 1);
    finder.SetEndPoint(1, h - 2);
    // Shows that the goal can be reached and that even the shortest route is too long, so the
    // status cannot come from a detour the search took.
    ASSERT_GT(bfsCells(finder, w, h, 1, 1, 1, h - 2), Pathfinder::MAX_PATH);
    EXPECT_EQ(E_PATH_TOO_LONG, finder.smartASTAR(5, false));
    EXPECT_EQ(0, finder.GetPathLength());
}

// A serpentine whose every row carries dead-end pockets on the side away
// from the goal: the near-greedy search leaves each pocket open while it
// runs on, until more cells are open than the open list holds.
TEST(PathfinderLimits, OpenListOverflowEndsTheSearch) {
    const int w = 32, h = 512;
    Pathfinder finder(w, h);
    buildPocketSerpentine(finder, w, h);
    finder.SetStartPoint(1, 2);
    finder.SetEndPoint(1, h - 4);
    // The goal can be reached, so the search fails because of the list and not the maze.
    ASSERT_GT(bfsCells(finder, w, h, 1, 2, 1, h - 4), 0);
    // A pocket lies one row farther from the goal than its spine, which adds 32 at weight 5, more
    // than the steps along a spine 30 cells long. The search runs past the pockets; 15 in each of
    // 170 rows are far more than the list holds.
    EXPECT_EQ(E_PATH_OPEN_LIST_FULL, finder.smartASTAR(5, false));
    EXPECT_EQ(0, finder.GetPathLength());
}

TEST(Pathfinder, GridShifts) {
    // The shift is the base-2 logarithm rounded down, so it is exact for powers of two, while 200
    // gives 7 like 128. Size 0 gives 0.
    const int cases[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {7, 2}, {8, 3}, {128, 7}, {200, 7}, {256, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], GridShiftFromSize(c[0])) << c[0];
}

} // namespace
