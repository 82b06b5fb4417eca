// Script natives: waits, the match clock and its random generator, and the
// countdown's text.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Script/CLuaScriptManager.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdio>

namespace {

int Wait(lua_State* L) {
    lua_Integer ms = lua_tointeger(L, 1);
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
    int n = static_cast<int>(lua_tointeger(L, 1));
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
        Game::s_game->m_seed.SetSeed(static_cast<quarn::u32>(lua_tointeger(L, 1)));
    }
    return 0;
}

int GetGameMode(lua_State* L) {
    lua_pushinteger(L, Game::s_game ? Game::s_game->GetGameMode() : 0);
    return 1;
}

int FormatTimer(lua_State* L) {
    char text[36];
    FormatScriptTimer(static_cast<int>(lua_tointeger(L, 1)), text, sizeof text);
    lua_pushstring(L, text);
    return 1;
}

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

void FormatScriptTimer(int ms, char* text, size_t size) {
    const int minutes = static_cast<int>(static_cast<float>(ms) * (1.0f / 60000.0f));
    const int seconds = static_cast<int>(static_cast<float>(ms) * 0.001f) % 60;
    std::snprintf(text, size, "%02d:%02d", minutes, seconds);
}

void RegisterFlowFunctions(CLuaScriptManager& host) {
    host.RegisterCFunction("Wait", Wait);
    host.RegisterCFunction("WaitForEvent", WaitForEvent);
    host.RegisterCFunction("GetGameTime", GetGameTime);
    host.RegisterCFunction("GetRand", GetRand);
    host.RegisterCFunction("GetSeed", GetSeed);
    host.RegisterCFunction("SetSeed", SetSeed);
    host.RegisterCFunction("GetGameMode", GetGameMode);
    host.RegisterCFunction("FormatTimer", FormatTimer);
    host.RegisterCFunction("StartTutorial", DoNothing);
    host.RegisterCFunction("EndTutorial", DoNothing);
}
