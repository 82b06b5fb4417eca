#include "AsciiGrid.h"

#include "support/sim/MatchFixture.h"
#include "support/sim/ScriptedAction.h"

#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using quarn::core::vector2df;
using quarn::core::vector3df;

namespace {

// A 16 x 16 match grid (world -1600..1600 on both axes) with the local
// player 0 and an enemy 1.
class TerrainEntityTest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        game->AddPlayer(0, 0, 0);
        game->AddPlayer(1, 0, 0);
        game->SetMainPlayerId(0, false);
        sight.sightRange = 2;
        sight.hitPoints = 100;
        sight.footprint = 1.f;
    }
    void TearDown() override {
        MatchFixture::TearDown();
        CCommandTables::ResetStatics();
        CGameDatabase::ResetStatics();
    }

    void BuildGrid(const std::vector<std::string>& rows) {
        grid.reset(new terraintest::AsciiGrid(rows));
        ASSERT_EQ(0, game->InitTerrain(short(grid->width), short(grid->height), grid->flags.data(),
                                       grid->heights.data(), grid->bounds));
        terrain = game->m_terrain;
    }
    void BuildOpenGrid() { BuildGrid(std::vector<std::string>(16, std::string(16, '.'))); }

    // The centre of tile (x, y) as a position.
    vector3df At(int x, int y) const {
        const vector2df c = terrain->GetTileCentre(x, y);
        return vector3df(c.X, c.Y, 0.f);
    }

    ManagedPtr<Entity> Spawn(E_ENTITY_KIND kind, int owner, const vector3df& pos, int layer = 0, int halfSize = 100,
                             const UnitProps* props = nullptr, quarn::u32 extraKinds = 0) {
        SEntitySpawn spawn;
        spawn.kinds = (1u << kind) | extraKinds;
        spawn.ownerId = owner;
        spawn.position = pos;
        spawn.layer = layer;
        spawn.halfSize = halfSize;
        spawn.props = props;
        return game->m_entityManager->CreateEntity(0, spawn);
    }

    int State(int x, int y) { return terrain->visibilityTileFromCoord(x, y, 0)->state; }

    std::unique_ptr<terraintest::AsciiGrid> grid;
    Terrain* terrain = nullptr;
    UnitProps sight;
};

// The grid records ground entities only, stores every entity's fine cell,
// and applies sight when an entity changes tile: a step east keeps the
// overlap of the two discs where it was.
TEST_F(TerrainEntityTest, UpdateEntityCountsGroundUnitsAndMovesSight) {
    BuildOpenGrid();
    const ManagedPtr<Entity> walker = Spawn(EEK_UNIT, 0, At(5, 5), 0, 100, &sight);
    const ManagedPtr<Entity> flyer = Spawn(EEK_UNIT, 0, At(9, 9), 1, 100);
    terrain->UpdateEntity(*game, walker);
    terrain->UpdateEntity(*game, flyer);
    EXPECT_EQ(1, terrain->GetOccupancy(5 + 5 * 16));
    EXPECT_EQ(0, terrain->GetOccupancy(9 + 9 * 16));
    EXPECT_EQ(5 + 5 * 16, walker->m_visionTile);
    EXPECT_EQ(int((walker->m_position.X + 1600.f) * 0.04f), walker->m_microX);
    EXPECT_EQ(44, walker->m_microY); // 1100 units from the minimum corner
    // Sight 2 spans offsets -2..1 around the tile.
    EXPECT_EQ(3, State(3, 5));
    EXPECT_EQ(3, State(6, 5));
    EXPECT_EQ(0, State(7, 5));

    walker->m_position = At(6, 5);
    terrain->UpdateEntity(*game, walker);
    EXPECT_EQ(6 + 5 * 16, walker->m_visionTile);
    EXPECT_EQ(3, State(5, 5)); // in both discs: up and down by one
    EXPECT_EQ(2, State(3, 5)); // left behind: fading
    EXPECT_EQ(3, State(7, 5));

    // The same tile again changes no sight.
    terrain->UpdateEntity(*game, walker);
    EXPECT_EQ(3, State(5, 5));
}

// Enemy units clear the local player's fog only when their faction is
// revealed to their own slot; fields never give sight.
TEST_F(TerrainEntityTest, EnemySightCountsOnlyWhenItsFactionIsRevealed) {
    BuildOpenGrid();
    const ManagedPtr<Entity> enemy = Spawn(EEK_UNIT, 1, At(4, 4), 0, 100, &sight);
    terrain->UpdateEntity(*game, enemy);
    EXPECT_EQ(0, State(4, 4));
    UnitProps revealed = sight;
    revealed.revealMask = uint8_t(1u << game->GetPlayerById(1, false)->serial);
    const ManagedPtr<Entity> spy = Spawn(EEK_UNIT, 1, At(10, 10), 0, 100, &revealed);
    terrain->UpdateEntity(*game, spy);
    EXPECT_EQ(3, State(10, 10));
    const ManagedPtr<Entity> field = Spawn(EEK_RESOURCE, 0, At(12, 4), 0, 100, &sight);
    terrain->UpdateEntity(*game, field);
    EXPECT_EQ(0, State(12, 4));
    EXPECT_EQ(12 + 4 * 16, field->m_visionTile);
}

// The visible flag's rules, first that applies.
TEST_F(TerrainEntityTest, VisibleFlagFollowsTheRules) {
    BuildOpenGrid();
    terrain->UpdateAreaVisibility(3, 3, 1, 0, true); // tile (3, 3) in sight
    const ManagedPtr<Entity> seen = Spawn(EEK_UNIT, 1, At(3, 3));
    const ManagedPtr<Entity> unseen = Spawn(EEK_UNIT, 1, At(12, 12));
    const ManagedPtr<Entity> own = Spawn(EEK_UNIT, 0, At(12, 12));
    const ManagedPtr<Entity> field = Spawn(EEK_RESOURCE, 1, At(12, 12));
    // A building of 2 x 2 tiles whose corner tile (3, 3) is seen.
    const ManagedPtr<Entity> building = Spawn(EEK_BUILDING, 1, At(4, 4), 0, 200);
    const ManagedPtr<Entity> farBuilding = Spawn(EEK_BUILDING, 1, At(12, 4), 0, 200);
    for (const ManagedPtr<Entity>& e : {seen, unseen, own, field})
        terrain->UpdateEntity(*game, e);
    struct Case {
        const ManagedPtr<Entity>* entity;
        int visible;
    } cases[] = {{&seen, 1}, {&unseen, 0}, {&own, 1}, {&field, 1}, {&building, 1}, {&farBuilding, 0}};
    for (const Case& c : cases) {
        game->UpdateFOWVisible(*c.entity);
        EXPECT_EQ(c.visible, (*c.entity)->m_visible) << "entity " << (*c.entity)->m_id;
    }
    own->m_hidden = 1;
    game->UpdateFOWVisible(own);
    EXPECT_EQ(0, own->m_visible);

    // Either switch off shows everything but the hidden.
    game->m_fogOfWar = false;
    game->UpdateFOWVisible(unseen);
    EXPECT_EQ(1, unseen->m_visible);
    game->m_fogOfWar = true;
    host.debugFog = false;
    game->UpdateFOWVisible(farBuilding);
    EXPECT_EQ(1, farBuilding->m_visible);
    host.debugFog = true;

    // Not visible, but a frozen image still counts for the placement checks.
    game->UpdateFOWVisible(farBuilding);
    EXPECT_FALSE(game->IsEntityFOWVisible(farBuilding));
    host.frozenEntities.push_back(farBuilding->m_id);
    EXPECT_TRUE(game->IsEntityFOWVisible(farBuilding));
}

// Placement: an unseen enemy building leaves its tiles free when the fog is
// used and blocks them (with a tile's margin) when it is not; the matrix is
// the same afterwards.
TEST_F(TerrainEntityTest, CollisionTableHonoursTheFog) {
    BuildOpenGrid();
    const ManagedPtr<Entity> enemy = Spawn(EEK_BUILDING, 1, At(8, 8), 0, 100);
    game->UpdateFOWVisible(enemy);
    ASSERT_EQ(0, enemy->m_visible);
    int rect[4] = {10, 8, 11, 8}; // east of the building: its margin, then open ground
    int table[2] = {7, 7};
    EXPECT_TRUE(terrain->UpdateCollisionTable(*game, table, rect, 0, true, -1));
    EXPECT_EQ(0, table[0]);
    EXPECT_EQ(0, table[1]);
    EXPECT_FALSE(terrain->UpdateCollisionTable(*game, table, rect, 0, false, -1));
    EXPECT_EQ(1, table[0]);
    EXPECT_EQ(0, table[1]);
    EXPECT_TRUE(terrain->CheckTileEmptyFromCoord(10, 8));
    EXPECT_TRUE(terrain->CheckTileEmptyFromCoord(8, 8));
}

// Energy and refinery buildings may stand only on a live source or field
// that no visible building covers: every other tile is blocked.
TEST_F(TerrainEntityTest, EnergyAndRefineryPlacementOpenOnlyLiveSources) {
    BuildOpenGrid();
    CCommandTables::sCategory.flag = true;
    CCommandTables::sCategory.values[CATEGORY_ENERGY_BUILDING] = 7;
    CCommandTables::sCategory.values[CATEGORY_GATHERING_BUILDING] = 8;
    Spawn(EEK_ENERGY_RESOURCE, -1, At(4, 4), 0, 50);
    const ManagedPtr<Entity> spent = Spawn(EEK_ENERGY_RESOURCE, -1, At(6, 4), 0, 50);
    spent->m_health = 0.f;
    Spawn(EEK_RESOURCE, -1, At(10, 10), 0, 50);
    const ManagedPtr<Entity> covered = Spawn(EEK_RESOURCE, -1, At(12, 10), 0, 50);
    Spawn(EEK_BUILDING, 0, covered->m_position, 0, 50);
    struct Case {
        unsigned mask;
        int x, y;
        bool free;
    } cases[] = {
        {1u << 7, 4, 4, true},   {1u << 7, 6, 4, false},  {1u << 7, 5, 5, false},
        {1u << 8, 10, 10, true}, {1u << 8, 12, 10, false}, {1u << 8, 4, 4, false},
        {0, 5, 5, true},
    };
    for (const Case& c : cases) {
        int rect[4] = {c.x, c.y, c.x, c.y};
        int table[1];
        EXPECT_EQ(c.free, terrain->UpdateCollisionTable(*game, table, rect, c.mask, false, 0))
            << "mask " << c.mask << " tile " << c.x << ", " << c.y;
    }
    // Every tile blocked for the search is free again afterwards.
    EXPECT_TRUE(terrain->CheckTileEmptyFromCoord(5, 5));
}

// Taking an entity out of the match frees the tiles its footprint blocked:
// buildings (at death or removal), resource fields, energy sources and
// attackable props; objectives keep theirs. A refinery or energy building
// gives its source's tiles back to the source.
TEST_F(TerrainEntityTest, RemovingFootprintEntitiesFreesTheirTiles) {
    BuildOpenGrid();
    struct Case {
        const char* what;
        E_ENTITY_KIND kind;
        quarn::u32 extraKinds;
        bool dies; // moved to the dead list rather than deleted
        bool freed;
    } cases[] = {
        {"building removed", EEK_BUILDING, 0, false, true},
        {"building dies", EEK_BUILDING, 0, true, true},
        {"resource field", EEK_RESOURCE, 0, false, true},
        {"energy source", EEK_ENERGY_RESOURCE, 0, false, true},
        {"attackable prop", EEK_ATTACKABLE_PROPS, 0, false, true},
        {"objective", EEK_OBJECTIVE, 0, false, false},
    };
    for (const Case& c : cases) {
        const ManagedPtr<Entity> e = Spawn(c.kind, 0, At(5, 5), 0, 50, nullptr, c.extraKinds);
        terrain->BurnTerrainUnderUnit(e, true);
        ASSERT_FALSE(terrain->CheckTileEmptyFromCoord(5, 5)) << c.what;
        if (c.dies)
            game->m_entityManager->MoveToDeadList(e);
        else
            game->m_entityManager->RemoveEntity(e->m_id);
        EXPECT_EQ(c.freed, terrain->CheckTileEmptyFromCoord(5, 5)) << c.what;
        terrain->BurnTerrainUnderUnit(At(5, 5), 50, false);
    }

    const ManagedPtr<Entity> field = Spawn(EEK_RESOURCE, -1, At(8, 8), 0, 50);
    const ManagedPtr<Entity> source = Spawn(EEK_ENERGY_RESOURCE, -1, At(11, 8), 0, 50);
    terrain->BurnTerrainUnderUnit(field, true);
    terrain->BurnTerrainUnderUnit(source, true);
    const ManagedPtr<Entity> refinery = Spawn(EEK_BUILDING, 0, At(8, 8), 0, 50, nullptr, 1u << EEK_GATHERING_BUILDING);
    const ManagedPtr<Entity> plant = Spawn(EEK_BUILDING, 0, At(11, 8), 0, 50, nullptr, 1u << EEK_ENERGY_BUILDING);
    terrain->BurnTerrainUnderUnit(refinery, true);
    terrain->BurnTerrainUnderUnit(plant, true);
    game->m_entityManager->RemoveEntity(refinery->m_id);
    game->m_entityManager->RemoveEntity(plant->m_id);
    EXPECT_FALSE(terrain->CheckTileEmptyFromCoord(8, 8));
    EXPECT_FALSE(terrain->CheckTileEmptyFromCoord(11, 8));
}

// Group targets: three ground units share a tile, the fourth gets the next;
// a building gets (0, 0) without using up a place; flyers scatter within 80
// units of the target, drawing twice each.
TEST_F(TerrainEntityTest, GetPositionsSharesTilesAndScattersFlyers) {
    BuildOpenGrid();
    EntityList list;
    for (int i = 0; i < 2; ++i)
        list.AddEntity(Spawn(EEK_UNIT, 0, At(2, 2))->m_id);
    list.AddEntity(Spawn(EEK_BUILDING, 0, At(2, 12))->m_id);
    for (int i = 0; i < 2; ++i)
        list.AddEntity(Spawn(EEK_UNIT, 0, At(2, 2))->m_id);
    list.AddEntity(Spawn(EEK_UNIT, 0, At(2, 2), 1)->m_id);
    list.AddEntity(Spawn(EEK_UNIT, 0, At(2, 2), 1)->m_id);
    list.AddEntity(99999);
    const vector2df target(At(8, 8).X + 30.f, At(8, 8).Y - 20.f);
    const quarn::u32 seed = game->m_seed.GetSeed();
    std::vector<vector2df> out;
    terrain->GetPositions(*game, list, target, out);
    ASSERT_EQ(8u, out.size());
    EXPECT_EQ(target, out[0]);
    EXPECT_EQ(target, out[1]);
    EXPECT_EQ(vector2df(0.f, 0.f), out[2]);
    EXPECT_EQ(target, out[3]);
    EXPECT_NE(target, out[4]);
    // Whole tiles away, at the same offset within its tile.
    EXPECT_EQ(0, int(out[4].X - target.X) % 200);
    EXPECT_EQ(0, int(out[4].Y - target.Y) % 200);
    EXPECT_NE(out[5], out[6]);
    for (int i : {5, 6}) {
        EXPECT_LE(std::fabs(out[i].X - target.X), 80.f);
        EXPECT_LE(std::fabs(out[i].Y - target.Y), 80.f);
    }
    EXPECT_EQ(vector2df(0.f, 0.f), out[7]);
    CMatchRandom replay(seed);
    for (int i = 0; i < 4; ++i)
        replay.Next();
    EXPECT_EQ(replay.GetSeed(), game->m_seed.GetSeed());
}

// A target off the map, or not a number, is taken onto the map before any
// tile is counted from it: every destination is a finite point at the map
// (the spiral around an edge tile may step a tile past the edge).
TEST_F(TerrainEntityTest, GetPositionsTakesATargetOffTheMapOntoIt) {
    BuildOpenGrid();
    EntityList list;
    list.AddEntity(Spawn(EEK_UNIT, 0, At(2, 2))->m_id);
    list.AddEntity(Spawn(EEK_UNIT, 0, At(2, 2), 1)->m_id);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const vector2df targets[] = {{1e30f, 1e30f}, {-1e30f, 0.f}, {inf, -inf}, {nan, nan}, {1600.f, 1600.f}};
    for (const vector2df& target : targets) {
        SCOPED_TRACE(std::to_string(target.X) + ", " + std::to_string(target.Y));
        std::vector<vector2df> out;
        terrain->GetPositions(*game, list, target, out);
        ASSERT_EQ(2u, out.size());
        for (const vector2df& to : out) {
            EXPECT_TRUE(std::isfinite(to.X) && std::isfinite(to.Y)) << to.X << ", " << to.Y;
            EXPECT_LE(std::fabs(to.X), 1600.f + 2 * 200.f) << to.X;
            EXPECT_LE(std::fabs(to.Y), 1600.f + 2 * 200.f) << to.Y;
        }
        const vector2df onMap = terrain->ClampPointToMap(target.X, target.Y);
        EXPECT_TRUE(terrain->IsPointInMap(onMap.X, onMap.Y));
    }
}

// The entity forms of the searches start from the entity's tile.
TEST_F(TerrainEntityTest, SearchesFromEntities) {
    BuildGrid({"################", "#..............#", "#..............#", "#..###.........#", "#..#.#.........#",
               "#..###.........#", "#..............#", "#..............#", "#..............#", "#..............#",
               "#..............#", "#..............#", "#..............#", "#..............#", "#..............#",
               "################"});
    const ManagedPtr<Entity> mover = Spawn(EEK_UNIT, 0, At(10, 10));
    const ManagedPtr<Entity> target = Spawn(EEK_UNIT, 0, At(4, 4));
    vector2df out;
    terrain->GetClosestPosition(mover, target, out);
    EXPECT_EQ(terrain->GetTileCentre(4, 4), out); // the target's own tile is free
    terrain->GetClosestPositionPosXY(mover, At(3, 3).X, At(3, 3).Y, out);
    // The first ring's free tiles: the walled-in (4, 4) is nearest the mover.
    EXPECT_EQ(terrain->GetTileCentre(4, 4), out);
    ASSERT_TRUE(terrain->FindFreeSpot(mover, 3, out));
    int tx, ty;
    terrain->GetCoordFromPos(out.X, out.Y, tx, ty);
    for (int y = ty - 1; y <= ty + 1; ++y)
        for (int x = tx - 1; x <= tx + 1; ++x)
            EXPECT_TRUE(terrain->CheckTileEmptyFromCoord(x, y));
}

// The fine grid around a unit stamps the other ground units and the landing
// circles, never the unit itself.
TEST_F(TerrainEntityTest, FineMatrixSkipsTheUnitItself) {
    BuildOpenGrid();
    const ManagedPtr<Entity> self = Spawn(EEK_UNIT, 0, At(8, 8));
    const ManagedPtr<Entity> other = Spawn(EEK_UNIT, 0, At(10, 8));
    int index = 0;
    for (const ManagedPtr<Entity>& e : {self, other}) {
        terrain->UpdateEntity(*game, e);
        e->m_snapshotIndex = index;
        game->m_unitSnapshot[index++] = STerrainUnitSnapshot{e->m_position.X, e->m_position.Y, float(e->m_microX),
                                                             float(e->m_microY), e->m_microHalfSize};
    }
    game->m_unitSnapshotCount = index;
    game->m_fakeCollisions.push_back(Game::FakeCollision{At(8, 11).X, At(8, 11).Y, 50, ManagedPtr<Entity>()});
    EXPECT_EQ(0, terrain->CreateFineMatrix(*game, self));
    int cx, cy;
    const struct {
        vector3df at;
        bool free;
    } cases[] = {{At(8, 8), true}, {At(10, 8), false}, {At(8, 11), false}, {At(6, 6), true}};
    for (const auto& c : cases) {
        terrain->GetFineCell(c.at.X, c.at.Y, cx, cy);
        EXPECT_EQ(c.free, terrain->CheckFineTileEmptyFromCoord(cx, cy)) << c.at.X << ", " << c.at.Y;
    }
}

// Unsticking: a ground unit carrying out an order on a blocked tile gets a
// started no-collision move from where it stands to the nearest free tile;
// units already on such a move, without orders, or flying are left alone;
// a worker may stand on the fields it mines.
TEST_F(TerrainEntityTest, StuckGroundUnitsGetANoCollisionMove) {
    BuildGrid({"################", "#..............#", "#..............#", "#..............#", "#...##.........#",
               "#..............#", "#..............#", "#..............#", "#..............#", "#..............#",
               "#..............#", "#..............#", "#..............#", "#..............#", "#..............#",
               "################"});
    UnitProps workerProps;
    workerProps.typeId = 3;
    CGameDatabase::Unit.flag = true;
    CGameDatabase::Unit.values[UNIT_MEGAMITE_UNIT] = 3;
    const ManagedPtr<Entity> stuck = Spawn(EEK_UNIT, 0, At(4, 4));
    const ManagedPtr<Entity> moving = Spawn(EEK_UNIT, 0, At(5, 4));
    const ManagedPtr<Entity> idle = Spawn(EEK_UNIT, 0, At(4, 4));
    const ManagedPtr<Entity> flyer = Spawn(EEK_UNIT, 0, At(4, 4), 1);
    Spawn(EEK_RESOURCE, -1, At(10, 10), 0, 50);
    terrain->BurnResources(*game->m_entityManager, true);
    const ManagedPtr<Entity> worker = Spawn(EEK_UNIT, 0, At(10, 10), 0, 100, &workerProps);
    stuck->PushAction(new ScriptedAction(1, Action::E_RESULT_RUNNING));
    moving->PushAction(new ScriptedAction(10, Action::E_RESULT_RUNNING));
    flyer->PushAction(new ScriptedAction(1, Action::E_RESULT_RUNNING));
    worker->PushAction(new ScriptedAction(1, Action::E_RESULT_RUNNING));
    // No idle orders: the unit without orders stays without.
    host.failActions = true;
    host.Log().Clear();
    game->m_entityManager->Update(66);
    const vector2df spot = terrain->GetClosestFreeSpot(At(4, 4));
    const std::string expected = "no-collision move " + std::to_string(stuck->m_id) + " (" +
                                 std::to_string(int(At(4, 4).X)) + ", " + std::to_string(int(At(4, 4).Y)) + ") (" +
                                 std::to_string(int(spot.X)) + ", " + std::to_string(int(spot.Y)) + ")";
    EXPECT_EQ(std::vector<std::string>{expected}, host.Log().Events());
    EXPECT_EQ(10, stuck->GetActionType());
    EXPECT_EQ(1, host.movesStarted);
    EXPECT_EQ(1u, worker->m_actions.size());
    EXPECT_FALSE(terrain->CheckTileEmptyFromCoord(10, 10)); // the field's footprint is back

    // Next tick the move is on top: nothing more is pushed.
    game->m_entityManager->Update(66);
    EXPECT_EQ(2u, stuck->m_actions.size());
}

// Allied flyers at one point part along a drawn diagonal, 5 units a tick;
// enemies and ground units are not pushed.
TEST_F(TerrainEntityTest, AlliedFlyersSeparate) {
    BuildOpenGrid();
    terrain->SetPlayableSize(16, 16);
    const vector3df p = At(8, 8);
    const ManagedPtr<Entity> a = Spawn(EEK_UNIT, 0, p, 1);
    const ManagedPtr<Entity> b = Spawn(EEK_UNIT, 0, p, 1);
    const ManagedPtr<Entity> enemy = Spawn(EEK_UNIT, 1, At(4, 4), 1);
    const ManagedPtr<Entity> enemy2 = Spawn(EEK_UNIT, 0, At(4, 4) + vector3df(10.f, 0.f, 0.f), 1);
    const ManagedPtr<Entity> walker = Spawn(EEK_UNIT, 0, At(12, 12), 0);
    const ManagedPtr<Entity> walker2 = Spawn(EEK_UNIT, 0, At(12, 12), 0);
    game->m_entityManager->Update(66);
    EXPECT_GT(a->m_position.X, p.X);
    EXPECT_GT(a->m_position.Y, p.Y);
    EXPECT_NEAR(5.f, (a->m_position - p).getLength(), 1e-3);
    EXPECT_LT(b->m_position.X, p.X); // pushed away from a's new place
    EXPECT_EQ(At(4, 4), enemy->m_position);
    EXPECT_EQ(At(12, 12), walker->m_position);
    EXPECT_EQ(At(12, 12), walker2->m_position);
    EXPECT_EQ(At(4, 4) + vector3df(10.f, 0.f, 0.f), enemy2->m_position);
}

} // namespace
