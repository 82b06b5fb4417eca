// Script natives of the mission's cinematics: the cinematic mode, the local
// controller's camera set onto a way point, travelling along a chain of way
// points and following a unit. They move this device's view only.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptValues.h"

extern "C" {
#include <lua.h>
}

namespace {

// The wait for the end of the way-point travel (kind 4).
const int WAYPOINT_CONDITION = 4;
// Fades longer than ten minutes are taken as ten minutes.
const int MAX_FADE_MS = 600000;

CLevel* CameraLevel(const char* function) {
    if (!CLevel::m_instance)
        CGameLog::error("script: %s: no level", function);
    return CLevel::m_instance;
}

int StartCinematic(lua_State*) {
    if (CLevel* level = CameraLevel("StartCinematic"))
        level->Services().StartScriptCinematic();
    return 0;
}

int EndCinematic(lua_State*) {
    if (CLevel* level = CameraLevel("EndCinematic"))
        level->Services().EndScriptCinematic();
    return 0;
}

int CameraSetPosition(lua_State* L) {
    CLevel* level = CameraLevel("CameraSetPosition");
    if (!level)
        return 0;
    const int id = ScriptInt(L, 1);
    if (id < 0) {
        CGameLog::log("CCinematicThread::CameraSetPosition Param NOT FOUND  !!! %d", id);
        return 0;
    }
    const CWayPointObject* wayPoint = level->GetWayPoint(id);
    if (!wayPoint) {
        CGameLog::log("CameraSetPosition - wayPoint %d not found!!!", id);
        return 0;
    }
    level->Services().MoveCameraTo(
        quarn::core::vector3df(wayPoint->m_position[0], wayPoint->m_position[1], wayPoint->m_position[2]));
    CGameLog::log("CCinematicThread::CameraSetPosition %d", wayPoint->m_id);
    return 0;
}

// CameraFollowWaypoint (first, duration, wait): waits by default.
int CameraFollowWaypoint(lua_State* L) {
    CLevel* level = CameraLevel("CameraFollowWaypoint");
    if (!level)
        return 0;
    const int id = ScriptInt(L, 1);
    const CWayPointObject* first = level->GetWayPoint(id);
    if (!first) {
        CGameLog::log("CameraFollowWaypoint: waypoint not found %d", id);
        return 0;
    }
    const int duration = ScriptInt(L, 2);
    const bool wait = lua_gettop(L) < 3 || lua_toboolean(L, 3) != 0;
    level->Services().FollowWaypoints(*first, duration);
    if (!wait)
        return 0;
    lua_settop(L, 0);
    lua_pushinteger(L, SCRIPT_WAIT_CONDITION);
    lua_pushinteger(L, WAYPOINT_CONDITION);
    return YieldScriptWait(L);
}

int CameraFollowUnit(lua_State* L) {
    CLevel* level = CameraLevel("CameraFollowUnit");
    if (!level)
        return 0;
    int id = ScriptInt(L, 1);
    if (id > 0) {
        Game* game = Game::s_game;
        if (!game || !game->m_entityManager || !game->m_entityManager->FindEntity(id)) {
            CGameLog::log("FollowUnit: entity %d not found", id);
            id = 0;
        }
    }
    level->Services().FollowEntity(id > 0 ? id : 0);
    return 0;
}


// The level's screen fade over the duration: kind 1 from black, 2 to black.
int StartFade(lua_State* L, const char* function, int kind) {
    if (CLevel* level = CameraLevel(function))
        level->StartScreenFade(kind, ScriptIntInRange(L, 1, 0, MAX_FADE_MS));
    return 0;
}

int StartFadeIn(lua_State* L) { return StartFade(L, "StartFadeIn", 1); }
int StartFadeOut(lua_State* L) { return StartFade(L, "StartFadeOut", 2); }

int CameraSetFov(lua_State* L) {
    if (CLevel* level = CameraLevel("CameraSetFov"))
        level->Services().SetCameraFov(ScriptInt(L, 1));
    return 0;
}

// The camera animations and shakes of the script interface have no effect.
int NoCameraEffect(lua_State*) { return 0; }

} // namespace

bool IsCameraWaitOver(int kind) {
    if (kind != WAYPOINT_CONDITION || !CLevel::m_instance)
        return true;
    return !CLevel::m_instance->Services().IsFollowingWaypoints();
}

void RegisterCameraFunctions(CLuaScriptManager& host) {
    static const struct {
        const char* name;
        lua_CFunction function;
    } natives[] = {
        {"StartCinematic", StartCinematic},
        {"EndCinematic", EndCinematic},
        {"CameraSetPosition", CameraSetPosition},
        {"CameraFollowWaypoint", CameraFollowWaypoint},
        {"CameraFollowUnit", CameraFollowUnit},
        {"StartFadeIn", StartFadeIn},
        {"StartFadeOut", StartFadeOut},
        {"CameraSetFov", CameraSetFov},
        {"PlayCameraAnim", NoCameraEffect},
        {"ResetPlayerCamera", NoCameraEffect},
        {"ShakeCamera", NoCameraEffect},
    };
    for (const auto& native : natives)
        host.RegisterCFunction(native.name, native.function);
}
