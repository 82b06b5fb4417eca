// Script natives of the level's placed objects, its triggers and its
// ground, the laser fences, and the checkpoint save. They change the level
// and the match at once; every peer runs the same script.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CTriggerComponent.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptValues.h"

extern "C" {
#include <lua.h>
}

namespace {

// Without a level the result is null, and the natives that use it then do nothing, so a script
// call made too early or too late passes silently.
CGameObject* LevelObject(lua_State* L, int index) {
    return CLevel::m_instance ? CLevel::m_instance->FindObject(ScriptInt(L, index)) : nullptr;
}

// dynamic_cast gives null both for a null component and for one of another class. Callers
// therefore need a single test, whether the object, the component or the expected class is
// lacking.
CTriggerComponent* LevelTrigger(lua_State* L, int index) {
    CGameObject* object = LevelObject(L, index);
    return object ? dynamic_cast<CTriggerComponent*>(object->GetComponent(ECT_TRIGGER)) : nullptr;
}

int Enable(lua_State* L) {
    if (CGameObject* object = LevelObject(L, 1))
        object->Enable(true);
    return 0;
}

int Disable(lua_State* L) {
    if (CGameObject* object = LevelObject(L, 1))
        object->Enable(false);
    return 0;
}

int SetTriggerOf(lua_State* L, const char* function, bool enabled) {
    // A wrong number of arguments is only logged. The call still goes on with the first argument,
    // and further ones are ignored.
    if (lua_gettop(L) != 1)
        CGameLog::log("%s incorrect number of parameters %d!!!", function, lua_gettop(L));
    if (CTriggerComponent* trigger = LevelTrigger(L, 1))
        trigger->SetEnabled(enabled);
    return 0;
}

int EnableTrigger(lua_State* L) { return SetTriggerOf(L, "EnableTrigger", true); }
int DisableTrigger(lua_State* L) { return SetTriggerOf(L, "DisableTrigger", false); }

int IsTriggerEnabled(lua_State* L) {
    const CTriggerComponent* trigger = LevelTrigger(L, 1);
    // No trigger gives the script no result at all, which an expression reads as nil. A plain test
    // treats that like false, but a comparison with false tells the two apart.
    if (!trigger)
        return 0;
    lua_pushboolean(L, trigger->IsActive());
    return 1;
}

// SetHeight (trigger, height): the ground under the trigger's box, recorded
// for saved games.
int SetHeight(lua_State* L) {
    // A negative id ends the call before any lookup. The height in the second argument has no such
    // test, so a negative height is passed on.
    if (ScriptInt(L, 1) < 0)
        return 0;
    const CTriggerComponent* trigger = LevelTrigger(L, 1);
    Game* game = Game::s_game;
    if (!trigger || !game || !game->m_terrain)
        return 0;
    const CGameObject::AABB box = trigger->GetBoundingBox();
    game->m_terrain->SetHeight(box.minimum, box.maximum, ScriptInt(L, 2), true);
    return 0;
}

int BurnArea(lua_State* L) {
    // Both numbers go to the level unchanged; no range is tested here.
    if (CLevel::m_instance)
        CLevel::m_instance->DoBurnArea(ScriptInt(L, 1), ScriptInt(L, 2));
    return 0;
}

// SetLaserBarrage (fence, value, way point A, way point B, on, off).
int SetLaserBarrage(lua_State* L) {
    const int fence = ScriptInt(L, 1);
    const int value = ScriptInt(L, 2);
    const int idA = ScriptInt(L, 3);
    const int idB = ScriptInt(L, 4);
    const int on = ScriptInt(L, 5);
    const int off = ScriptInt(L, 6);
    // Only the way point ids are tested for being negative. The fence, the value and the two last
    // numbers go to the match as the script gave them.
    if (idA < 0 || idB < 0 || !CLevel::m_instance || !Game::s_game)
        return 0;
    const CWayPointObject* a = CLevel::m_instance->GetWayPoint(idA);
    const CWayPointObject* b = CLevel::m_instance->GetWayPoint(idB);
    // Both ends must exist before the match is touched, so a single unknown way point leaves the
    // fence as it was.
    if (!a || !b)
        return 0;
    // The match receives two positions read at this moment, not the way point objects themselves.
    Game::s_game->SetLaserFence(fence, value,
                                quarn::core::vector3df(a->m_position[0], a->m_position[1], a->m_position[2]),
                                quarn::core::vector3df(b->m_position[0], b->m_position[1], b->m_position[2]), on, off);
    return 0;
}

int DestroyLaserBarrage(lua_State* L) {
    // Removing a fence needs only the match, while setting one also needs the level for its way
    // points.
    if (Game::s_game)
        Game::s_game->DestroyLaserFence(ScriptInt(L, 1));
    return 0;
}

// Checkpoint (): the level saves a checkpoint with its next update; the
// thread waits until it has.
int Checkpoint(lua_State* L) {
    // Without a level the native returns instead of yielding, so the thread runs on rather than
    // waiting for a save that nothing would make.
    if (!CLevel::m_instance) {
        CGameLog::error("script: Checkpoint: no level");
        return 0;
    }
    // The request must be pending before the thread starts to wait: IsCheckpointWaitOver takes any
    // other state as the end of the wait and would release the thread at once.
    CLevel::m_instance->SetPendingRequest(CLevel::E_REQUEST_CHECKPOINT);
    lua_pushinteger(L, SCRIPT_WAIT_CONDITION);
    lua_pushinteger(L, SCRIPT_CHECKPOINT_CONDITION);
    return YieldScriptWait(L);
}

} // namespace

// The wait ends when the level is gone, so no thread hangs on it, and also when the pending
// request is any other than the checkpoint. The result therefore tells that the request is no
// longer pending, not that a save succeeded.
bool IsCheckpointWaitOver() {
    return !CLevel::m_instance || CLevel::m_instance->GetPendingRequest() != CLevel::E_REQUEST_CHECKPOINT;
}

void RegisterLevelObjectFunctions(CLuaScriptManager& host) {
    // The table lives only for this call. The names in it are string literals and the functions
    // have static addresses, so both outlast it.
    const struct {
        const char* name;
        lua_CFunction function;
    } natives[] = {
        {"Enable", Enable},
        {"Disable", Disable},
        {"EnableTrigger", EnableTrigger},
        {"DisableTrigger", DisableTrigger},
        {"IsTriggerEnabled", IsTriggerEnabled},
        {"SetHeight", SetHeight},
        {"BurnArea", BurnArea},
        {"SetLaserBarrage", SetLaserBarrage},
        {"DestroyLaserBarrage", DestroyLaserBarrage},
        {"Checkpoint", Checkpoint},
    };
    for (const auto& native : natives)
        host.RegisterCFunction(native.name, native.function);
}
