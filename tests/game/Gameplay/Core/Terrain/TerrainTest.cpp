#include "AsciiGrid.h"

#include "Gameplay/Core/Terrain/Grid/PathPoint.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quarn::core::vector2df;
using quarn::core::vector2di;
using quarn::core::vector3df;
using terraintest::AsciiGrid;
using terraintest::makeTerrain;

namespace {

const std::vector<std::string> kOpen8 = {
    "........", "........", "........", "........", "........", "........", "........", "........",
};

std::vector<vector2df> points(const PathPoint& path) {
    std::vector<vector2df> out;
    for (const PathPoint::SNode* n = path.GetHead(); n; n = n->next)
        out.push_back(vector2df(n->x, n->y));
    return out;
}

TEST(TerrainGrid, RefusesGridsItCannotHold) {
    struct Case {
        int w, h;
        E_TERRAIN_GRID_ERROR error;
    } cases[] = {
        {128, 128, E_TERRAIN_GRID_OK},   {256, 64, E_TERRAIN_GRID_OK},
        {0, 8, E_TERRAIN_GRID_EMPTY},    {8, -1, E_TERRAIN_GRID_EMPTY},
        {256, 128, E_TERRAIN_GRID_TOO_MANY_TILES}, {512, 16, E_TERRAIN_GRID_SIDE_TOO_LONG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error, Terrain::CheckGridSize(c.w, c.h)) << c.w << " x " << c.h;
    std::vector<int> flags(256 * 128, 0);
    std::vector<float> heights(257 * 129, 0.0f);
    const float bounds[6] = {-25600, -12800, 0, 25600, 12800, 0};
    EXPECT_EQ(nullptr, Terrain::Create(256, 128, flags.data(), heights.data(), bounds));
    EXPECT_EQ(nullptr, Terrain::Create(8, 8, nullptr, heights.data(), bounds));
    std::unique_ptr<Terrain> terrain(Terrain::Create(128, 128, flags.data(), heights.data(), bounds));
    ASSERT_NE(nullptr, terrain);
    EXPECT_EQ(7, terrain->GetWidthShift());
}

TEST(TerrainGrid, TileFlagsBlockForbidBuildingAndGiveTheWalkableLayer) {
    AsciiGrid grid(kOpen8);
    grid.flags[3 + 8 * 2] = 0x03;
    grid.flags[4 + 8 * 2] = 0x08;
    grid.flags[5 + 8 * 2] = int(int8_t(0xF0));
    auto terrain = grid.build();
    EXPECT_FALSE(terrain->CheckTileEmptyFromCoord(3, 2));
    EXPECT_FALSE(terrain->IsTerrainTileBuildable(3, 2));
    EXPECT_TRUE(terrain->CheckTileEmptyFromCoord(4, 2));
    EXPECT_TRUE(terrain->IsTerrainTileBuildable(4, 2));
    const auto layerAt = [&](int x, int y) {
        const vector2df c = terrain->GetTileCentre(x, y);
        return terrain->GetWalkableLayer(vector3df(c.X, c.Y, 0));
    };
    EXPECT_EQ(0, layerAt(3, 2));
    EXPECT_EQ(2, layerAt(4, 2));
    // A negative flag byte shifts in its sign: 0xF0 >> 2 = 0xFC.
    EXPECT_EQ(0xFC, layerAt(5, 2));
    EXPECT_FALSE(terrain->IsTerrainTileBuildable(8, 2));
    // A point beyond the maximum edge stays inside the tables.
    EXPECT_EQ(0, terrain->GetWalkableLayer(vector3df(5000, 5000, 0)));
}

TEST(TerrainGrid, PointsToTilesTruncateTowardZero) {
    auto terrain = makeTerrain(kOpen8); // x and y from -800 to 800
    struct Case {
        float x, y;
        int tx, ty;
    } cases[] = {
        {-800, -800, 0, 0},
        {-799.9f, -601, 0, 0},
        {-850, -990, 0, 0}, // less than a tile below the minimum still gives 0
        {-1001, -800, -1, 0},
        {-600, -400, 1, 2},
        {799.9f, 0, 7, 4},
        {800, 800, 8, 8}, // the maximum edge is one past the grid
        {5000, 0, 8, 4},
    };
    for (const Case& c : cases) {
        int tx, ty;
        terrain->GetCoordFromPos(c.x, c.y, tx, ty);
        EXPECT_EQ(c.tx, tx) << c.x;
        EXPECT_EQ(c.ty, ty) << c.y;
    }
    EXPECT_TRUE(terrain->IsPointInMap(-800, 799.9f));
    EXPECT_FALSE(terrain->IsPointInMap(800, 0));
    // Outside the bounds counts as empty; on the maximum edge the tile past
    // the row's end is read (here the border ring of the next row).
    EXPECT_TRUE(terrain->CheckTileEmptyFromPos(-900, 0));
    EXPECT_FALSE(terrain->CheckTileEmptyFromPos(800, 0));
    EXPECT_TRUE(terrain->CheckTileEmptyFromPos(0, 0));
}

TEST(TerrainHeights, FlatTilesTrianglesAndAirHeight) {
    AsciiGrid grid(kOpen8);
    const auto corner = [&](int x, int y) -> float& { return grid.heights[size_t(x + y * 9)]; };
    // Tile (1, 1): corners differ by exactly 5, so it is sloped.
    corner(2, 1) = 5.0f;
    // Tile (4, 4): a spread of 4.99 is flat at the mean of its extremes.
    corner(5, 4) = 4.99f;
    corner(4, 5) = 1.0f;
    // Tile (6, 1) rises along x by 100 over the tile.
    corner(7, 1) = 100.0f;
    corner(7, 2) = 100.0f;
    auto terrain = grid.build();
    EXPECT_FALSE(terrain->IsTileFlat(1, 1));
    EXPECT_TRUE(terrain->IsTileFlat(4, 4));
    const vector2df c44 = terrain->GetTileCentre(4, 4);
    EXPECT_FLOAT_EQ(2.495f, terrain->GetGroundUnitZ(c44.X, c44.Y));
    EXPECT_EQ(vector3df(0, 0, 1), terrain->GetLastNormal());

    // Along the slope of tile (6, 1): halfway up is 50, whichever triangle.
    const float x0 = -800 + 6 * 200, y0 = -800 + 200;
    EXPECT_NEAR(50.0f, terrain->GetGroundUnitZ(x0 + 100, y0 + 30), 1e-3f);
    EXPECT_NEAR(-0.5f, terrain->GetLastNormal().X, 1e-6f);
    EXPECT_NEAR(50.0f, terrain->GetGroundUnitZ(x0 + 100, y0 + 170), 1e-3f);
    // On the diagonal the first triangle is taken.
    terrain->GetGroundUnitZ(x0 + 70, y0 + 70);
    EXPECT_NEAR(-0.5f, terrain->GetLastNormal().X, 1e-6f);
    EXPECT_FLOAT_EQ(0.0f, terrain->GetLastNormal().Y);

    // At x = maxX the point is outside: height 0, normal up.
    EXPECT_EQ(0.0f, terrain->GetGroundUnitZ(800, 0));
    EXPECT_EQ(vector3df(0, 0, 1), terrain->GetLastNormal());
    // Air height: the highest corner within two of the tile, plus 600; the
    // right column of corners is not counted.
    EXPECT_FLOAT_EQ(700.0f, terrain->GetAirUnitZ(x0 + 10, y0 + 10));
    EXPECT_FLOAT_EQ(605.0f, terrain->GetAirUnitZ(-800 + 10, -800 + 10));
    EXPECT_FLOAT_EQ(600.0f, terrain->GetAirUnitZ(-800 + 10, 700));
    EXPECT_FLOAT_EQ(700.0f, terrain->GetAirUnitZ(5000, -601)); // kept in the table
}

TEST(TerrainHeights, SetHeightTruncatesAndClipsToTheGrid) {
    auto terrain = makeTerrain(kOpen8);
    terrain->SetHeight(vector3df(-790, -790, 0), vector3df(-410, -590, 37.9f), 0, true);
    EXPECT_FLOAT_EQ(37.0f, terrain->GetGroundUnitZ(-500, -700));
    EXPECT_FLOAT_EQ(37.0f, terrain->GetGroundUnitZ(-790, -610));
    EXPECT_FLOAT_EQ(0.0f, terrain->GetGroundUnitZ(-300, -700));
    terrain->SetHeight(vector3df(-800, -800, 0), vector3df(-800, -800, 1234.5f), 1, true);
    EXPECT_FLOAT_EQ(1234.0f, terrain->GetAirUnitZ(-790, -790));
    // A box beyond the grid changes nothing but is still recorded.
    terrain->SetHeight(vector3df(900, 900, 0), vector3df(1200, 1200, 50), 0, true);
    terrain->SetHeight(vector3df(-2000, -2000, 0), vector3df(-1300, -1300, 50), 1, false);
    EXPECT_FLOAT_EQ(600.0f, terrain->GetAirUnitZ(700, 700));
    EXPECT_EQ(3u, terrain->GetHeightLog().size());
}

TEST(TerrainGeometry, PlayableAreaClamp) {
    std::vector<std::string> rows(16, std::string(16, '.'));
    auto terrain = makeTerrain(rows);
    terrain->SetPlayableSize(10, 8); // margins 2 and 3
    ASSERT_EQ(2, terrain->GetMarginX());
    ASSERT_EQ(3, terrain->GetMarginY());
    struct Case {
        int tx, ty, x, y;
    } cases[] = {
        {5, 5, 5, 5},
        {0, 0, 2, 4},   // a row below margin y goes to margin y + 1
        {5, 3, 5, 3},   // the margin row itself stays
        {40, 40, 11, 12}, // air height 600 > 500: right limit W - margin x - 2 - 1; bottom H - margin y - 1
        {-5, 12, 2, 12},
        {12, 7, 11, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vector2di(c.x, c.y), terrain->GetPointInVisibleMap(c.tx, c.ty)) << c.tx << "," << c.ty;
    EXPECT_EQ(terrain->GetTileCentre(2, 4), terrain->GetPointInVisibleMap(-5000.0f, -5000.0f));
}

TEST(TerrainGeometry, HighGroundPullsTheRightLimitIn) {
    AsciiGrid grid(std::vector<std::string>(16, std::string(16, '.')));
    for (int y = 0; y <= 16; ++y)
        for (int x = 10; x <= 16; ++x)
            grid.heights[size_t(x + y * 17)] = 1200.0f; // air height 1800 near the right
    auto terrain = grid.build();
    terrain->SetPlayableSize(10, 8);
    // r > 500, 1300, 1500 and 1700: the limit is 16 - (2 + 2 + 2 + 1 + 1) = 8.
    EXPECT_EQ(7, terrain->GetPointInVisibleMap(12, 6).X);
}

TEST(TerrainGeometry, EntityRectIsShiftedOntoTheGridByWholeTiles) {
    auto terrain = makeTerrain(kOpen8);
    int rect[4];
    vector3df low(-850, 0, 0);
    terrain->GetEntityRect(low, rect, 300, 100);
    // x from -1150 (tile -1) to -550 (tile 1): shifted by one tile.
    EXPECT_EQ((std::vector<int>{0, 3, 2, 4}), std::vector<int>(rect, rect + 4));
    EXPECT_FLOAT_EQ(-650.0f, low.X);
    // Tiles 6..9 on both axes: two tiles too far, moved back by 400 units.
    vector3df high(750, 750, 0);
    terrain->GetEntityRect(high, rect, 250, 250);
    EXPECT_EQ((std::vector<int>{4, 4, 7, 7}), std::vector<int>(rect, rect + 4));
    EXPECT_FLOAT_EQ(350.0f, high.X);
    EXPECT_FLOAT_EQ(350.0f, high.Y);
}

TEST(TerrainTiles, OccupancyLastsForOneTick) {
    auto terrain = makeTerrain(kOpen8);
    terrain->SetEntityInTile(3 + (3 << 3));
    terrain->SetEntityInTile(3 + (3 << 3));
    terrain->SetEntityInTile(-1);
    terrain->SetEntityInTile(64);
    EXPECT_FALSE(terrain->TerrainTileEmptyNoEntity(3, 3));
    EXPECT_TRUE(terrain->TerrainTileEmptyNoEntity(4, 3));
    EXPECT_EQ(2, terrain->GetOccupancy(27));
    terrain->ResetEntityMatrix();
    EXPECT_TRUE(terrain->TerrainTileEmptyNoEntity(3, 3));
}

TEST(TerrainTiles, BurningUsesTruncatedTileBoundsAndRestores) {
    auto terrain = makeTerrain(kOpen8);
    terrain->SaveMatrix();
    // Centre in tile (4, 4) at its corner: radius 150 reaches tiles 3..4.
    terrain->BurnTerrainUnderUnit(vector3df(10, 10, 0), 150, true);
    for (int y = 2; y <= 5; ++y)
        for (int x = 2; x <= 5; ++x)
            EXPECT_EQ(x >= 3 && x <= 4 && y >= 3 && y <= 4, !terrain->CheckTileEmptyFromCoord(x, y)) << x << "," << y;
    // Reaching 50 units past the minimum corner truncates to tile 0.
    terrain->BurnTerrainUnderUnit(vector3df(-790, 0, 0), 60, false);
    EXPECT_TRUE(terrain->CheckTileEmptyFromCoord(0, 4));
    terrain->BurnRectangle(vector3df(-590, -590, 0), vector3df(-390, -590, 0), true);
    EXPECT_FALSE(terrain->CheckTileEmptyFromCoord(1, 1));
    EXPECT_FALSE(terrain->CheckTileEmptyFromCoord(2, 1));
    terrain->RestoreMatrix();
    EXPECT_TRUE(terrain->CheckTileEmptyFromCoord(3, 3));
    EXPECT_FALSE(terrain->CheckTileEmptyFromCoord(0, 4));
}

TEST(TerrainTiles, CheckLineStopsAtTheFirstBlockedTile) {
    auto terrain = makeTerrain({
        "########",
        "#......#",
        "#......#",
        "#...#..#",
        "#......#",
        "#......#",
        "#......#",
        "########",
    });
    struct Case {
        int x0, y0, x1, y1;
        bool free;
    } cases[] = {
        {1, 1, 6, 1, true}, {1, 3, 6, 3, false}, {2, 1, 6, 5, false},
        {6, 5, 2, 1, false}, {4, 1, 4, 2, true},  {1, 6, 6, 1, false}, {1, 6, 6, 4, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.free, terrain->CheckLine(c.x0, c.y0, c.x1, c.y1)) << c.x0 << "," << c.y0 << "->" << c.x1 << "," << c.y1;
}

TEST(TerrainPaths, FindPathStraightensTheRoute) {
    const std::vector<std::string> lWall = {
        "########",
        "#......#",
        "#......#",
        "#.####.#",
        "#....#.#",
        "#....#.#",
        "#......#",
        "########",
    };
    auto terrain = makeTerrain(lWall);
    PathPoint path;
    const vector2df from = terrain->GetTileCentre(2, 5), to(-190.0f, -590.0f); // tile (3, 1)

    // Same tile: the destination alone.
    ASSERT_TRUE(terrain->FindPath(from, from + vector2df(20, -30), &path, false));
    EXPECT_EQ((std::vector<vector2df>{from + vector2df(20, -30)}), points(path));

    // Across the open lower part: one free box, so the destination alone.
    ASSERT_TRUE(terrain->FindPath(from, terrain->GetTileCentre(4, 5) + vector2df(3, 3), &path, false));
    EXPECT_EQ(1, path.GetCount());

    // Around the wall: one way point where the box would take in the wall.
    ASSERT_TRUE(terrain->FindPath(from, to, &path, false));
    EXPECT_EQ((std::vector<vector2df>{terrain->GetTileCentre(1, 4), terrain->GetTileCentre(1, 2), to}), points(path));
    ASSERT_TRUE(terrain->FindPath(from, to, &path, true));
    EXPECT_EQ(to, points(path).back());

    // A blocked goal tile gives no route even beside free tiles.
    EXPECT_FALSE(terrain->FindPath(from, terrain->GetTileCentre(3, 3), &path, false));
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_EQ(E_PATH_END_BLOCKED, terrain->GetLastPathStatus());
}

TEST(TerrainPaths, TripStepsCountRouteTiles) {
    auto terrain = makeTerrain({
        "########",
        "#......#",
        "#......#",
        "#......#",
        "#......#",
        "#......#",
        "#......#",
        "########",
    });
    EXPECT_EQ(2, terrain->EstimateTripSteps(terrain->GetTileCentre(2, 2), terrain->GetTileCentre(3, 2)));
    EXPECT_EQ(1, terrain->EstimateTripSteps(terrain->GetTileCentre(2, 2), terrain->GetTileCentre(2, 2)));
    EXPECT_EQ(0, terrain->EstimateTripSteps(terrain->GetTileCentre(2, 2), terrain->GetTileCentre(0, 2)));
    // A straight run of 8 tiles along the free row: tiles 0, 3, 6 and the last.
    auto corridor = makeTerrain({
        "##########",
    });
    (void)corridor;
    auto row = makeTerrain({
        "################",
        "#..............#",
        "################",
        "################",
    });
    std::vector<vector2df> out{vector2df(-1, -1)};
    row->DivideTripIntoSteps(row->GetTileCentre(1, 1), row->GetTileCentre(8, 1), 3, out);
    ASSERT_EQ(5u, out.size());
    EXPECT_EQ(vector2df(-1, -1), out[0]); // out is appended to, not cleared
    EXPECT_EQ(row->GetTileCentre(1, 1), out[1]);
    EXPECT_EQ(row->GetTileCentre(4, 1), out[2]);
    EXPECT_EQ(row->GetTileCentre(7, 1), out[3]);
    EXPECT_EQ(row->GetTileCentre(8, 1), out[4]);
}

TEST(PathPointList, InsertionsAndSplices) {
    PathPoint path;
    float x = 0, y = 0;
    EXPECT_FALSE(path.GetFirstPoint(x, y));
    path.ClearFirstPoint();
    path.InsertBack(2, 2);
    path.InsertFront(1, 1);
    path.InsertBack(3, 3);
    ASSERT_TRUE(path.GetDestination(x, y));
    EXPECT_EQ(3.0f, x);
    PathPoint* front = new PathPoint;
    front->InsertBack(-1, -1);
    front->InsertBack(0, 0);
    path.InsertPathAtStart(front);
    EXPECT_EQ((std::vector<vector2df>{{-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 3}}), points(path));
    EXPECT_EQ(5, path.GetCount());
    while (!path.IsEmpty())
        path.ClearFirstPoint();
    EXPECT_FALSE(path.GetDestination(x, y));
    // Into an empty list the destination becomes the inserted list's last point.
    PathPoint* other = new PathPoint;
    other->InsertBack(7, 8);
    other->InsertBack(9, 10);
    path.InsertPathAtStart(other);
    ASSERT_TRUE(path.GetDestination(x, y));
    EXPECT_EQ(9.0f, x);
    path.InsertBack(11, 12);
    EXPECT_EQ(3, path.GetCount());
}

TEST(TerrainSpots, SpiralWalkerOrder) {
    Melc walker;
    walker.Start(10, 20);
    const int expected[][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0},
                               {-1, -1}, {0, -1}, {1, -1}, {2, -1}, {2, 0}, {2, 1}};
    for (const auto& e : expected) {
        int x, y;
        walker.NextPoint(x, y, 1);
        EXPECT_EQ(10 + e[0], x);
        EXPECT_EQ(20 + e[1], y);
    }
}

TEST(TerrainSpots, ClosestFreeSpot) {
    auto terrain = makeTerrain({
        "########",
        "#......#",
        "#.##...#",
        "#.##...#",
        "#......#",
        "#......#",
        "#......#",
        "########",
    });
    const auto at = [&](int x, int y) {
        const vector2df c = terrain->GetTileCentre(x, y);
        return vector3df(c.X + 40, c.Y - 40, 0);
    };
    EXPECT_EQ(terrain->GetTileCentre(5, 5), terrain->GetClosestFreeSpot(at(5, 5)));
    // (3, 2) is blocked, its east neighbour free.
    EXPECT_EQ(terrain->GetTileCentre(4, 2), terrain->GetClosestFreeSpot(at(3, 2)));
    // (2, 2): east and north-east blocked, then (2, 3) blocked, (1, 3) free.
    EXPECT_EQ(terrain->GetTileCentre(1, 3), terrain->GetClosestFreeSpot(at(2, 2)));

    // A grid without a free tile: the walk ends, reports, and answers its start.
    auto full = makeTerrain(std::vector<std::string>(8, "########"));
    EXPECT_EQ(full->GetTileCentre(3, 3), full->GetClosestFreeSpot(at(3, 3)));
}

TEST(TerrainSpots, FreeSquaresAndClosestPositions) {
    auto terrain = makeTerrain({
        "################",
        "#..............#",
        "#..............#",
        "#..............#",
        "#..............#",
        "#..............#",
        "#..............#",
        "#..............#",
        "################",
        "################",
        "################",
        "################",
        "################",
        "################",
        "################",
        "################",
    });
    vector2df out;
    // The caller saves the matrix (and burns what it needs) first; the
    // search restores it. From (4, 4) the first cell tried is (5, 4).
    terrain->SaveMatrix();
    ASSERT_TRUE(terrain->FindFreeSpotFromTile(4, 4, 3, out));
    EXPECT_EQ(terrain->GetTileCentre(6, 5), out);
    terrain->SaveMatrix();
    ASSERT_TRUE(terrain->FindFreeSpotFromTile(4, 4, 2, out));
    EXPECT_EQ(terrain->GetTileCentre(6, 5), out);
    // No 8 x 8 square fits in 7 free rows: false after 10000 cells.
    terrain->SaveMatrix();
    EXPECT_FALSE(terrain->FindFreeSpotFromTile(4, 4, 8, out));
    EXPECT_FALSE(terrain->CheckTileEmptyFromCoord(0, 3));

    // The target's own tile is free: r = 0.
    terrain->GetClosestPositionFromPoints(terrain->GetTileCentre(12, 2), terrain->GetTileCentre(3, 3), out);
    EXPECT_EQ(terrain->GetTileCentre(3, 3), out);
    // A blocked target: among the free tiles nearest it, the one nearest the mover.
    terrain->GetClosestPositionFromPoints(terrain->GetTileCentre(12, 7), terrain->GetTileCentre(8, 9), out);
    EXPECT_EQ(terrain->GetTileCentre(10, 7), out);
}

} // namespace
