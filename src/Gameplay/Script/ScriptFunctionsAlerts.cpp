// Script natives of the local player's alerts, the objective arrows and
// the crates of the campaign. Alerts are this device's view; the arrows are
// saved with the game; a crate's reward changes the match on every peer.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptValues.h"

extern "C" {
#include <lua.h>
}

#include <algorithm>
#include <cmath>

namespace {

// SetEventOnOff (on, type...): on is 1 (any other value switches off); a
// negative type stands for every type.
int SetEventOnOff(lua_State* L) {
    Game* game = Game::s_game;
    if (!game) {
        CGameLog::error("script: SetEventOnOff: no match");
        return 0;
    }
    const bool on = ScriptInt(L, 1) == 1;
    const int last = lua_gettop(L);
    for (int i = 2; i <= last; ++i) {
        const int type = ScriptInt(L, i);
        if (type >= 0) {
            game->SetEventOnOff(type, on);
            continue;
        }
        for (int every = 0; every < ALERT_TYPE_COUNT; ++every)
            game->SetEventOnOff(every, on);
    }
    return 0;
}

// AddArrowObjective (id, kind): an arrow over the live entity with the id
// (it follows it), else at the level object's or the way point's place.
int AddArrowObjective(lua_State* L) {
    Game* game = Game::s_game;
    if (!game) {
        CGameLog::error("script: AddArrowObjective: no match");
        return 0;
    }
    Game::ObjectiveArrow arrow;
    arrow.id = ScriptInt(L, 1);
    arrow.kind = ScriptInt(L, 2);
    // A kind outside the atlas could not be drawn, nor saved and read back.
    if (!CObjectiveArrows::IsValidKind(arrow.kind)) {
        CGameLog::error("script: AddArrowObjective: id %d: kind %d outside 0 to %d", arrow.id, arrow.kind,
                        CObjectiveArrows::KIND_COUNT - 1);
        return 0;
    }
    const CLevel* level = CLevel::m_instance;
    const CGameObject* object = level ? level->FindObject(arrow.id) : nullptr;
    const CWayPointObject* wayPoint = level ? level->GetWayPoint(arrow.id) : nullptr;
    if (game->m_entityManager && game->m_entityManager->FindEntity(arrow.id)) {
        arrow.followsEntity = 1;
    } else if (object) {
        arrow.position = object->GetPosition();
    } else if (wayPoint) {
        arrow.position = quarn::core::vector3df(wayPoint->m_position[0], wayPoint->m_position[1],
                                                wayPoint->m_position[2]);
    } else {
        CGameLog::log("AddArrowObjective: FAIL id %d", arrow.id);
        return 0;
    }
    game->m_objectiveArrows.Add(arrow);
    return 0;
}

int DestroyArrowObjective(lua_State* L) {
    if (Game* game = Game::s_game)
        game->m_objectiveArrows.Remove(ScriptInt(L, 1));
    return 0;
}

// CratePickup (crate, picker, kind, amount, extra): the crate counts for
// the achievements; its reward goes to the picker's owner: kind 0 minerals
// (amount) and energy (extra), kind 1 healing by amount of the owner's
// units within extra world units of the picker, any other kind nothing.
int CratePickup(lua_State* L) {
    Game* game = Game::s_game;
    const int crate = ScriptInt(L, 1);
    const ManagedPtr<Entity> picker =
        game && game->m_entityManager ? game->m_entityManager->FindEntity(ScriptInt(L, 2)) : ManagedPtr<Entity>();
    if (!picker) {
        CGameLog::error("script: CratePickup: crate %d: no entity %d", crate, ScriptInt(L, 2));
        return 0;
    }
    if (CLevel::m_instance)
        CLevel::m_instance->CheckCrateAchievement(crate);
    GamePlayer* owner = game->GetPlayerById(picker->m_playerId, true);
    if (!owner)
        return 0;
    const int kind = ScriptInt(L, 3);
    const int amount = ScriptInt(L, 4);
    const int extra = ScriptInt(L, 5);
    if (kind == 0) {
        owner->AddResources(amount, extra);
        return 0;
    }
    if (kind != 1)
        return 0;
    const quarn::core::vector3df centre = picker->m_position;
    for (const ManagedPtr<Entity>& handle : owner->units) {
        Entity* unit = handle.get();
        if (!unit)
            continue;
        const float dx = unit->m_position.X - centre.X;
        const float dy = unit->m_position.Y - centre.Y;
        const float dz = unit->m_position.Z - centre.Z;
        const float distance = (float)std::sqrt((double)(dx * dx + dy * dy + dz * dz));
        if (distance < (float)extra)
            unit->SetHealth(std::min(std::trunc(unit->m_maxHealth), unit->m_health + (float)amount));
    }
    return 0;
}

} // namespace

void RegisterAlertFunctions(CLuaScriptManager& host) {
    host.RegisterCFunction("CratePickup", CratePickup);
    host.RegisterCFunction("SetEventOnOff", SetEventOnOff);
    host.RegisterCFunction("AddArrowObjective", AddArrowObjective);
    host.RegisterCFunction("DestroyArrowObjective", DestroyArrowObjective);
}
