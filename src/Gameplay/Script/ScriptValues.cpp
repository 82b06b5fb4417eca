#include "Gameplay/Script/ScriptValues.h"

#include "quarn/core/quarnMath.h"

extern "C" {
#include <lua.h>
}

int ScriptInt(lua_State* L, int index) {
    return quarn::core::truncateSaturated32(static_cast<float>(lua_tonumber(L, index)));
}

int ScriptIntInRange(lua_State* L, int index, int low, int high) {
    const int value = ScriptInt(L, index);
    return value < low ? low : value > high ? high : value;
}
