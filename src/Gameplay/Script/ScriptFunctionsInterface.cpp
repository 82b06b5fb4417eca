// Script natives of the selection, the cursor, the interface and the fog. The
// selection lists are the match's (the current selection and the
// commander's numbered lists) and the selection manager's groups, which
// the program's services carry; the interface is this device's HUD.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IRTSCursor.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptValues.h"

#include <cstring>
#include <string>

extern "C" {
#include <lua.h>
}

namespace {

// The commander's numbered lists end here.
const int LAST_LIST_SLOT = 99;
// The longest keyword text EnablePartialInterface reads.
const size_t MAX_INTERFACE_TEXT = 511;
// The longest hint sprite name.
const size_t MAX_SPRITE_NAME = 63;
// A disc of fog wider than any terrain changes nothing more.
const int MAX_VISIBLE_RADIUS = 512;

bool HasMatch(const char* function) {
    if (Game::s_game && Game::s_game->m_entityManager && Game::s_game->m_commander && CLevel::m_instance)
        return true;
    CGameLog::error("script: %s: no match", function);
    return false;
}

EntityList* CurrentSelection() {
    Game& game = *Game::s_game;
    if (game.m_selection && game.m_selection->GetCurrentSelection())
        return game.m_selection->GetCurrentSelection();
    return game.m_commander->GetSelectionList(0);
}

// The list of a group number: 0 the current selection, then the selection
// manager's groups, then the commander's lists up to 99; null (logged) for
// the numbers that name none.
EntityList* GroupList(int group, const char* function) {
    EntityList* list = nullptr;
    ILevelServices& services = CLevel::m_instance->Services();
    if (group == 0)
        list = CurrentSelection();
    else if (group >= 1 && group <= services.GetSelectionGroupCount())
        list = services.GetSelectionGroup(group);
    else if (group >= 1 && group <= LAST_LIST_SLOT)
        list = Game::s_game->m_commander->GetSelectionList(group);
    if (!list)
        CGameLog::error("script: %s: no selection list %d", function, group);
    return list;
}

// SelectIntoGroup (group, entities...): texts as the entity-list form
// ("SELECTION 2", "PLAYER 1", "ANY", "5;9"), tables of ids, or ids; the
// live ones, sorted, become the group's list.
int SelectIntoGroup(lua_State* L) {
    if (lua_gettop(L) < 2) {
        CGameLog::log("SelectIntoGroup(group, unit(s)...); -- too few parameters");
        return 0;
    }
    if (!HasMatch("SelectIntoGroup"))
        return 0;
    Game& game = *Game::s_game;
    const int group = ScriptInt(L, 1);
    ILevelServices& services = CLevel::m_instance->Services();
    if (group < 0 || (group > LAST_LIST_SLOT && group > services.GetSelectionGroupCount())) {
        CGameLog::error("script: SelectIntoGroup: no selection list %d", group);
        return 0;
    }
    EntityList list;
    for (int index = 2; index <= lua_gettop(L); ++index) {
        const int type = lua_type(L, index);
        if (type == LUA_TSTRING) {
            EntityList named;
            game.parse_entity_list(lua_tostring(L, index), named);
            for (int id : named.GetIds())
                list.AddEntity(id);
        } else if (type == LUA_TTABLE) {
            const int length = (int)lua_objlen(L, index);
            for (int element = 1; element <= length; ++element) {
                lua_rawgeti(L, index, element);
                list.AddEntity(ScriptInt(L, -1));
                lua_pop(L, 1);
            }
        } else {
            list.AddEntity(ScriptInt(L, index));
        }
    }
    list.Validate(*game.m_entityManager);
    list.SortUniq();
    if (group == 0) {
        if (EntityList* current = CurrentSelection()) {
            *current = list;
            services.RefreshSelectionButtons();
        }
        return 0;
    }
    if (group <= services.GetSelectionGroupCount()) {
        if (EntityList* stored = services.GetSelectionGroup(group))
            *stored = list;
        services.StampGroupSelection();
    }
    game.m_commander->SetSelectionList(group, &list);
    return 0;
}

// GetGroupSelection (group, as table = false): a table of the ids, or a
// text: "" for none, the id itself for one, "7;12;40" for more.
int GetGroupSelection(lua_State* L) {
    if (!HasMatch("GetGroupSelection"))
        return 0;
    const EntityList* list = GroupList(ScriptInt(L, 1), "GetGroupSelection");
    if (!list)
        return 0;
    const bool asTable = lua_gettop(L) >= 2 && lua_toboolean(L, 2);
    if (asTable) {
        lua_settop(L, 0);
        lua_createtable(L, list->Size(), 0);
        for (int i = 0; i < list->Size(); ++i) {
            lua_pushinteger(L, i + 1);
            lua_pushinteger(L, list->At(i));
            lua_rawset(L, -3);
        }
        return 1;
    }
    if (list->Size() == 1) {
        lua_pushinteger(L, list->At(0));
        return 1;
    }
    std::string joined;
    for (int i = 0; i < list->Size(); ++i)
        joined += (i ? ";" : "") + std::to_string(list->At(i));
    lua_pushstring(L, joined.c_str());
    return 1;
}

int IsEntityInSelection(lua_State* L) {
    if (!HasMatch("IsEntityInSelection"))
        return 0;
    const EntityList* list = GroupList(lua_gettop(L) >= 2 ? ScriptInt(L, 2) : 0, "IsEntityInSelection");
    lua_pushboolean(L, list && list->IsEntityInList(ScriptInt(L, 1)));
    return 1;
}

// SelectRectangle (way point, way point, time, hint sprite, frame, mode = 2):
// the scripted selection rectangle between the two points; the sprite and
// its frame are read only with five arguments or more. The thread waits
// until the rectangle is done.
int SelectRectangle(lua_State* L) {
    CLevel* level = CLevel::m_instance;
    const CWayPointObject* a = level ? level->GetWayPoint(ScriptInt(L, 1)) : nullptr;
    const CWayPointObject* b = level ? level->GetWayPoint(ScriptInt(L, 2)) : nullptr;
    if (!a || !b) {
        CGameLog::error("script: SelectRectangle: no way point %d", a ? ScriptInt(L, 2) : ScriptInt(L, 1));
        return 0;
    }
    const int given = lua_gettop(L);
    std::string sprite;
    int frame = 0;
    if (given >= 5) {
        size_t length = 0;
        const char* text = lua_type(L, 4) == LUA_TSTRING ? lua_tolstring(L, 4, &length) : nullptr;
        sprite = text ? std::string(text, length) : std::string();
        frame = ScriptInt(L, 5);
    }
    // A sprite is named, never a path: the name chooses a file.
    if (sprite.find_first_of("/\\:") != std::string::npos || sprite.size() > MAX_SPRITE_NAME) {
        CGameLog::error("script: SelectRectangle: the hint sprite %.64s is no sprite name", sprite.c_str());
        sprite.clear();
    }
    const quarn::core::vector3df from(a->m_position[0], a->m_position[1], a->m_position[2]);
    const quarn::core::vector3df to(b->m_position[0], b->m_position[1], b->m_position[2]);
    level->Services().StartScriptSelectionRectangle(from, to, ScriptInt(L, 3), sprite, frame,
                                                    given >= 6 ? ScriptInt(L, 6) : 2);
    lua_pushinteger(L, SCRIPT_WAIT_CONDITION);
    lua_pushinteger(L, SCRIPT_RECTANGLE_CONDITION);
    return YieldScriptWait(L);
}

int GetLastUserSelectionType(lua_State* L) {
    if (!CLevel::m_instance)
        return 0;
    const bool clear = lua_gettop(L) >= 1 && lua_toboolean(L, 1);
    lua_pushinteger(L, CLevel::m_instance->Services().TakeLastSelectionKind(clear));
    return 1;
}

int EnableGroupSelectionButtons(lua_State* L) {
    if (CLevel::m_instance)
        CLevel::m_instance->Services().EnableGroupSelectionButtons(lua_toboolean(L, 1) != 0);
    return 0;
}

// SetControl (enabled): the level keeps the block for its saves, the HUD
// takes its touches away or gives them back.
int SetControl(lua_State* L) {
    if (!CLevel::m_instance)
        return 0;
    const bool enabled = lua_toboolean(L, 1) != 0;
    CLevel::m_instance->SetControlsDisabled(!enabled);
    CLevel::m_instance->Services().EnableScriptControls(enabled);
    return 0;
}

// GetLastExecutedCommand (clear = false): the name of the last command the
// local player gave, or nil; with clear the record is emptied.
int GetLastExecutedCommand(lua_State* L) {
    Game* game = Game::s_game;
    if (!game)
        return 0;
    const char* name = game->m_lastCommandName;
    if (lua_gettop(L) >= 1 && lua_toboolean(L, 1))
        game->m_lastCommandName = nullptr;
    if (!name)
        return 0;
    lua_pushstring(L, name);
    return 1;
}

int SetInterface(lua_State* L) {
    if (CLevel::m_instance)
        CLevel::m_instance->Services().EnableScriptInterface(lua_toboolean(L, 1) != 0);
    return 0;
}

// The interface parts a keyword text names (separators do not matter).
const struct {
    const char* keyword;
    int bit;
} kInterfaceParts[] = {
    {"LEVEL_INTERFACE_MINIMAP", 2},
    {"LEVEL_INTERFACE_RESOURCE_BAR", 4},
    {"LEVEL_INTERFACE_GROUP_SHORTCUT", 8},
    {"LEVEL_INTERFACE_CONTEXTUAL_BUTTONS", 16},
    {"LEVEL_INTERFACE_INGAME_MENU", 32},
    {"LEVEL_INTERFACE_ZOOM_BAR", 64},
    {"LEVEL_INTERFACE_SELECT_ALL", 128},
    {"LEVEL_INTERFACE_ALERT_BUTTON", 256},
    {"LEVEL_INTERFACE_OBJECTIVES_BUTTON", 512},
    {"LEVEL_INTERFACE_INGAMEMESSAGE_DIALOG", 1024},
    {"LEVEL_INTERFACE_SKIP_BUTTON", 2048},
    {"LEVEL_INTERFACE_FOLLOW_BUTTON", 4096},
    {"LEVEL_INTERFACE_SELECTION_INFO", 8192},
};

// EnablePartialInterface (enabled, keywords): a text longer than 511
// characters is refused whole, so that no part is switched by half a list.
int EnablePartialInterface(lua_State* L) {
    size_t length = 0;
    const char* text = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &length) : nullptr;
    if (!text || length == 0 || !CLevel::m_instance)
        return 0;
    if (length > MAX_INTERFACE_TEXT) {
        CGameLog::error("script: EnablePartialInterface: a keyword text of %zu characters (at most %zu)", length,
                        MAX_INTERFACE_TEXT);
        return 0;
    }
    const std::string keywords(text, length);
    int mask = 0;
    for (const auto& part : kInterfaceParts) {
        if (keywords.find(part.keyword) != std::string::npos)
            mask |= part.bit;
    }
    CLevel::m_instance->Services().EnableScriptPartialInterface(lua_toboolean(L, 1) != 0, mask);
    return 0;
}

// Any true value, the number 0 included, turns the fog on.
int SetFogOfWar(lua_State* L) {
    if (Game::s_game)
        Game::s_game->m_fogOfWar = lua_toboolean(L, 1) != 0;
    return 0;
}

// SetVisibleArea (way point, reveal, radius in tiles): the fog of the local
// player raised (or lowered) in the disc round the way point's tile.
int SetVisibleArea(lua_State* L) {
    const int id = ScriptInt(L, 1);
    Game* game = Game::s_game;
    if (id < 0 || !game || !game->m_terrain || !CLevel::m_instance)
        return 0;
    const CWayPointObject* point = CLevel::m_instance->GetWayPoint(id);
    const GamePlayer* local = game->GetMainPlayer();
    if (!point || !local)
        return 0;
    int tx = 0, ty = 0;
    game->m_terrain->GetCoordFromPos(point->m_position[0], point->m_position[1], tx, ty);
    game->m_terrain->UpdateAreaVisibility(tx, ty, ScriptIntInRange(L, 3, 0, MAX_VISIBLE_RADIUS), local->serial,
                                          lua_toboolean(L, 2) != 0);
    return 0;
}

// --- The cursor records of the game database and the command cursor.

const CursorProps* CursorRecord(int index) {
    const CGameDatabase* database = Game::s_game ? Game::s_game->GetDatabase() : nullptr;
    if (!database || index < 0 || index >= database->Commands().GetCursorCount())
        return nullptr;
    return database->Commands().GetCursor(index);
}

// GetCursorType (): the cursor's type and its record's name.
int GetCursorType(lua_State* L) {
    if (!CLevel::m_instance)
        return 0;
    const int type = CLevel::m_instance->Services().GetCursorTypeIndex();
    const CursorProps* record = CursorRecord(type);
    lua_pushinteger(L, type);
    if (record && record->name)
        lua_pushstring(L, record->name);
    else
        lua_pushnil(L);
    return 2;
}

int GetCursorName(lua_State* L) {
    const CursorProps* record = CursorRecord(ScriptInt(L, 1));
    if (!record || !record->name)
        return 0;
    lua_pushstring(L, record->name);
    return 1;
}

int GetCursorId(lua_State* L) {
    const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
    for (int index = 0; name && CursorRecord(index); ++index) {
        const CursorProps* record = CursorRecord(index);
        if (record->name && std::strcmp(record->name, name) == 0) {
            lua_pushinteger(L, record->value);
            return 1;
        }
    }
    return 0;
}

int ResetCursor(lua_State*) {
    ResetScriptCursor();
    return 0;
}

int SetCursorVisibility(lua_State* L) {
    if (CLevel::m_instance)
        CLevel::m_instance->Services().SetCursorHidden(lua_toboolean(L, 1) == 0);
    return 0;
}

// SetCurrentControlScheme (index): the index stored before; 1 and 2 switch.
int SetCurrentControlScheme(lua_State* L) {
    if (!CLevel::m_instance)
        return 0;
    lua_pushinteger(L, CLevel::m_instance->Services().SwitchControlScheme(ScriptInt(L, 1)));
    return 1;
}

} // namespace

void ResetScriptCursor() {
    Game* game = Game::s_game;
    if (!game || !CLevel::m_instance || CLevel::m_instance->Services().IsCursorInDefaultMode())
        return;
    game->NewPendingCommand(-1, 0);
    if (game->m_cursor)
        game->m_cursor->Reset();
}

void RegisterInterfaceFunctions(CLuaScriptManager& host) {
    const struct {
        const char* name;
        lua_CFunction function;
    } natives[] = {
        {"SelectRectangle", SelectRectangle},
        {"SelectIntoGroup", SelectIntoGroup},
        {"GetGroupSelection", GetGroupSelection},
        {"IsEntityInSelection", IsEntityInSelection},
        {"GetLastUserSelectionType", GetLastUserSelectionType},
        {"EnableGroupSelectionButtons", EnableGroupSelectionButtons},
        {"SetControl", SetControl},
        {"GetLastExecutedCommand", GetLastExecutedCommand},
        {"SetInterface", SetInterface},
        {"EnablePartialInterface", EnablePartialInterface},
        {"SetFogOfWar", SetFogOfWar},
        {"SetVisibleArea", SetVisibleArea},
        {"GetCursorType", GetCursorType},
        {"GetCursorName", GetCursorName},
        {"GetCursorId", GetCursorId},
        {"ResetCursor", ResetCursor},
        {"SetCursorVisibility", SetCursorVisibility},
        {"SetCurrentControlScheme", SetCurrentControlScheme},
    };
    for (const auto& native : natives)
        host.RegisterCFunction(native.name, native.function);
}
