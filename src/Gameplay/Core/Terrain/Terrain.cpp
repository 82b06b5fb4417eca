/*
 * Connects the tile grid to the entities of a match: it keeps occupancy and sight current, blocks
 * or opens tiles under entities, and answers placement and group-order queries. Placement tests
 * temporarily rewrite the one blocked-tile matrix: a burn method saves it and changes it, tiles
 * are tested, and RestoreMatrix puts it back. UpdateCollisionTable runs that whole cycle itself,
 * while a direct caller of a saving burn method has to see that the restore follows.
 */
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include <algorithm>

// The forms that take an entity read the match or its entity manager, given
// by the caller, for its players, entity lists, random generator and unit
// snapshot, then call the grid's value forms. A match without an entity
// manager (cleaned) has no entities to read.

using quarn::core::vector2df;
using quarn::core::vector3df;

namespace {

// Bits in a template's category mask.
const int kCategoryMaskBits = 32;
// Two draws below this scatter a flyer of a group order.
const int kFlyerScatter = 160;
// Every resource field keeps a building this far off its centre.
const int kResourceBuildingClearance = 400;

// The bit of a named category in a template's category mask, 0 while the
// names are unread or the number lies beyond the mask.
unsigned categoryBit(E_CATEGORY_TYPE type) {
    // A result of 0 matches no mask, so UpdateCollisionTable then falls through to the ordinary
    // building rules.
    if (!CCommandTables::sCategory.flag)
        return 0;
    const int n = CCommandTables::sCategory[type];
    // The range test comes before the shift because shifting a 32-bit value by 32 or more, or by a
    // negative count, is undefined.
    return n >= 0 && n < kCategoryMaskBits ? 1u << n : 0u;
}

} // namespace

// Returns null when Validate refuses the arguments, so the constructor runs only on checked ones.
// Otherwise the caller owns the new object.
Terrain* Terrain::Create(short width, short height, const int* tileFlags, const float* cornerHeights,
                         const float* bounds) {
    if (!Validate(width, height, tileFlags, cornerHeights, bounds))
        return nullptr;
    return new Terrain(width, height, tileFlags, cornerHeights, bounds);
}

Terrain::~Terrain() = default;

void Terrain::UpdateEntity(const Game& game, const ManagedPtr<Entity>& handle) {
    Entity* e = handle.get();
    if (!e)
        return;
    const int index = GetTileIndexFromPos(e->m_position.X, e->m_position.Y);
    // Occupancy is rebuilt every tick, so a ground entity is counted on each call, whether it
    // moved or not.
    if (e->m_layer == EML_GROUND)
        SetEntityInTile(index);
    e->UpdateMicroTile(e->m_position.X - GetBounds()[0], e->m_position.Y - GetBounds()[1]);
    // Fields, objectives and props give no sight.
    if (e->IsResource() || e->IsObjective() || e->IsAttackableProps() || e->IsEnergyResource()) {
        e->m_visionTile = index;
        return;
    }
    if (index != e->m_visionTile) {
        // Runs before m_visionTile is overwritten, because the fog needs the old tile to move the
        // sight away from it. An entity that stays on its tile costs no fog work.
        UpdateEntityVisibility(game, handle, e->m_visionTile, index);
        e->m_visionTile = index;
    }
}

void Terrain::UpdateEntityVisibility(const Game& game, const ManagedPtr<Entity>& handle, int oldIndex,
                                     int newIndex) {
    const Entity* e = handle.get();
    const int slot = e ? GetVisionSlot(game, *e) : -1;
    if (slot >= 0)
        UpdateEntitySight(slot, e->GetSightRange(), oldIndex, newIndex);
}

// Picks the fog slot that an entity's sight counts for: normally its owner's serial. If
// IsFactionRevealed holds for that serial, the local player's slot is used instead, or slot 0
// without a local player. An unknown owner gives -1, which UpdateEntityVisibility takes as no
// sight to move.
int Terrain::GetVisionSlot(const Game& game, const Entity& e) {
    const GamePlayer* owner = game.GetPlayerById(e.m_playerId, true);
    if (!owner)
        return -1;
    if (!e.IsFactionRevealed(owner->serial))
        return owner->serial;
    const GamePlayer* local = game.GetPlayerById(game.m_mainPlayerId, true);
    return local ? local->serial : 0;
}

// Uses the entity's half size as the radius; block true closes the tiles and false opens them. An
// empty handle changes nothing.
void Terrain::BurnTerrainUnderUnit(const ManagedPtr<Entity>& handle, bool block) {
    if (const Entity* e = handle.get())
        BurnTerrainUnderUnit(e->m_position, e->m_halfSize, block);
}

void Terrain::BurnResources(const EntityManager& entities, bool block) {
    for (const ManagedPtr<Entity>& h : entities.GetResources())
        BurnTerrainUnderUnit(h, block);
}

void Terrain::BurnEnergy(const EntityManager& entities, bool block) {
    for (const ManagedPtr<Entity>& h : entities.GetEnergyResources())
        BurnTerrainUnderUnit(h, block);
}

void Terrain::BurnRefineries(const EntityManager& entities) {
    for (const ManagedPtr<Entity>& h : entities.GetBuildings())
        if (h && h->IsRefinery())
            BurnTerrainUnderUnit(h, true);
}

// Saves the matrix first, unlike BurnResources, BurnEnergy and BurnRefineries, so the caller can
// undo the change with RestoreMatrix.
void Terrain::BurnUnits(const Game& game) {
    SaveMatrix();
    for (const GamePlayer* player : game.m_players)
        for (const ManagedPtr<Entity>& h : player->units)
            BurnTerrainUnderUnit(h, true);
}

// The reverse of blocking: opens the ground under every player's buildings, after saving the
// matrix for a later RestoreMatrix.
void Terrain::UnBurnBuildings(const Game& game) {
    SaveMatrix();
    for (const GamePlayer* player : game.m_players)
        for (const ManagedPtr<Entity>& h : player->buildings)
            BurnTerrainUnderUnit(h, false);
}

// Prepares the matrix for placing an ordinary building. Known ground buildings are blocked with
// one extra tile around them, so a half size of 300 blocks a radius of 500. The caller restores
// the matrix afterwards.
void Terrain::BurnTerrainForBuild(const Game& game, int playerId, bool useFog) {
    SaveMatrix();
    for (const GamePlayer* player : game.m_players) {
        for (const ManagedPtr<Entity>& h : player->buildings) {
            const Entity* b = h.get();
            if (!b || b->m_layer == EML_AIR)
                continue;
            // A building the player has not seen must not give itself away.
            if (useFog && !game.IsEntityFOWVisible(h))
                BurnTerrainUnderUnit(b->m_position, b->m_halfSize, false);
            else
                BurnTerrainUnderUnit(b->m_position, b->m_halfSize + TILE_SIZE, true);
        }
        // The placing player's own units do not stand in the way of the building, so only other
        // players' units are considered.
        if (player->id == playerId)
            continue;
        for (const ManagedPtr<Entity>& h : player->units) {
            const Entity* u = h.get();
            if (!u || u->m_layer != EML_GROUND)
                continue;
            // A unit hidden by the fog has its tiles opened rather than left as they are, so that
            // an existing block cannot reveal it.
            BurnTerrainUnderUnit(h, !(useFog && !game.IsEntityFOWVisible(h)));
        }
    }
    // Comes last so that resource clearance also closes tiles opened above for hidden buildings or
    // units.
    if (const EntityManager* entities = game.m_entityManager)
        for (const ManagedPtr<Entity>& h : entities->GetResources())
            if (h)
                BurnTerrainUnderUnit(h->m_position, kResourceBuildingClearance, true);
}

// Closes tiles under buildings by their plain half size, without the extra tile of
// BurnTerrainForBuild. With fog on, hidden buildings are skipped, so a source under one still
// looks open.
void Terrain::burnVisibleBuildings(const Game& game, bool useFog) {
    for (const GamePlayer* player : game.m_players)
        for (const ManagedPtr<Entity>& h : player->buildings)
            if (h && h->m_layer != EML_AIR && (!useFog || game.IsEntityFOWVisible(h)))
                BurnTerrainUnderUnit(h, true);
}

void Terrain::BurnTerrainForBuildEnergy(const Game& game, bool useFog) {
    // The save has to come before BlockAllTiles, or RestoreMatrix would bring back a fully blocked
    // map.
    SaveMatrix();
    BlockAllTiles();
    // Only a live energy source not already built on stays open.
    if (const EntityManager* entities = game.m_entityManager)
        for (const ManagedPtr<Entity>& h : entities->GetEnergyResources())
            if (h)
                BurnTerrainUnderUnit(h, !(h->m_health > 0.f));
    // Has to follow the opening loop: it closes again those sources that a known building already
    // covers.
    burnVisibleBuildings(game, useFog);
}

// Works from the opposite side to BurnTerrainForBuild: everything is closed, then only resources
// with health left are opened. Without an entity manager nothing opens, so no tile qualifies.
void Terrain::BurnTerrainForBuildRefinery(const Game& game, bool useFog) {
    SaveMatrix();
    BlockAllTiles();
    if (const EntityManager* entities = game.m_entityManager)
        for (const ManagedPtr<Entity>& h : entities->GetResources())
            if (h && h->m_health > 0.f)
                BurnTerrainUnderUnit(h, false);
    burnVisibleBuildings(game, useFog);
}

// Fills the table with 1 for each tile that cannot be built on and 0 for the rest, and returns
// true if none was refused. The rect holds inclusive tile corners and the table is row by row:
// rect (10, 20, 12, 21) needs 3 x 2 entries, with tile (12, 21) at index 5.
bool Terrain::UpdateCollisionTable(const Game& game, int* table, const int* rect, unsigned categoryMask,
                                   bool useFog, int playerId) {
    // Widened before subtracting, since the difference of two int corners may not fit an int.
    const long long columns = (long long)rect[2] - rect[0] + 1;
    const long long rows = (long long)rect[3] - rect[1] + 1;
    // An empty rect counts as free, and returns before the table or the matrix is touched.
    if (columns <= 0 || rows <= 0)
        return true;
    std::fill(table, table + columns * rows, 0);
    if (playerId == -1)
        playerId = game.m_mainPlayerId;
    // The gathering test comes first, so a mask with both bits follows the refinery rules. Each
    // branch saves the matrix exactly once, which the single RestoreMatrix below relies on.
    if (categoryMask & categoryBit(CATEGORY_GATHERING_BUILDING))
        BurnTerrainForBuildRefinery(game, useFog);
    else if (categoryMask & categoryBit(CATEGORY_ENERGY_BUILDING))
        BurnTerrainForBuildEnergy(game, useFog);
    else
        BurnTerrainForBuild(game, playerId, useFog);
    bool free = true;
    for (long long row = 0; row < rows; ++row) {
        for (long long column = 0; column < columns; ++column) {
            int& entry = table[row * columns + column];
            const int x = int(rect[0] + column);
            const int y = int(rect[1] + row);
            // Two separate conditions: the tile must be open in the temporary matrix and the
            // ground itself must be buildable. The loop continues after a refusal so that the
            // caller gets the complete table.
            if (entry == 0 && (!CheckTileEmptyFromCoord(x, y) || !IsTerrainTileBuildable(x, y))) {
                entry = 1;
                free = false;
            }
        }
    }
    RestoreMatrix();
    return free;
}

bool Terrain::FindFreeSpot(const ManagedPtr<Entity>& handle, int n, vector2df& out) {
    const Entity* e = handle.get();
    // Restores here as well, because FindFreeSpotFromTile does so on the normal path; a caller
    // that burnt tiles beforehand gets its matrix back either way.
    if (!e) {
        RestoreMatrix();
        return false;
    }
    return FindFreeSpotFromTile(toTileX(e->m_position.X), toTileY(e->m_position.Y), n, out);
}

// Leaves out untouched if either entity is gone, so the caller should give it a usable value
// first.
void Terrain::GetClosestPosition(const ManagedPtr<Entity>& mover, const ManagedPtr<Entity>& target,
                                 vector2df& out) const {
    const Entity* m = mover.get();
    const Entity* t = target.get();
    if (!m || !t)
        return;
    GetClosestPositionFromPoints(vector2df(m->m_position.X, m->m_position.Y),
                                 vector2df(t->m_position.X, t->m_position.Y), out);
}

void Terrain::GetClosestPositionPosXY(const ManagedPtr<Entity>& mover, float x, float y, vector2df& out) const {
    if (const Entity* m = mover.get())
        GetClosestPositionFromPoints(vector2df(m->m_position.X, m->m_position.Y), vector2df(x, y), out);
}

void Terrain::GetPositions(Game& game, const EntityList& list, const vector2df& target, std::vector<vector2df>& out) {
    // The search itself draws nothing: taking each flyer's two draws here, in
    // list order, leaves the generator as drawing them during the walk would.
    const EntityManager* entities = game.m_entityManager;
    std::vector<STerrainGroupMember> members;
    members.reserve(list.GetIds().size());
    for (int id : list.GetIds()) {
        const ManagedPtr<Entity> handle = entities ? entities->FindEntity(id) : ManagedPtr<Entity>();
        const Entity* e = handle.get();
        STerrainGroupMember member = {STerrainGroupMember::E_KIND_NONE, 0, 0, 0, 0};
        if (e && !e->IsBuilding()) {
            if (e->m_layer != EML_GROUND) {
                member.kind = STerrainGroupMember::E_KIND_FLYER;
                // The two draws are separate statements to fix their order; drawing y first would
                // swap the values and break agreement between lockstep peers.
                member.scatterX = game.m_seed.Below(kFlyerScatter);
                member.scatterY = game.m_seed.Below(kFlyerScatter);
            } else {
                member.kind = STerrainGroupMember::E_KIND_GROUND;
                member.walkableLayer = GetWalkableLayer(e->m_position);
                member.halfSize = e->m_halfSize;
            }
        }
        // Missing entities and buildings are added too, as E_KIND_NONE, so that result i still
        // belongs to id i of the list.
        members.push_back(member);
    }
    GetPositions(members, target, out);
}

// Turns match data into plain values for the grid's own CreateFineMatrix. Without an entity,
// selfIndex is -1, which matches no snapshot entry.
int Terrain::CreateFineMatrix(const Game& game, const vector3df& centre, int radius, const ManagedPtr<Entity>& self) {
    const Entity* e = self.get();
    const int selfIndex = e ? e->m_snapshotIndex : -1;
    std::vector<STerrainLandingCircle> circles;
    circles.reserve(game.m_fakeCollisions.size());
    for (const Game::FakeCollision& disc : game.m_fakeCollisions)
        circles.push_back(STerrainLandingCircle{disc.x, disc.y, disc.radius});
    // Clamped to the capacity of the fixed snapshot array, so a larger or negative count cannot
    // lead to reads outside it.
    const int count = std::max(0, std::min<int>(game.m_unitSnapshotCount, Game::UNIT_SNAPSHOT_SIZE));
    return CreateFineMatrix(centre, radius, selfIndex, game.m_unitSnapshot, count, circles.data(),
                            int(circles.size()));
}

// Centres the fine grid on the entity with its half size as radius. An empty handle returns 0 and
// leaves the previous fine grid in place.
int Terrain::CreateFineMatrix(const Game& game, const ManagedPtr<Entity>& self) {
    const Entity* e = self.get();
    if (!e)
        return 0;
    return CreateFineMatrix(game, e->m_position, e->m_halfSize, self);
}
