// Script natives of the movie bars and the rolling credits. Both are this
// device's presentation (the level's services carry them to the HUD); the
// credits hold the calling thread until they end or the player skips.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Script/CLuaScriptManager.h"

extern "C" {
#include <lua.h>
}

namespace {

// The slide time of the bars, among the level's tuning values.
const int BAR_TIME_CONST = 2;

CLevel* CinematicLevel(const char* function) {
    if (!CLevel::m_instance)
        CGameLog::error("script: %s: no level", function);
    return CLevel::m_instance;
}

// SetMovieBars (shown, reset cursor = true): showing them also takes the
// command cursor back to its default, as a cinematic's start does.
int SetMovieBars(lua_State* L) {
    CLevel* level = CinematicLevel("SetMovieBars");
    if (!level)
        return 0;
    const bool shown = lua_toboolean(L, 1) != 0;
    const bool resetCursor = lua_gettop(L) >= 2 ? lua_toboolean(L, 2) != 0 : true;
    if (shown && resetCursor)
        ResetScriptCursor();
    level->Services().SetMovieBars(shown, shown ? int(CLevel::consts[BAR_TIME_CONST]) : 0);
    return 0;
}

int StartCredits(lua_State* L) {
    CLevel* level = CinematicLevel("StartCredits");
    if (!level)
        return 0;
    level->Services().StartScriptCredits();
    lua_settop(L, 0);
    lua_pushinteger(L, SCRIPT_WAIT_CONDITION);
    lua_pushinteger(L, SCRIPT_CREDITS_CONDITION);
    return YieldScriptWait(L);
}

} // namespace

void RegisterCinematicFunctions(CLuaScriptManager& host) {
    host.RegisterCFunction("SetMovieBars", SetMovieBars);
    host.RegisterCFunction("StartCredits", StartCredits);
}
