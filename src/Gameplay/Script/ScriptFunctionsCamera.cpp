// Script natives of the mission's cinematics: the cinematic mode, the local
// controller's camera set onto a way point, travelling along a chain of way
// points and following a unit. They move this device's view only.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/IAnimationComponent.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CCameraWayPointObject.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptValues.h"

#include <algorithm>
#include <cmath>
#include <string>

extern "C" {
#include <lua.h>
}

namespace {

// The wait for the end of the way-point travel (kind 4).
const int WAYPOINT_CONDITION = 4;
// The wait for the end of a scripted camera's flight (kind 4).
const int SCRIPTED_CAMERA_CONDITION = 5;
// The wait for the player's next camera movement (kind 4).
const int CAMERA_MOVEMENT_CONDITION = 9;
// Clips play at most this many times their speed, either way.
const float MAX_CLIP_SPEED = 100.f;
// A wider view has no projection; a negative one the camera refuses.
const int MAX_FOV_DEGREES = 179;
// Fades longer than ten minutes are taken as ten minutes.
const int MAX_FADE_MS = 600000;

CLevel* CameraLevel(const char* function) {
    if (!CLevel::m_instance)
        CGameLog::error("script: %s: no level", function);
    return CLevel::m_instance;
}

// StartCinematic (reset cursor = true): the player's command mode ends
// first unless told not to.
int StartCinematic(lua_State* L) {
    CLevel* level = CameraLevel("StartCinematic");
    if (!level)
        return 0;
    if (lua_gettop(L) < 1 || lua_toboolean(L, 1))
        ResetScriptCursor();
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


// CameraCRFollowWaypoint (camera way point, wait = true, listen = false): a
// scripted camera along the camera way-point chain; waiting, it takes the
// view and the thread waits for its flight, else its index is returned.
int CameraCRFollowWaypoint(lua_State* L) {
    CLevel* level = CameraLevel("CameraCRFollowWaypoint");
    if (!level)
        return 0;
    const int given = lua_gettop(L);
    const bool wait = given < 2 || lua_toboolean(L, 2);
    const bool listen = given >= 3 && lua_toboolean(L, 3);
    const int id = ScriptInt(L, 1);
    CCameraWayPointObject* first = level->GetCameraWayPoint(id);
    if (!first) {
        CGameLog::log("CameraFollowWaypoint: waypoint not found %d", id);
        return 0;
    }
    if (Game::s_game)
        Game::s_game->m_fogOfWar = false;
    const int index = level->Services().StartScriptedCamera(*first, listen, wait);
    if (!wait) {
        lua_pushinteger(L, index);
        return 1;
    }
    lua_pushinteger(L, SCRIPT_WAIT_CONDITION);
    lua_pushinteger(L, SCRIPTED_CAMERA_CONDITION);
    return YieldScriptWait(L);
}

int SetActiveCameraCR(lua_State* L) {
    if (CLevel* level = CameraLevel("SetActiveCameraCR"))
        level->Services().SetActiveScriptedCamera(ScriptInt(L, 1));
    return 0;
}

// SetPosition (way point, entity): the local controller at the way point
// (0 or more, existing), else at the live entity; scripts get their own
// last argument back when it moved.
int SetPosition(lua_State* L) {
    CLevel* level = CameraLevel("SetPosition");
    if (!level)
        return 0;
    const int wayPointId = ScriptInt(L, 1);
    const int entityId = ScriptInt(L, 2);
    const CWayPointObject* wayPoint = wayPointId >= 0 ? level->GetWayPoint(wayPointId) : nullptr;
    quarn::core::vector3df position;
    if (wayPoint) {
        position.set(wayPoint->m_position[0], wayPoint->m_position[1], wayPoint->m_position[2]);
    } else {
        const ManagedPtr<Entity> entity = entityId >= 0 && Game::s_game && Game::s_game->m_entityManager
                                              ? Game::s_game->m_entityManager->FindEntity(entityId)
                                              : ManagedPtr<Entity>();
        if (!entity)
            return 0;
        position = entity->m_position;
    }
    return level->Services().SetControllerPosition(position) && lua_gettop(L) >= 1 ? 1 : 0;
}

// IsAnimationFinished (object, or -1 for the game camera): true when no
// such object exists.
int IsAnimationFinished(lua_State* L) {
    CLevel* level = CameraLevel("IsAnimationFinished");
    if (!level)
        return 0;
    const int id = ScriptInt(L, 1);
    bool finished = true;
    if (id == -1) {
        finished = level->Services().IsCameraAnimationFinished();
    } else if (const CGameObject* object = level->FindGlobalObject(id)) {
        finished = object->IsCurrentAnimFinished();
    }
    lua_pushboolean(L, finished);
    return 1;
}

// PollCameraMovement (wait = true): how the player last moved the camera;
// waiting, the thread goes on with the next movement's code.
int PollCameraMovement(lua_State* L) {
    CLevel* level = CameraLevel("PollCameraMovement");
    if (!level)
        return 0;
    const bool wait = lua_gettop(L) == 0 || lua_toboolean(L, 1);
    if (!wait) {
        lua_pushinteger(L, level->Services().GetCameraMovement());
        return 1;
    }
    level->Services().SetCameraMovement(0);
    lua_pushinteger(L, SCRIPT_WAIT_CONDITION);
    lua_pushinteger(L, CAMERA_MOVEMENT_CONDITION);
    return YieldScriptWait(L);
}

// The clip's name, the empty one for anything but a text.
std::string ClipName(lua_State* L, int index) {
    size_t length = 0;
    const char* name = lua_type(L, index) == LUA_TSTRING ? lua_tolstring(L, index, &length) : nullptr;
    return name ? std::string(name, length) : std::string();
}

// A speed no clip can play at (not a number, infinite) stands still.
float ClipSpeed(lua_State* L, int index) {
    const float speed = (float)lua_tonumber(L, index);
    return std::isfinite(speed) ? std::max(-MAX_CLIP_SPEED, std::min(MAX_CLIP_SPEED, speed)) : 0.f;
}

// PlayAnimationCamera (clip, loop, ignored, speed).
int PlayAnimationCamera(lua_State* L) {
    if (CLevel* level = CameraLevel("PlayAnimationCamera"))
        level->Services().PlayCameraAnimation(ClipName(L, 1), lua_toboolean(L, 2) != 0);
    return 0;
}

// PlayAnimation (object, clip, loop, ignored, speed): the clip on the level
// object's animation, at the speed and looping or not.
int PlayAnimation(lua_State* L) {
    CLevel* level = CameraLevel("PlayAnimation");
    CGameObject* object = level ? level->FindGlobalObject(ScriptInt(L, 1)) : nullptr;
    IAnimationComponent* animation = object ? object->GetAnimation() : nullptr;
    if (!animation)
        return 0;
    const int clip = animation->FindClip(ClipName(L, 2).c_str());
    if (SAnimationController* controller = animation->GetController()) {
        controller->speed = ClipSpeed(L, 5);
        controller->loop = lua_toboolean(L, 3) != 0;
    }
    animation->PlayClip(clip);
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
        level->Services().SetCameraFov(ScriptIntInRange(L, 1, -1, MAX_FOV_DEGREES));
    return 0;
}

// The camera animations and shakes of the script interface have no effect.
int NoCameraEffect(lua_State*) { return 0; }

} // namespace

bool IsCameraWaitOver(int kind) {
    if (!CLevel::m_instance)
        return true;
    if (kind == SCRIPTED_CAMERA_CONDITION)
        return !CLevel::m_instance->Services().IsScriptedCameraRunning();
    if (kind != WAYPOINT_CONDITION)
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
        {"CameraCRFollowWaypoint", CameraCRFollowWaypoint},
        {"SetActiveCameraCR", SetActiveCameraCR},
        {"SetPosition", SetPosition},
        {"IsAnimationFinished", IsAnimationFinished},
        {"PollCameraMovement", PollCameraMovement},
        {"PlayAnimationCamera", PlayAnimationCamera},
        {"PlayAnimation", PlayAnimation},
        {"PlayCameraAnim", NoCameraEffect},
        {"ResetPlayerCamera", NoCameraEffect},
        {"ShakeCamera", NoCameraEffect},
    };
    for (const auto& native : natives)
        host.RegisterCFunction(native.name, native.function);
}
