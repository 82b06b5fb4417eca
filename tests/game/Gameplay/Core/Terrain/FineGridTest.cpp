/*
 * Runs Terrain's fine grid through its stamping, its detours and its landing spots. Each test
 * builds a fresh open terrain, stamps a window of it with CreateFineMatrix from unit snapshots and
 * landing circles, and then asks the stamped grid for a free cell, a detour or a spot, so the
 * stamping has to come first. A fine cell is 25 world units wide, eight to the side of a 200-unit
 * tile, and the window's 128 x 128 cells have their own numbering.
 */
#include "AsciiGrid.h"

#include "Gameplay/Core/Terrain/Grid/PathPoint.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quarn::core::vector2df;
using quarn::core::vector3df;

namespace {

// 32 x 32 open tiles: x and y from -3200 to 3200.
std::unique_ptr<Terrain> openTerrain() {
    std::vector<std::string> rows(32, std::string(32, '.'));
    return terraintest::makeTerrain(rows);
}

// The cell fields count from the corner of the whole terrain, not of the fine window: with bounds
// starting at -3200, x = 10 gives 3210 * 0.04 = 128.4, cut to 128.
STerrainUnitSnapshot unitAt(const Terrain& terrain, float x, float y, int halfSize) {
    const float* b = terrain.GetBounds();
    return STerrainUnitSnapshot{x, y, float(int((x - b[0]) * 0.04f)), float(int((y - b[1]) * 0.04f)), halfSize};
}

TEST(FineGrid, StampsOtherUnitsCirclesAndBlockedTilesButNotItself) {
    auto terrain = openTerrain();
    terrain->GetPathfinder().SetTerrainPoint(20, 16);
    // Unit 0 is the one the grid is built for: its index is the third argument of
    // CreateFineMatrix, where the other tests pass -1 for none. Unit 2 lies outside the window.
    const STerrainUnitSnapshot units[] = {unitAt(*terrain, 10, 10, 2), unitAt(*terrain, 600, 10, 1),
                                          unitAt(*terrain, 3000, 3000, 1)};
    const STerrainLandingCircle circle = {-600, -600, 50};
    terrain->CreateFineMatrix(vector3df(10, 10, 0), 100, 0, units, 3, &circle, 1);
    // The window: 16 x 16 tiles around tile (16, 16).
    EXPECT_EQ(-1600.0f, terrain->GetFineWindow()[0]);
    EXPECT_EQ(1600.0f, terrain->GetFineWindow()[3]);
    int cx, cy;
    terrain->GetFineCell(10, 10, cx, cy);
    EXPECT_TRUE(terrain->CheckFineTileEmptyFromCoord(cx, cy)); // self
    terrain->GetFineCell(600, 10, cx, cy);
    // grow = ((int)(1 + 200 * 0.04) >> 1) + 1 = 5, plus the unit's 1.
    EXPECT_FALSE(terrain->CheckFineTileEmptyFromCoord(cx + 6, cy - 6));
    // Column cx + 7 is 88 + 7 = 95, the single free column between the unit's square, which ends
    // at 94, and the blocked tile, which starts at 96.
    EXPECT_TRUE(terrain->CheckFineTileEmptyFromCoord(cx + 7, cy));
    terrain->GetFineCell(-600, -600, cx, cy);
    EXPECT_FALSE(terrain->CheckFineTileEmptyFromCoord(cx - 8, cy + 8)); // 5 + 2 + 1
    EXPECT_TRUE(terrain->CheckFineTileEmptyFromCoord(cx - 9, cy));
    // Tile (20, 16) is window tile (12, 8): cells 96..103 x 64..71.
    EXPECT_FALSE(terrain->CheckFineTileEmptyFromCoord(96, 64));
    EXPECT_FALSE(terrain->CheckFineTileEmptyFromCoord(103, 71));
    EXPECT_TRUE(terrain->CheckFineTileEmptyFromCoord(104, 71));
    // The ring.
    EXPECT_FALSE(terrain->CheckFineTileEmptyFromCoord(0, 50));
    EXPECT_FALSE(terrain->CheckFineTileEmptyFromCoord(50, 127));
}

TEST(FineGrid, DetourAroundAUnitStandingOnTheWay) {
    auto terrain = openTerrain();
    const vector2df unit(0, 0);
    const STerrainUnitSnapshot blocker = unitAt(*terrain, 500, 0, 3);
    // The blocker's square reaches 5 + 3 = 8 cells, or 200 units, to either side of x = 500, so it
    // covers the probe at 400.
    terrain->CreateFineMatrix(vector3df(unit.X, unit.Y, 0), 100, -1, &blocker, 1, nullptr, 0);
    PathPoint path;
    path.InsertBack(1000, 0);
    path.InsertBack(2000, 0);
    ASSERT_EQ(E_DETOUR_SPLICED, terrain->UpdateUnitPath(&path, unit));
    // The blocked probe at 400 is stepped around to its side; the route's
    // first point is kept behind the detour.
    float x, y;
    ASSERT_TRUE(path.GetDestination(x, y));
    EXPECT_EQ(2000.0f, x);
    std::vector<vector2df> points;
    for (const PathPoint::SNode* n = path.GetHead(); n; n = n->next)
        points.push_back(vector2df(n->x, n->y));
    // The points are counted from the end, as the detour's length is not fixed; with fewer than
    // three, size() - 3 would wrap to a huge index.
    ASSERT_GE(points.size(), 3u);
    EXPECT_EQ(vector2df(1000, 0), points[points.size() - 2]);
    const vector2df detourEnd = points[points.size() - 3];
    EXPECT_EQ(400.0f, detourEnd.X);
    EXPECT_EQ(400.0f, std::fabs(detourEnd.Y));
}

TEST(FineGrid, ResultCodesWhenNoCandidateLiesOnTheRoute) {
    auto terrain = openTerrain();
    PathPoint empty;
    terrain->CreateFineMatrix(vector3df(0, 0, 0), 100, -1, nullptr, 0, nullptr, 0);
    EXPECT_EQ(E_DETOUR_ROUTE_CLEARED, terrain->UpdateUnitPath(&empty, vector2df(0, 0)));

    // The destination lies beyond the window, in the far corner: no probe
    // counts and no cell near it is in the grid.
    struct Case {
        vector2df unit;
        vector2df destination;
        E_DETOUR_RESULT result;
        bool cleared;
    } cases[] = {
        {vector2df(3000, 3000), vector2df(3100, 3150), E_DETOUR_ROUTE_CLEARED, true},
        {vector2df(2900, 2950), vector2df(3100, 3150), E_DETOUR_NO_FREE_CELL, false},
    };
    // The cases differ in how far the unit stands from its destination: about 180 units in the
    // first, which empties the route, and 283 in the second, which keeps it.
    for (const Case& c : cases) {
        terrain->CreateFineMatrix(vector3df(0, 0, 0), 100, -1, nullptr, 0, nullptr, 0);
        PathPoint path;
        path.InsertBack(c.destination.X, c.destination.Y);
        EXPECT_EQ(c.result, terrain->UpdateUnitPath(&path, c.unit));
        EXPECT_EQ(c.cleared, path.IsEmpty());
    }
}

TEST(FineGrid, NoWayToAWalledInCandidate) {
    auto terrain = openTerrain();
    // A ring of units around the unit walls it in.
    std::vector<STerrainUnitSnapshot> wall;
    // With radius 0 and half size 0 each unit still blocks one cell around its own, 3 cells or 75
    // units across, so a spacing of 60 leaves no gap.
    for (int i = -4; i <= 4; ++i) {
        wall.push_back(unitAt(*terrain, float(i * 60), -240, 0));
        wall.push_back(unitAt(*terrain, float(i * 60), 240, 0));
        wall.push_back(unitAt(*terrain, -240, float(i * 60), 0));
        wall.push_back(unitAt(*terrain, 240, float(i * 60), 0));
    }
    terrain->CreateFineMatrix(vector3df(0, 0, 0), 0, -1, wall.data(), int(wall.size()), nullptr, 0);
    PathPoint path;
    path.InsertBack(1000, 0);
    EXPECT_EQ(E_DETOUR_NO_WAY, terrain->UpdateUnitPath(&path, vector2df(0, 0)));
    // A failed detour search leaves the route as it was.
    EXPECT_EQ(1, path.GetCount());
}

TEST(FineGrid, LandingSpotMustLieOnTheTargetsSideOnBothAxes) {
    auto terrain = openTerrain();
    terrain->CreateFineMatrix(vector3df(0, 0, 0), 100, -1, nullptr, 0, nullptr, 0);
    vector2df out;
    // Straight east: no cell is strictly on the target's side along y.
    EXPECT_FALSE(terrain->Micro_FindFreeSpot(out, vector2df(800, 10)));
    ASSERT_TRUE(terrain->Micro_FindFreeSpot(out, vector2df(800, 800)));
    // The origin is cell (64, 64), so the spot found is the nearest diagonal cell toward the
    // target.
    EXPECT_EQ(terrain->GetFineCellCentre(65, 65), out);
    ASSERT_TRUE(terrain->Micro_FindFreeSpot(out, vector2df(-800, 800)));
    EXPECT_EQ(terrain->GetFineCellCentre(63, 65), out);
}

} // namespace
