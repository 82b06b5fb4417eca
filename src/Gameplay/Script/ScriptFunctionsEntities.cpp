// Script natives that place, turn and order single entities and ask what
// they make and where they stand. Every peer runs the same script inside
// the logic tick, so orders are given to the entities at once, as the
// commands give them, and the match stays the same on every peer.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionBuildLockUnit.h"
#include "Gameplay/Core/Actions/ActionFollowAttack.h"
#include "Gameplay/Core/Actions/ActionPatrol.h"
#include "Gameplay/Core/Actions/ActionScriptBrainDead.h"
#include "Gameplay/Core/Actions/ActionTrainingResearch.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/CTemplateNONE.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptValues.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <lua.h>
}

namespace {

EntityManager* Entities() {
    Game* game = Game::s_game;
    return game ? game->m_entityManager : nullptr;
}

ManagedPtr<Entity> FindScriptEntity(lua_State* L, int index) {
    EntityManager* manager = Entities();
    return manager ? manager->FindEntity(ScriptInt(L, index)) : ManagedPtr<Entity>();
}

CWayPointObject* FindScriptWayPoint(lua_State* L, int index) {
    return CLevel::m_instance ? CLevel::m_instance->GetWayPoint(ScriptInt(L, index)) : nullptr;
}

quarn::core::vector3df WayPointPosition(const CWayPointObject& point) {
    return quarn::core::vector3df(point.m_position[0], point.m_position[1], point.m_position[2]);
}

// SetEntityPosition (entity, way point): onto the free tile nearest to the
// way point, every unit's tiles counting as blocked for the search.
int SetEntityPosition(lua_State* L) {
    ManagedPtr<Entity> entity = FindScriptEntity(L, 1);
    if (!entity) {
        CGameLog::log("SetEntityPosition: entity not found %d", ScriptInt(L, 1));
        return 0;
    }
    const CWayPointObject* point = FindScriptWayPoint(L, 2);
    if (!point) {
        CGameLog::log("SetEntityPosition: waypoint not found %d", ScriptInt(L, 2));
        return 0;
    }
    Game& game = *Game::s_game;
    Terrain* terrain = game.m_terrain;
    if (!terrain) {
        CGameLog::error("script: SetEntityPosition: the level has no terrain");
        return 0;
    }
    entity->ClearLastPosition(*game.m_entityManager);
    terrain->BurnUnits(game);
    const quarn::core::vector2df spot = terrain->GetClosestFreeSpot(WayPointPosition(*point));
    terrain->RestoreMatrix();
    entity->m_position.set(spot.X, spot.Y, terrain->GetGroundUnitZ(spot.X, spot.Y));
    return 0;
}

int SetFacing(lua_State* L) {
    ManagedPtr<Entity> entity = FindScriptEntity(L, 1);
    const CWayPointObject* point = FindScriptWayPoint(L, 2);
    if (entity && point)
        entity->SetDirectionToTarget(WayPointPosition(*point) - entity->m_position);
    return 0;
}

// PatrolWaypoints (way point, entity...): a patrol toward the way point on
// top of each entity's orders; what they did before waits below it.
int PatrolWaypoints(lua_State* L) {
    const CWayPointObject* point = FindScriptWayPoint(L, 1);
    if (!point)
        return 0;
    const quarn::core::vector2df target(point->m_position[0], point->m_position[1]);
    for (int i = 2; i <= lua_gettop(L); ++i) {
        ManagedPtr<Entity> entity = FindScriptEntity(L, i);
        if (!entity)
            continue;
        ActionPatrol* patrol = new ActionPatrol(target);
        entity->PushAction(patrol);
        patrol->Start(0);
    }
    return 0;
}

// ScriptFireAtTarget (way point, entity...): an inert dummy of the invisible
// unit type at the way point, which the entities are told to attack; it
// stays until DestroyFakeTargets.
int ScriptFireAtTarget(lua_State* L) {
    const CWayPointObject* point = FindScriptWayPoint(L, 1);
    Game* game = Game::s_game;
    if (!point || !game || !game->m_entityManager || !game->GetDatabase())
        return 0;
    const UnitProps* dummyType =
        CGameDatabase::Unit.flag ? game->GetDatabase()->FindTemplate(CGameDatabase::Unit[UNIT_INVISIBLE_UNIT]) : nullptr;
    if (!dummyType) {
        CGameLog::error("script: ScriptFireAtTarget: the database has no invisible unit type");
        return 0;
    }
    CTemplateNONE objectTemplate = CTemplateNONE::ForEntity(0, WayPointPosition(*point), 0, dummyType->uniqueId);
    objectTemplate.entityProps.SetFloat(ComponentField::ENTITY_HEALTH, 100000.f);
    const ManagedPtr<Entity> dummy = game->SpawnEntityWithGfx(&objectTemplate);
    if (!dummy) {
        CGameLog::error("script: ScriptFireAtTarget: no dummy target made at way point %d", point->m_id);
        return 0;
    }
    dummy->PushAction(new ActionScriptBrainDead());
    dummy->SetAnim(*game->m_entityManager, ANIM_ATTACK, false, true, true);
    for (int i = 2; i <= lua_gettop(L); ++i) {
        ManagedPtr<Entity> shooter = FindScriptEntity(L, i);
        if (!shooter || shooter.get() == dummy.get())
            continue;
        shooter->ResetActions();
        ActionFollowAttack* attack = new ActionFollowAttack();
        shooter->PushAction(attack);
        attack->Start(dummy);
    }
    return 0;
}

int DestroyFakeTargets(lua_State*) {
    EntityManager* manager = Entities();
    if (!manager)
        return 0;
    std::vector<ManagedPtr<Entity>> dummies;
    for (const ManagedPtr<Entity>& handle : manager->GetEntities()) {
        if (handle && handle->IsObjective() && handle->FindActionByType(ACTION_SCRIPT_BRAIN_DEAD))
            dummies.push_back(handle);
    }
    // Destroying changes the list walked above: collect first.
    for (ManagedPtr<Entity>& dummy : dummies)
        dummy->DestroyEntity(*manager);
    return 0;
}

// The building a worker's first order puts up, else the unit type of the
// first unit job of the entity's training queue; 0 for none.
int IsTrainingAnything(lua_State* L) {
    ManagedPtr<Entity> entity = FindScriptEntity(L, 1);
    if (!entity) {
        CGameLog::log("IsTrainingAnything: entity %d not found", ScriptInt(L, 1));
        return 0;
    }
    int type = 0;
    const Action* first = entity->m_actions.empty() ? nullptr : entity->m_actions.front();
    const ActionBuildLockUnit* build =
        first && first->GetType() == ACTION_BUILD ? dynamic_cast<const ActionBuildLockUnit*>(first) : nullptr;
    if (build) {
        type = build->GetTemplateId();
    } else if (const ActionTrainingResearch* queue = ActionTrainingResearch::From(entity->FindTrainingResearchBehavior(
                   *Game::s_game, ActionTrainingResearch::JOB_UNIT, false))) {
        for (const ActionTrainingResearch::JOB_TYPE& job : queue->GetQueue()) {
            if (job.kind == ActionTrainingResearch::JOB_UNIT) {
                type = job.index;
                break;
            }
        }
    }
    lua_pushinteger(L, type);
    return 1;
}

int GetPackbotsNbInPlant(lua_State* L) {
    ManagedPtr<Entity> plant = FindScriptEntity(L, 1);
    if (!plant) {
        CGameLog::log("GetPackbotsNbInPlant: plant %d not found", ScriptInt(L, 1));
        return 0;
    }
    if (!plant->IsRefinery())
        CGameLog::log("Warning: GetPackbotsNbInPlant: %d not a plant", ScriptInt(L, 1));
    lua_pushinteger(L, (lua_Integer)plant->StoredWorkerHealth().size());
    return 1;
}

// CheckUnitsInRect (way point, way point, player, inside, type): the ids of
// the player's units inside (or outside) the rectangle of the two points,
// borders inside, in the order of the player's unit list; type 0 (or a
// name no type has) is any type.
int CheckUnitsInRect(lua_State* L) {
    int type = 0;
    if (lua_gettop(L) > 4) {
        if (lua_type(L, 5) == LUA_TSTRING) {
            const UnitProps* unit = Game::s_game && Game::s_game->GetDatabase()
                                        ? Game::s_game->GetDatabase()->FindTemplateByName(lua_tostring(L, 5))
                                        : nullptr;
            type = unit ? unit->typeId : 0;
        } else {
            type = ScriptInt(L, 5);
        }
    }
    const CWayPointObject* a = FindScriptWayPoint(L, 1);
    const CWayPointObject* b = FindScriptWayPoint(L, 2);
    EntityManager* manager = Entities();
    if (!a || !b || !manager) {
        CGameLog::log("CheckUnitsInRect: cannot find WP");
        return 0;
    }
    const int playerId = ScriptInt(L, 3);
    const bool inside = lua_toboolean(L, 4) != 0;
    const float x0 = std::min(a->m_position[0], b->m_position[0]);
    const float x1 = std::max(a->m_position[0], b->m_position[0]);
    const float y0 = std::min(a->m_position[1], b->m_position[1]);
    const float y1 = std::max(a->m_position[1], b->m_position[1]);
    lua_settop(L, 0);
    lua_createtable(L, 0, 0);
    int key = 0;
    for (const ManagedPtr<Entity>& handle : manager->GetPlayerUnitsById(playerId)) {
        const Entity* unit = handle.get();
        if (!unit || (type != 0 && (!unit->m_props || unit->m_props->typeId != type)))
            continue;
        const quarn::core::vector3df& p = unit->m_position;
        const bool within = p.X >= x0 && p.X <= x1 && p.Y >= y0 && p.Y <= y1;
        if (within != inside)
            continue;
        lua_pushinteger(L, ++key);
        lua_pushinteger(L, unit->m_id);
        lua_rawset(L, -3);
    }
    return 1;
}

} // namespace

void RegisterEntityFunctions(CLuaScriptManager& host) {
    const struct {
        const char* name;
        lua_CFunction function;
    } natives[] = {
        {"SetEntityPosition", SetEntityPosition},
        {"SetFacing", SetFacing},
        {"PatrolWaypoints", PatrolWaypoints},
        {"ScriptFireAtTarget", ScriptFireAtTarget},
        {"DestroyFakeTargets", DestroyFakeTargets},
        {"IsTrainingAnything", IsTrainingAnything},
        {"GetPackbotsNbInPlant", GetPackbotsNbInPlant},
        {"CheckUnitsInRect", CheckUnitsInRect},
    };
    for (const auto& native : natives)
        host.RegisterCFunction(native.name, native.function);
}
