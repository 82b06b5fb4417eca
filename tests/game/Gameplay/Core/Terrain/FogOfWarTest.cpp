/*
 * Checks the fog's sight states, its fading, the bit trees behind it and its saved section. Sight
 * added to an unwatched tile sets its state to 3 and further viewers count up from there; taking
 * the last one away leaves 2, and Update then fades alpha back until the tile reads as fogged. The
 * trees hold the cells that still need work and the minimap's states, four bits by four per level,
 * so a zero Root() means that no marked cell is left.
 */
#include "AsciiGrid.h"

#include "Application/Data/RTSStream.h"
#include "Gameplay/Core/Terrain/Grid/FogOfWar.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

typedef std::set<std::pair<int, int>> Tiles;

// Tiles of the fog whose state is at least minState, relative to (cx, cy).
Tiles tilesAtLeast(const FogOfWar& fog, int w, int h, int cx, int cy, int minState) {
    Tiles tiles;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (fog.TileFromCoord(x, y, 0)->state >= minState)
                tiles.insert({x - cx, y - cy});
    return tiles;
}

// Tile index for a grid 16 wide, so the shift of 4 fits only the 16 x 16 fogs used here: (8, 8) is
// 8 + 128 = 136.
int index(int x, int y) { return x + (y << 4); }

TEST(FogOfWarSight, DiscSpansOneMoreTileOnTheNegativeSide) {
    FogOfWar fog(16, 16);
    fog.MoveSight(0, 1, -1, index(8, 8));
    // The sight comes from nowhere, as the old index is -1. Radius 1 reaches (-1, 0) and (0, -1)
    // but neither (1, 0) nor (0, 1).
    EXPECT_EQ((Tiles{{0, -1}, {-1, 0}, {0, 0}}), tilesAtLeast(fog, 16, 16, 8, 8, 3));
    FogOfWar wide(16, 16);
    wide.MoveSight(0, 2, -1, index(8, 8));
    EXPECT_EQ((Tiles{{0, -2}, {-1, -1}, {0, -1}, {1, -1}, {-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}),
              tilesAtLeast(wide, 16, 16, 8, 8, 3));
    // Other vision slots keep no layer.
    FogOfWar other(16, 16);
    other.MoveSight(1, 3, -1, index(8, 8));
    other.UpdateArea(8, 8, 3, 2, true);
    // The helper reads slot 0 with the lowest threshold, so even a trace that slots 1 and 2 left
    // there would show.
    EXPECT_TRUE(tilesAtLeast(other, 16, 16, 8, 8, 1).empty());
}

TEST(FogOfWarSight, SteppingEastKeepsTheOverlapAndReleasesTheRest) {
    FogOfWar fog(16, 16);
    fog.MoveSight(0, 3, -1, index(6, 6));
    const Tiles before = tilesAtLeast(fog, 16, 16, 0, 0, 3);
    fog.MoveSight(0, 3, index(6, 6), index(7, 6));
    const Tiles after = tilesAtLeast(fog, 16, 16, 0, 0, 3);
    for (const auto& t : before) {
        // A tile in both discs must read 3, not 4: the step may not leave it counted twice. A tile
        // that only the old disc covered drops to 2.
        const int state = fog.TileFromCoord(t.first, t.second, 0)->state;
        EXPECT_EQ(after.count(t) ? 3 : 2, state) << t.first << "," << t.second;
    }
    // A second viewer on a tile adds without marking; removing it goes back.
    fog.UpdateArea(7, 6, 1, 0, true);
    EXPECT_EQ(4, fog.TileFromCoord(7, 6, 0)->state);
    fog.UpdateArea(7, 6, 1, 0, false);
    EXPECT_EQ(3, fog.TileFromCoord(7, 6, 0)->state);
    // Removing from a never-seen tile changes nothing.
    fog.UpdateArea(14, 14, 1, 0, false);
    EXPECT_EQ(0, fog.TileFromCoord(14, 14, 0)->state);
    // Discs larger than the grid are clipped to it.
    fog.UpdateArea(0, 0, 100000, 0, true);
    // The square of this radius, 10^10, does not fit a 32-bit int. The far corner was never seen
    // before, so its first viewer takes it from 0 straight to 3.
    EXPECT_EQ(3, fog.TileFromCoord(15, 15, 0)->state);
}

TEST(FogOfWarFade, ClearsInEightTicksAndFadesBackInSixtyFour) {
    FogOfWar fog(16, 16);
    fog.UpdateArea(5, 5, 1, 0, true);
    // Nothing moves until the minimap exists.
    fog.Update(66);
    EXPECT_EQ(128, fog.TileFromCoord(5, 5, 0)->alpha);
    fog.InitMinimapData(16);
    for (int tick = 0; tick < 8; ++tick)
        fog.Update(66);
    // Clearing takes 16 off alpha per tick: 8 * 16 = 128. With the tile settled, the dirty tree is
    // empty again.
    EXPECT_EQ(0, fog.TileFromCoord(5, 5, 0)->alpha);
    EXPECT_EQ(0, fog.GetDirtyTree(0).Root());

    fog.UpdateArea(5, 5, 1, 0, false);
    ASSERT_EQ(2, fog.TileFromCoord(5, 5, 0)->state);
    for (int tick = 0; tick < 63; ++tick)
        fog.Update(66);
    EXPECT_EQ(2, fog.GetVisibility(5, 5));
    // Fading back adds 2 per tick, so 63 ticks give 126. The tile still counts as visible until
    // alpha is back at 128, one tick later.
    EXPECT_EQ(126, fog.TileFromCoord(5, 5, 0)->alpha);
    fog.Update(66);
    EXPECT_EQ(1, fog.GetVisibility(5, 5));
    EXPECT_EQ(128, fog.TileFromCoord(5, 5, 0)->alpha);
    EXPECT_EQ(0, fog.GetDirtyTree(0).Root());
    // The minimap cell went visible, then fogged.
    EXPECT_TRUE(fog.GetFoggedTree().IsSet(5, 5));
    EXPECT_FALSE(fog.GetUnexploredTree().IsSet(5, 5));
    EXPECT_TRUE(fog.GetUnexploredTree().IsSet(6, 6));
}

TEST(FogOfWarMinimap, CellsBeyondTheMinimapStayClearAndFullBlocksSetTheirParents) {
    FogOfWar fog(16, 16);
    fog.InitMinimapData(100);
    const TierSystem& unexplored = fog.GetUnexploredTree();
    EXPECT_TRUE(unexplored.IsSet(99, 99));
    EXPECT_FALSE(unexplored.IsSet(100, 0));
    EXPECT_FALSE(unexplored.IsSet(0, 255));
    EXPECT_FALSE(fog.GetFoggedTree().IsSet(3, 3));
    // Block (0, 0) of 64 x 64 cells lies inside: its root bit stays set;
    // block (1, 1) reaches past 100 and is partly cleared.
    EXPECT_EQ(1, unexplored.Root() & 1);
    // The root holds 4 x 4 bits, one per block of 64 x 64 cells, so block (1, 1) is bit 1 + 1 * 4
    // = 5.
    EXPECT_EQ(0, (unexplored.Root() >> 5) & 1);

    TierSystem tree;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Tested before each SetFull, so the parent bit has to stay clear through all of the
            // first 15 cells and appear only with the 16th.
            EXPECT_EQ(0, tree.Level2(0, 0) & 1);
            tree.SetFull(x, y);
        }
    EXPECT_EQ(1, tree.Level2(0, 0) & 1);
    tree.ClearCell(2, 2);
    EXPECT_EQ(0, tree.Level2(0, 0) & 1);
    EXPECT_EQ(0, tree.Root());
}

TEST(FogOfWarTree, DrainVisitsMarkedCellsDepthFirst) {
    TierSystem tree;
    const std::vector<std::pair<int, int>> marked = {{200, 3}, {1, 1}, {0, 0}, {5, 1}, {70, 130}};
    for (const auto& m : marked)
        tree.Mark(m.first, m.second);
    std::vector<std::pair<int, int>> visited;
    tree.Drain([&](int x, int y) {
        visited.push_back({x, y});
        return x != 70; // keep one
    });
    // Order follows the blocks, not the marking: (200, 3) is in root block 3 and (70, 130) in
    // block 1 + 2 * 4 = 9, so they come last.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {5, 1}, {200, 3}, {70, 130}}), visited);
    // A visitor that returns false keeps its cell marked, and the bits above that cell must stay
    // set or the next drain would not find it.
    EXPECT_EQ(1u << 9, tree.Root());
    EXPECT_TRUE(tree.IsSet(70, 130));
}

class TerrainSaveTest : public kvtest::TempDataDirTest {};

TEST_F(TerrainSaveTest, SectionRoundTripsAndRefusesAnotherGrid) {
    const std::vector<std::string> rows(16, std::string(16, '.'));
    auto terrain = terraintest::makeTerrain(rows);
    terrain->InitMinimapData(16);
    terrain->UpdateAreaVisibility(5, 5, 2, 0, true);
    terrain->UpdateAreaVisibility(10, 10, 1, 0, true);
    terrain->UpdateVisibility(66);
    terrain->UpdateAreaVisibility(10, 10, 1, 0, false);
    terrain->GetPathfinder().SetTerrainPoint(3, 4);
    terrain->SetHeight(quarn::core::vector3df(-100, -100, 0), quarn::core::vector3df(100, 100, 42.5f), 0, true);
    {
        RTSStream out(RTSStream::MODE_WRITE, "terrain.svd");
        out << *terrain;
        ASSERT_TRUE(out.Close());
    }
    auto loaded = terraintest::makeTerrain(rows);
    // The loaded terrain gets the same minimap size as the saved one before it reads the section.
    loaded->InitMinimapData(16);
    {
        RTSStream in(RTSStream::MODE_READ, "terrain.svd");
        ASSERT_TRUE(loaded->Read(in));
    }
    EXPECT_FALSE(loaded->CheckTileEmptyFromCoord(3, 4));
    EXPECT_TRUE(loaded->CheckTileEmptyFromCoord(4, 4));
    // In-sight tiles come back as just left (2) with their alpha kept.
    EXPECT_EQ(2, loaded->visibilityTileFromCoord(5, 5, 0)->state);
    // One Update ran before the save, which took alpha from 128 to 112.
    EXPECT_EQ(112, loaded->visibilityTileFromCoord(5, 5, 0)->alpha);
    EXPECT_EQ(0, loaded->visibilityTileFromCoord(1, 1, 0)->state);
    // The height was set to 42.5; the fraction is gone when it is read here.
    EXPECT_FLOAT_EQ(42.0f, loaded->GetGroundUnitZ(50, 50));
    ASSERT_EQ(1u, loaded->GetHeightLog().size());
    EXPECT_EQ(0, loaded->GetHeightLog()[0].mode);
    for (int i = 0; i < TierSystem::BYTE_COUNT; ++i)
        ASSERT_EQ(terrain->GetFog().GetDirtyTree(0).GetByte(i), loaded->GetFog().GetDirtyTree(0).GetByte(i));

    // A section written by an 8 x 8 grid is refused and changes nothing.
    auto small = terraintest::makeTerrain(std::vector<std::string>(8, std::string(8, '.')));
    {
        RTSStream out(RTSStream::MODE_WRITE, "small.svd");
        out << *small;
        ASSERT_TRUE(out.Close());
    }
    {
        RTSStream in(RTSStream::MODE_READ, "small.svd");
        EXPECT_FALSE(loaded->Read(in));
    }
    // These values come from the first read, so they show that the refused section was turned down
    // before it could overwrite something.
    EXPECT_FALSE(loaded->CheckTileEmptyFromCoord(3, 4));
    EXPECT_EQ(2, loaded->visibilityTileFromCoord(5, 5, 0)->state);
}

} // namespace
