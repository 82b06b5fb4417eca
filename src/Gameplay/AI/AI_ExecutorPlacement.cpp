// Building placement of computer players. The site rules are the computer
// player's own: a refinery stands on the free mineral field nearest the
// base (its last building), an energy building beside the nearest free
// energy spot with an offset by the spot's orientation, any other building
// in the centre of the first free 5 x 5 block of tiles in a spiral around
// the worker; the terrain's search tries a bounded number of positions.
// The worker then gets the ordinary build order, which pays. Every way out
// leaves the terrain's occupancy as it was, and a worker that got no order
// is handed back (reservation code 0), so no claim outlives a failure.
#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/AI/AI_ActionBuildUnit.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionBuildLockUnit.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <cmath>

namespace {

using quarn::core::vector2df;
using quarn::core::vector3df;

// Candidates must lie nearer than this to the base.
const float kFarthestSite = 10000000.f;
// An energy building stands this far off its spot, on each axis.
const float kEnergyOffset = 100.f;

float Distance(const Entity& a, const Entity& b) {
    const float dx = a.m_position.X - b.m_position.X, dy = a.m_position.Y - b.m_position.Y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

ManagedPtr<Entity> AI_Executor::FindWorkerToBuildThis(int templateId) {
    const CGameDatabase* database = m_game ? m_game->GetDatabase() : nullptr;
    const TrainingBuildProps* maker = database ? database->Tech().WhoCanBuildMe(templateId) : nullptr;
    if (!m_player || !maker)
        return ManagedPtr<Entity>();
    for (const ManagedPtr<Entity>& handle : m_player->units) {
        Entity* unit = handle.get();
        if (unit && unit->m_props && unit->m_props->typeId == maker->producer && unit->m_aiWord1 == RESERVED_NONE) {
            unit->m_aiWord1 = RESERVED_BUILDER;
            return handle;
        }
    }
    const int headquarters = Equivalent(UNIT_COMMAND_CENTER);
    for (const ManagedPtr<Entity>& handle : m_player->buildings) {
        const Entity* building = handle.get();
        if (building && building->m_props && building->m_props->typeId == headquarters &&
            building->m_aiWord1 == RESERVED_PRODUCING)
            return ManagedPtr<Entity>();
    }
    AI_ActionBuildUnit* order = new AI_ActionBuildUnit(Equivalent(UNIT_PACKBOT));
    AddAction(order);
    order->Start();
    return ManagedPtr<Entity>();
}

bool AI_Executor::FindResourceSite(const UnitProps& building, bool energy, float& x, float& y) const {
    const Entity* base = nullptr;
    for (const ManagedPtr<Entity>& handle : m_player->buildings)
        if (const Entity* e = handle.get())
            base = e;
    if (!base)
        return false;
    const CHandleList& candidates =
        energy ? m_game->m_entityManager->GetEnergyResources() : m_game->m_entityManager->GetResources();
    const Entity* best = nullptr;
    float nearest = kFarthestSite;
    for (const ManagedPtr<Entity>& handle : candidates) {
        const Entity* spot = handle.get();
        if (!spot || spot->m_health <= 0.f || spot->m_attached)
            continue;
        const float distance = Distance(*spot, *base);
        if (distance < nearest) {
            nearest = distance;
            best = spot;
        }
    }
    if (!best)
        return false;
    x = best->m_position.X;
    y = best->m_position.Y;
    if (!energy)
        return true;
    (void)building;
    // By the spot's orientation: 0 (+100, +100), 90 (+100, -100),
    // 270 (-100, +100), 180 (-100, -100).
    x -= kEnergyOffset;
    y -= kEnergyOffset;
    const int type = best->m_props ? best->m_props->typeId : -1;
    if (type == CGameDatabase::Unit[UNIT_ENERGY_NEXUS_0]) {
        x += 2.f * kEnergyOffset;
        y += 2.f * kEnergyOffset;
    } else if (type == CGameDatabase::Unit[UNIT_ENERGY_NEXUS_90]) {
        x += 2.f * kEnergyOffset;
    } else if (type == CGameDatabase::Unit[UNIT_ENERGY_NEXUS_270]) {
        y += 2.f * kEnergyOffset;
    }
    return true;
}

bool AI_Executor::PlaceBuilding(const ManagedPtr<Entity>& worker, int templateId) {
    const UnitProps* building = Template(templateId);
    Entity* builder = worker.get();
    if (!building || !builder || !m_game->m_terrain || !m_game->m_entityManager || !CheckResources(templateId))
        return false;
    Terrain& terrain = *m_game->m_terrain;
    float x = 0.f, y = 0.f;
    bool found = false;
    if (CCommandTables::IsInCategory(*building, CATEGORY_GATHERING_BUILDING)) {
        terrain.BurnTerrainForBuildRefinery(*m_game, false);
        found = FindResourceSite(*building, false, x, y);
    } else if (CCommandTables::IsInCategory(*building, CATEGORY_ENERGY_BUILDING)) {
        terrain.BurnTerrainForBuildEnergy(*m_game, false);
        found = FindResourceSite(*building, true, x, y);
    } else {
        terrain.BurnTerrainForBuild(*m_game, builder->m_playerId, false);
        vector2df centre;
        found = terrain.FindFreeSpot(worker, FREE_BLOCK_TILES, centre);
        x = centre.X;
        y = centre.Y;
    }
    terrain.RestoreMatrix();
    if (!found) {
        builder->m_aiWord1 = RESERVED_NONE;
        return false;
    }
    return GiveBuildOrder(worker, templateId, x, y);
}

bool AI_Executor::PlaceBuildingFixedPos(const ManagedPtr<Entity>& worker, int templateId, const vector3df& pos) {
    const UnitProps* building = Template(templateId);
    Entity* builder = worker.get();
    if (!building || !builder || !m_game->m_terrain || !CheckResources(templateId))
        return false;
    Terrain& terrain = *m_game->m_terrain;
    if (CCommandTables::IsInCategory(*building, CATEGORY_RESOURCE))
        terrain.BurnTerrainForBuildRefinery(*m_game, false);
    else if (CCommandTables::IsInCategory(*building, CATEGORY_ENERGY_RESOURCE))
        terrain.BurnTerrainForBuildEnergy(*m_game, false);
    else
        terrain.BurnTerrainForBuild(*m_game, builder->m_playerId, false);
    const bool free = terrain.CheckFreeSpot(vector2df(pos.X, pos.Y), int(building->footprint + 1.f));
    terrain.RestoreMatrix();
    if (!free)
        return false;
    return GiveBuildOrder(worker, templateId, pos.X, pos.Y);
}

bool AI_Executor::GiveBuildOrder(const ManagedPtr<Entity>& worker, int templateId, float x, float y) {
    Command* build = StaticCommand("Build", Command::FLAG_UNCHECKED);
    if (build) {
        build->Entities().AddEntity(worker);
        if (int32_t* item = build->IntValue(0))
            *item = templateId;
        if (vector3df* site = build->PositionValue(1))
            *site = vector3df(x, y, 0.f);
        Execute(*build);
    }
    Entity* builder = worker.get();
    const ActionBuildLockUnit* order = builder ? ActionBuildLockUnit::Of(*builder) : nullptr;
    if (order && order->GetTemplateId() == templateId && !(order->GetFlags() & ActionBuildLockUnit::FLAG_OVER))
        return true;
    // The order was refused or ended at once (a site it cannot reach): the
    // worker is free again.
    if (builder)
        builder->m_aiWord1 = RESERVED_NONE;
    return false;
}
