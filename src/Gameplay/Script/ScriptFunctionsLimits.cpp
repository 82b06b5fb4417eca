// The mission's limits on unit types and researches, and the campaign's
// progress: SetLimits reads a run of modes, values and names and writes the
// match's limit tables, which the match then hands to the templates and
// researches (and so to the command buttons); every peer runs the same
// script, so the match changes at once. UnlockLevel opens or closes a level
// of the campaign in this device's settings.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptValues.h"

extern "C" {
#include <lua.h>
}

#include <cstring>
#include <string>
#include <vector>

namespace {

enum {
    LIMIT_UNITS = 1,
    LIMIT_RESEARCH = 2,
    LIMIT_DISABLE = 4,
    LIMIT_VALUE_FOLLOWS = 8,
    LIMIT_MODE_BITS = 0xF,
};

// One name (or "ALL") of the current mode's list gets the value.
void SetLimitInt(Game& game, const char* name, bool research, int16_t value) {
    std::vector<int16_t>& limits = research ? game.m_researchLimits : game.m_unitLimits;
    if (std::strcmp(name, "ALL") == 0) {
        for (int16_t& limit : limits)
            limit = value;
        return;
    }
    const CGameDatabase* database = game.GetDatabase();
    if (!database)
        return;
    if (!research) {
        const UnitProps* unit = database->FindTemplateByName(name);
        if (unit && unit->typeId >= 0 && size_t(unit->typeId) < limits.size())
            limits[size_t(unit->typeId)] = value;
        return;
    }
    const int count = database->Tech().GetResearchCount();
    for (int i = 0; i < count && size_t(i) < limits.size(); ++i) {
        const ResearchProps* record = database->Tech().GetResearch(i);
        if (record && record->name && std::strcmp(record->name, name) == 0) {
            limits[size_t(i)] = value;
            return;
        }
    }
}

int SetLimits(lua_State* L) {
    Game* game = Game::s_game;
    if (!game) {
        CGameLog::error("script: SetLimits: no match");
        return 0;
    }
    int mode = 0;
    int16_t value = 0;
    bool applyUnits = false;
    bool applyResearch = false;
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i) {
        const int type = lua_type(L, i);
        if (type == LUA_TSTRING || type == LUA_TTABLE) {
            if (mode == 0 || (mode & LIMIT_VALUE_FOLLOWS)) {
                CGameLog::log("SetLimits: wrong param %d", i);
                return 0;
            }
            const bool research = (mode & LIMIT_RESEARCH) != 0;
            if (type == LUA_TSTRING) {
                SetLimitInt(*game, lua_tostring(L, i), research, value);
                continue;
            }
            const int length = int(lua_objlen(L, i));
            for (int e = 1; e <= length; ++e) {
                lua_rawgeti(L, i, e);
                if (const char* name = lua_tostring(L, -1))
                    SetLimitInt(*game, name, research, value);
                lua_pop(L, 1);
            }
            continue;
        }
        if (mode & LIMIT_VALUE_FOLLOWS) {
            value = int16_t(ScriptIntInRange(L, i, INT16_MIN, INT16_MAX));
            mode &= ~LIMIT_VALUE_FOLLOWS;
            continue;
        }
        const int m = ScriptInt(L, i) & LIMIT_MODE_BITS;
        const int target = m & (LIMIT_UNITS | LIMIT_RESEARCH);
        if (target == 0 || target == (LIMIT_UNITS | LIMIT_RESEARCH)) {
            CGameLog::log("SetLimits: wrong state %d", i);
            return 0;
        }
        mode = m;
        value = (m & LIMIT_DISABLE) ? -1 : 0;
        if (m & LIMIT_RESEARCH)
            applyResearch = true;
        else
            applyUnits = true;
    }
    if (applyUnits)
        game->SetLimitsUnits();
    if (applyResearch)
        game->SetLimitsResearch();
    return 0;
}

// UnlockLevel (name, unlocked): 1 when a level's bit changed, pushing
// nothing, so the script receives its own last argument.
int UnlockLevel(lua_State* L) {
    CLevel* level = CLevel::m_instance;
    size_t length = 0;
    const char* name = lua_tolstring(L, 1, &length);
    if (!level || !name)
        return 0;
    const bool unlocked = lua_gettop(L) < 2 || lua_toboolean(L, 2) != 0;
    return level->Services().SetLevelUnlocked(std::string(name, length), unlocked) ? 1 : 0;
}

} // namespace

void RegisterLimitFunctions(CLuaScriptManager& host) {
    host.RegisterCFunction("SetLimits", SetLimits);
    host.RegisterCFunction("UnlockLevel", UnlockLevel);
}
