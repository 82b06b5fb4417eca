#pragma once

#include <cstddef>

class CLuaScriptManager;
struct lua_State;

// The natives of each family, registered by the host at construction.
void RegisterFlowFunctions(CLuaScriptManager& host);

// A countdown's text, "MM:SS" (minutes not limited to two digits).
void FormatScriptTimer(int ms, char* text, size_t size);

// Ends a native that pushed its wait kind and argument: suspends the calling
// script thread, or drops the two values when called outside one.
int YieldScriptWait(lua_State* L);

// The twelve DEF_ tables of constants scripts pass as arguments; the level
// publishes them right after creating the host.
void CreateScriptConstantTables(CLuaScriptManager& host);
