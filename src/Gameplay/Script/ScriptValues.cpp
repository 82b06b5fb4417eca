/*
 * Turns script arguments into bounded integers and checked file names, so that the natives work on
 * values whose range and form are already settled.
 */
#include "Gameplay/Script/ScriptValues.h"

#include "Application/Log/CGameLog.h"
#include "quarn/core/quarnMath.h"

extern "C" {
#include <lua.h>
}

#include <cstring>

int ScriptInt(lua_State* L, int index) {
    return quarn::core::truncateSaturated32(static_cast<float>(lua_tonumber(L, index)));
}

int ScriptIntInRange(lua_State* L, int index, int low, int high) {
    const int value = ScriptInt(L, index);
    return value < low ? low : value > high ? high : value;
}

bool ScriptFileName(lua_State* L, int index, const char* function, std::string& name) {
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    if (!text || length == 0) {
        CGameLog::error("script: %s: no file name", function);
        return false;
    }
    // strpbrk stops at the first zero byte, so the length Lua reports is compared with strlen as
    // well: a name with a zero inside it has the two differ.
    if (length > SCRIPT_FILE_NAME_LIMIT || std::strpbrk(text, "/\\:") != nullptr || std::strlen(text) != length) {
        CGameLog::error("script: %s: file name \"%.64s\" refused (a plain name of at most %d characters)", function,
                        text, int(SCRIPT_FILE_NAME_LIMIT));
        return false;
    }
    name.assign(text, length);
    return true;
}
