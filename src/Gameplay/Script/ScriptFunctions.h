#pragma once

#include <cstddef>

class CLuaScriptManager;

// The natives of each family, registered by the host at construction.
void RegisterFlowFunctions(CLuaScriptManager& host);

// A countdown's text, "MM:SS" (minutes not limited to two digits).
void FormatScriptTimer(int ms, char* text, size_t size);
