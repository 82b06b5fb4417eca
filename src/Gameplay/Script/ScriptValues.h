#pragma once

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
