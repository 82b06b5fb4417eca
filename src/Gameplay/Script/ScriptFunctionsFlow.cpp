// Script natives: waits, the match clock and its random generator, the
// level's countdown and its callbacks, the level's texts and a few
// questions about the game and the device.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptValues.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdint>
#include <cstdio>

namespace {

// A negative time waits as 0 does: until the next update.
int Wait(lua_State* L) {
    const int ms = ScriptIntInRange(L, 1, 0, INT32_MAX);
    lua_pushinteger(L, SCRIPT_WAIT_TIME);
    lua_pushinteger(L, ms);
    return YieldScriptWait(L);
}

// Nothing ends this wait but stopping the thread.
int WaitForEvent(lua_State* L) {
    const char* name = lua_tostring(L, 1);
    lua_pushinteger(L, SCRIPT_WAIT_EVENT);
    lua_pushstring(L, name ? name : "");
    return YieldScriptWait(L);
}

int GetGameTime(lua_State* L) {
    lua_pushinteger(L, Game::s_game ? Game::s_game->m_time : 0);
    return 1;
}

// One draw of the match's generator, shared with every gameplay draw.
int GetRand(lua_State* L) {
    int n = ScriptInt(L, 1);
    lua_pushinteger(L, Game::s_game ? Game::s_game->m_seed.Below(n) : 0);
    return 1;
}

int GetSeed(lua_State* L) {
    // Pushed as a number: seeds above 2^24 reach the script rounded.
    lua_pushinteger(L, static_cast<lua_Integer>(Game::s_game ? Game::s_game->m_seed.GetSeed() : 0u));
    return 1;
}

int SetSeed(lua_State* L) {
    if (Game::s_game) {
        // Seeds are 32-bit words; GetSeed hands them out as numbers up to 2^32.
        const double seed = lua_tonumber(L, 1);
        const bool inRange = seed > -2147483649.0 && seed < 4294967296.0;
        Game::s_game->m_seed.SetSeed(inRange ? static_cast<quarn::u32>(static_cast<int64_t>(seed)) : 0u);
    }
    return 0;
}

int GetGameMode(lua_State* L) {
    lua_pushinteger(L, Game::s_game ? Game::s_game->GetGameMode() : 0);
    return 1;
}

int FormatTimer(lua_State* L) {
    char text[36];
    FormatScriptTimer(ScriptInt(L, 1), text, sizeof text);
    lua_pushstring(L, text);
    return 1;
}

// The level the countdown and the texts belong to; null (logged) when no
// level runs the script.
CLevel* ScriptLevel(const char* function) {
    if (!CLevel::m_instance)
        CGameLog::error("script: %s: no level", function);
    return CLevel::m_instance;
}

int StartTimer(lua_State* L) {
    CLevel* level = ScriptLevel("StartTimer");
    if (!level)
        return 0;
    // A duration no countdown can hold saturates (the level saturates the end time too).
    const int64_t minutes = ScriptInt(L, 1);
    const int64_t seconds = ScriptInt(L, 2);
    const int64_t total = minutes * 60000 + seconds * 1000;
    const int32_t duration = total > INT32_MAX ? INT32_MAX : total < INT32_MIN ? INT32_MIN : (int32_t)total;
    const bool shown = lua_gettop(L) < 6 || lua_toboolean(L, 6) != 0;
    level->StartScriptTimer(duration, lua_tostring(L, 3), ScriptInt(L, 4), ScriptInt(L, 5), shown);
    return 0;
}

int CancelTimer(lua_State*) {
    if (CLevel* level = ScriptLevel("CancelTimer"))
        level->CancelScriptTimer();
    return 0;
}

// With more than two arguments it moves the countdown too; a nil given
// counts as an argument (and reads as 0).
int ShowTimer(lua_State* L) {
    CLevel* level = ScriptLevel("ShowTimer");
    if (!level)
        return 0;
    const bool shown = lua_toboolean(L, 1) != 0;
    if (lua_gettop(L) > 2)
        level->ShowScriptTimer(shown, ScriptInt(L, 2), ScriptInt(L, 3));
    else
        level->ShowScriptTimer(shown);
    return 0;
}

int GetTimer(lua_State* L) {
    CLevel* level = ScriptLevel("GetTimer");
    if (!level)
        return 0;
    lua_pushinteger(L, level->GetScriptTimer());
    return 1;
}

int AddTimerCallback(lua_State* L) {
    if (CLevel* level = ScriptLevel("AddTimerCallback"))
        level->AddTimerCallback(ScriptInt(L, 1), lua_tostring(L, 2));
    return 0;
}

int RemoveTimerCallback(lua_State* L) {
    if (CLevel* level = ScriptLevel("RemoveTimerCallback"))
        level->RemoveTimerCallback(lua_tostring(L, 1));
    return 0;
}

// This system draws through OpenGL ES 2 only: a device counts as low end
// when the debug switch says so.
int IsLowEndDevice(lua_State* L) {
    CLevel* level = ScriptLevel("IsLowEndDevice");
    if (!level)
        return 0;
    lua_pushboolean(L, level->Services().IsScriptLowEndDeviceForced() ? 1 : 0);
    return 1;
}

int GetLevelString(lua_State* L) {
    CLevel* level = ScriptLevel("GetLevelString");
    const char* name = lua_tostring(L, 1);
    if (!level || !name)
        return 0;
    const int id = level->Services().GetStringIdFromName(name);
    if (id == -1) {
        CGameLog::warning("String id of \"%s\" -1", name);
        lua_pushstring(L, "STRING ERROR");
        return 1;
    }
    lua_pushstring(L, level->Services().GetString(id));
    return 1;
}

int ForceDefaultLevelScript(lua_State*) {
    if (CLevel* level = ScriptLevel("ForceDefaultLevelScript"))
        level->ForceDefaultLevelScript();
    return 0;
}

// The tutorial's hooks: the tutorial needs nothing from them.
int DoNothing(lua_State*) { return 0; }

}  // namespace

int YieldScriptWait(lua_State* L) {
    // Only a script thread can wait; a chunk the level runs while loading
    // goes straight on.
    const bool mainThread = lua_pushthread(L) != 0;
    lua_pop(L, 1);
    if (mainThread) {
        lua_pop(L, 2);
        return 0;
    }
    return lua_yield(L, 2);
}

void FormatScriptTimer(int ms, char* text, size_t size) { CLevel::FormatTimerText(ms, text, size); }

void RegisterFlowFunctions(CLuaScriptManager& host) {
    host.RegisterCFunction("Wait", Wait);
    host.RegisterCFunction("WaitForEvent", WaitForEvent);
    host.RegisterCFunction("GetGameTime", GetGameTime);
    host.RegisterCFunction("GetRand", GetRand);
    host.RegisterCFunction("GetSeed", GetSeed);
    host.RegisterCFunction("SetSeed", SetSeed);
    host.RegisterCFunction("GetGameMode", GetGameMode);
    host.RegisterCFunction("FormatTimer", FormatTimer);
    host.RegisterCFunction("StartTimer", StartTimer);
    host.RegisterCFunction("CancelTimer", CancelTimer);
    host.RegisterCFunction("ShowTimer", ShowTimer);
    host.RegisterCFunction("GetTimer", GetTimer);
    host.RegisterCFunction("AddTimerCallback", AddTimerCallback);
    host.RegisterCFunction("RemoveTimerCallback", RemoveTimerCallback);
    host.RegisterCFunction("IsLowEndDevice", IsLowEndDevice);
    host.RegisterCFunction("GetLevelString", GetLevelString);
    host.RegisterCFunction("ForceDefaultLevelScript", ForceDefaultLevelScript);
    host.RegisterCFunction("StartTutorial", DoNothing);
    host.RegisterCFunction("EndTutorial", DoNothing);
}
