#pragma once

#include <cstddef>
#include <string>

struct lua_State;

// Script values as the natives read them. Scripts hand over floats of any
// size (and texts that read as numbers): every conversion to an integer is
// range-checked, so that no value of a script overflows the game's
// arithmetic.

// The value as an int: truncated toward zero, saturated at the int range;
// NaN, non-numbers and missing arguments give 0.
int ScriptInt(lua_State* L, int index);
// The same, clamped to [low, high].
int ScriptIntInRange(lua_State* L, int index, int low, int high);

// The longest name of a file a script picks (an effect, a sprite sheet).
const size_t SCRIPT_FILE_NAME_LIMIT = 63;
// A file name the script gives at the index: false (logged, naming the
// function) for no text, an empty one, or one that could reach outside the
// data folder ('/', '\\', ':', a zero byte) or is over the limit.
bool ScriptFileName(lua_State* L, int index, const char* function, std::string& name);
