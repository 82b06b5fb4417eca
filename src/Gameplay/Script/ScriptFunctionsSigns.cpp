// Script natives of the mission's objectives and of the message box. The
// level's services carry them to this device's HUD; the script names texts
// of the string tables, and an unknown name is logged and left out.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptValues.h"

extern "C" {
#include <lua.h>
}

#include <vector>

namespace {

enum { OBJECTIVE_FAILED = 1, OBJECTIVE_COMPLETED = 2 };
// ShowMessage's page hold when the script gives none.
const int DEFAULT_MESSAGE_HOLD_MS = 1000;
// The box's wait (kind 4) and its condition.
const int MESSAGE_CONDITION = 2;
// Ping types: green, red and white.
const int LAST_PING_TYPE = 2;

CLevel* SignsLevel(const char* function) {
    if (!CLevel::m_instance)
        CGameLog::error("script: %s: no level", function);
    return CLevel::m_instance;
}

// The text id of the name at the index; -1 for an unknown name or no text.
int TextId(CLevel& level, lua_State* L, int index) {
    const char* name = lua_tostring(L, index);
    return name ? level.Services().GetStringIdFromName(name) : -1;
}

int AddObjectiveOf(lua_State* L, const char* function, bool main) {
    CLevel* level = SignsLevel(function);
    if (!level)
        return 0;
    const int id = TextId(*level, L, 1);
    if (id <= 0) {
        const char* name = lua_tostring(L, 1);
        CGameLog::log("%s: FAIL: \"%.200s\"", function, name ? name : "");
        return 0;
    }
    level->Services().AddObjective(id, main);
    return 0;
}

int AddObjective(lua_State* L) { return AddObjectiveOf(L, "AddObjective", true); }
int AddPermanentObjective(lua_State* L) { return AddObjectiveOf(L, "AddPermanentObjective", true); }
int AddSecondaryObjective(lua_State* L) { return AddObjectiveOf(L, "AddSecondaryObjective", false); }

int ChangeObjectiveOf(lua_State* L, const char* function, int state) {
    CLevel* level = SignsLevel(function);
    if (!level)
        return 0;
    const int id = TextId(*level, L, 1);
    if (id >= 0 && !level->Services().ChangeObjective(id, state))
        CGameLog::log("%s: no objective %d", function, id);
    return 0;
}

int ObjectiveComplete(lua_State* L) { return ChangeObjectiveOf(L, "ObjectiveComplete", OBJECTIVE_COMPLETED); }
int ObjectiveFail(lua_State* L) { return ChangeObjectiveOf(L, "ObjectiveFail", OBJECTIVE_FAILED); }

int RemoveObjective(lua_State* L) {
    CLevel* level = SignsLevel("RemoveObjective");
    if (!level)
        return 0;
    const int id = TextId(*level, L, 1);
    if (id >= 0)
        level->Services().RemoveObjective(id);
    return 0;
}

// ShowMessage (name..., portrait, hold, wait): the leading texts are the
// pages; the three values after them are optional.
int ShowMessage(lua_State* L) {
    CLevel* level = SignsLevel("ShowMessage");
    if (!level)
        return 0;
    const int count = lua_gettop(L);
    std::vector<int> pages;
    int index = 1;
    for (; index <= count && lua_type(L, index) == LUA_TSTRING; ++index) {
        const int id = TextId(*level, L, index);
        if (id >= 0)
            pages.push_back(id);
    }
    if (count - index + 1 <= 1)
        CGameLog::log("ShowMessage error");
    const int portrait = index <= count ? ScriptInt(L, index) : 0;
    const int hold = index + 1 <= count ? ScriptInt(L, index + 1) : DEFAULT_MESSAGE_HOLD_MS;
    const bool wait = index + 2 <= count ? lua_toboolean(L, index + 2) != 0 : true;
    level->Services().ShowLevelMessage(pages, hold, portrait);
    if (!wait)
        return 0;
    lua_settop(L, 0);
    lua_pushinteger(L, SCRIPT_WAIT_CONDITION);
    lua_pushinteger(L, MESSAGE_CONDITION);
    return YieldScriptWait(L);
}

int EndShowMessage(lua_State*) {
    if (CLevel* level = SignsLevel("EndShowMessage"))
        level->Services().EndLevelMessage();
    return 0;
}

// MinimapPing (id, type, interval = 0, delay = 0, repeats = 0): the slot
// of the ping (-1 when the id names nothing), with the ping's signal.
int MinimapPing(lua_State* L) {
    const int given = lua_gettop(L);
    if (given < 2) {
        CGameLog::log("MinimapPing incorrect number of parameters %d!!!", given);
        return 0;
    }
    CLevel* level = SignsLevel("MinimapPing");
    if (!level)
        return 0;
    const int type = ScriptInt(L, 2);
    if (type < 0 || type > LAST_PING_TYPE) {
        CGameLog::error("script: MinimapPing: ping type %d outside 0 to %d", type, LAST_PING_TYPE);
        return 0;
    }
    const int slot = level->Services().AddScriptMinimapPing(ScriptInt(L, 1), type, given >= 3 ? ScriptInt(L, 3) : 0,
                                                            given >= 4 ? ScriptInt(L, 4) : 0,
                                                            given >= 5 ? ScriptInt(L, 5) : 0);
    if (slot >= 0)
        level->Services().PlayScriptSound("sfx_under_attack_map_signal");
    lua_pushinteger(L, slot);
    return 1;
}

int StopMinimapPing(lua_State* L) {
    const int slot = ScriptInt(L, 1);
    if (CLevel::m_instance && slot >= 0)
        CLevel::m_instance->Services().StopScriptMinimapPing(slot);
    return 0;
}

int StopAllMinimapPing(lua_State*) {
    if (CLevel::m_instance)
        CLevel::m_instance->Services().StopScriptMinimapPing(-1);
    return 0;
}

// What the level's HUD and camera tell the waits; every other condition
// ends at the next update, as without a level.
class CLevelScriptConditions : public IScriptConditions {
public:
    bool IsConditionMet(int kind) override {
        if (kind == MESSAGE_CONDITION && CLevel::m_instance)
            return !CLevel::m_instance->Services().IsLevelMessageShown();
        if (kind == SCRIPT_RECTANGLE_CONDITION && CLevel::m_instance)
            return !CLevel::m_instance->Services().IsScriptSelectionRectangleShown();
        if (kind == SCRIPT_CHECKPOINT_CONDITION)
            return IsCheckpointWaitOver();
        if (kind == SCRIPT_MESSAGE_CONDITION || kind == SCRIPT_PANEL_CONDITION || kind == SCRIPT_CREDITS_CONDITION)
            return IsMessageWaitOver(kind);
        return IsCameraWaitOver(kind);
    }
    int CameraMovementCode() override {
        return CLevel::m_instance ? CLevel::m_instance->Services().GetCameraMovement() : 0;
    }
};

} // namespace

IScriptConditions& LevelScriptConditions() {
    static CLevelScriptConditions conditions;
    return conditions;
}

void RegisterSignFunctions(CLuaScriptManager& host) {
    static const struct {
        const char* name;
        lua_CFunction function;
    } natives[] = {
        {"AddObjective", AddObjective},
        {"AddSecondaryObjective", AddSecondaryObjective},
        {"AddPermanentObjective", AddPermanentObjective},
        {"RemoveObjective", RemoveObjective},
        {"ObjectiveComplete", ObjectiveComplete},
        {"ObjectiveFail", ObjectiveFail},
        {"ShowMessage", ShowMessage},
        {"EndShowMessage", EndShowMessage},
        {"MinimapPing", MinimapPing},
        {"StopMinimapPing", StopMinimapPing},
        {"StopAllMinimapPing", StopAllMinimapPing},
    };
    for (const auto& native : natives)
        host.RegisterCFunction(native.name, native.function);
}
