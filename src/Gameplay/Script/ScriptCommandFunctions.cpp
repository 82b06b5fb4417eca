// Every command kind is also a script function of its name. A call fills
// the kind's reusable command from its arguments and runs it at once inside
// the call (not queued, recorded or sent: every peer runs the same script),
// then hands a query's answer back.
//
// Arguments fill slots: slot 0 the entity list, 1 to P the template's
// parameters in order, P + 1 the player. Positionally, a leading string is
// the entity list and everything after it moves one slot on; a leading
// number starts at the first parameter. A string "#Name" names the slot of
// the arguments after it ("#Player", "#EntityList" or a parameter's name)
// and switches to named mode for the rest of the call, where the last value
// after a marker wins. A marker that names nothing runs nothing.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Commands/CommandParamType.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptValues.h"

extern "C" {
#include <lua.h>
}

#include <utility>

namespace {

enum { ENTITY_LIST_SLOT = 0, NO_SLOT = -1 };

// The slot a marker's name selects; NO_SLOT for a name of nothing.
int MarkerSlot(const SCommandTemplate& commandTemplate, const char* name, int paramCount) {
    const std::string slot(name);
    if (slot == "Player")
        return paramCount + 1;
    if (slot == "EntityList")
        return ENTITY_LIST_SLOT;
    const int position = commandTemplate.paramNames.at(name);
    if (position < 0 || position >= paramCount)
        return NO_SLOT;
    return position + 1;
}

void FillPosition(Command& command, int param, int id, const Game& game) {
    quarn::core::vector3df* position = command.Params().PositionValue(param);
    if (!position)
        return;
    SWayPoint wayPoint;
    if (CLevel::m_instance && CLevel::m_instance->FindWayPoint(id, wayPoint)) {
        *position = quarn::core::vector3df(wayPoint.x, wayPoint.y, wayPoint.z);
        return;
    }
    if (game.m_entityManager) {
        if (ManagedPtr<Entity> entity = game.m_entityManager->FindEntity(id)) {
            *position = entity->m_position;
            return;
        }
    }
    CGameLog::warning("Waypoint not found %d", id);
}

void FillParam(Command& command, int param, lua_State* L, int index, const Game& game) {
    const SCommandTemplate& commandTemplate = *command.Params().GetTemplate();
    CommandParamList& params = command.Params();
    const uint8_t type = commandTemplate.paramTypes[(size_t)param];
    switch (type) {
    case CommandParamType::TEMPLATE: {
        int32_t* value = params.IntValue(param);
        if (!value)
            return;
        const UnitProps* unit = nullptr;
        if (lua_type(L, index) == LUA_TSTRING && game.GetDatabase())
            unit = game.GetDatabase()->FindTemplateByName(lua_tostring(L, index));
        *value = unit ? unit->typeId : ScriptInt(L, index);
        return;
    }
    case CommandParamType::ENTITY_LIST:
        if (EntityList* list = params.EntityListValue(param))
            game.parse_entity_list(lua_tostring(L, index), *list);
        return;
    case CommandParamType::POSITION:
        FillPosition(command, param, ScriptInt(L, index), game);
        return;
    case CommandParamType::FLOAT:
        if (float* value = params.FloatValue(param))
            *value = (float)lua_tonumber(L, index);
        return;
    case CommandParamType::STRING_ID:
        if (int32_t* value = params.IntValue(param)) {
            const char* name = lua_tostring(L, index);
            *value = name && CLevel::m_instance ? CLevel::m_instance->Services().GetStringIdFromName(name) : -1;
        }
        return;
    case CommandParamType::BOOLEAN:
        if (bool* value = params.BooleanValue(param))
            *value = lua_toboolean(L, index) != 0;
        return;
    case CommandParamType::ENTITY:
    case CommandParamType::INTEGER:
    case CommandParamType::INTEGER_B:
    case CommandParamType::INTEGER_C:
    case CommandParamType::COOLDOWN:
        if (int32_t* value = params.IntValue(param))
            *value = ScriptInt(L, index);
        return;
    default:
        return;
    }
}

void FillSlot(Command& command, int slot, lua_State* L, int index, const Game& game) {
    const int paramCount = command.Params().GetParamCount();
    if (slot == ENTITY_LIST_SLOT)
        game.parse_entity_list(lua_tostring(L, index), command.Entities());
    else if (slot == paramCount + 1)
        command.SetPlayerId(ScriptInt(L, index));
    else if (slot >= 1 && slot <= paramCount)
        FillParam(command, slot - 1, L, index, game);
    // Positions past the player have no slot.
}

// Reads every argument into its slot; false for a marker of nothing.
bool ReadArguments(Command& command, lua_State* L, const Game& game) {
    const SCommandTemplate& commandTemplate = *command.Params().GetTemplate();
    const int paramCount = command.Params().GetParamCount();
    const int top = lua_gettop(L);
    bool named = false;
    int slot = NO_SLOT;
    for (int index = 1; index <= top; ++index) {
        if (lua_type(L, index) == LUA_TSTRING) {
            const char* text = lua_tostring(L, index);
            if (text[0] == '#') {
                slot = MarkerSlot(commandTemplate, text + 1, paramCount);
                if (slot == NO_SLOT)
                    return false;
                named = true;
                continue;
            }
        }
        if (!named)
            slot = index == 1 ? (lua_type(L, 1) == LUA_TSTRING ? ENTITY_LIST_SLOT : 1) : slot + 1;
        FillSlot(command, slot, L, index, game);
    }
    return true;
}

// A call that names no entities acts on the player's own selection, or the
// device's current one; a call that names no player acts for the owner of
// the first of its entities that exists, or for the local player.
void ApplyDefaults(Command& command, const Game& game) {
    if (command.Entities().IsEmpty()) {
        const EntityList* selection = nullptr;
        if (command.GetPlayerId() > 0) {
            const GamePlayer* player = game.GetPlayerById(command.GetPlayerId(), true);
            selection = player ? player->group : nullptr;
        } else if (game.m_selection) {
            selection = game.m_selection->GetCurrentSelection();
        }
        if (selection)
            command.Entities() = *selection;
    }
    if (command.GetPlayerId() >= 0)
        return;
    command.SetPlayerId(game.m_mainPlayerId);
    if (!game.m_entityManager)
        return;
    for (int id : command.Entities().GetIds()) {
        if (ManagedPtr<Entity> entity = game.m_entityManager->FindEntity(id)) {
            command.SetPlayerId(entity->m_playerId);
            return;
        }
    }
}

int PushResult(const Command& command, lua_State* L) {
    const CommandParamList& params = command.Params();
    if (!params.HasResult())
        return 0;
    switch (params.GetTemplate()->resultType) {
    case CommandParamType::TEMPLATE:
    case CommandParamType::ENTITY:
    case CommandParamType::INTEGER:
    case CommandParamType::INTEGER_B:
    case CommandParamType::INTEGER_C:
    case CommandParamType::COOLDOWN:
        if (const int32_t* value = params.IntValue(-1)) {
            lua_pushinteger(L, *value);
            return 1;
        }
        return 0;
    case CommandParamType::FLOAT:
        if (const float* value = params.FloatValue(-1)) {
            lua_pushnumber(L, *value);
            return 1;
        }
        return 0;
    case CommandParamType::BOOLEAN:
        if (const bool* value = params.BooleanValue(-1)) {
            lua_pushboolean(L, *value ? 1 : 0);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

template <int N>
int CommandFunction(lua_State* L) {
    const char* name = CommandCatalogue::GetName(N);
    Game* game = Game::s_game;
    Command* command = game && game->m_commander ? game->m_commander->GetStaticCommand(name, Command::FLAG_SCRIPT)
                                                 : nullptr;
    if (!command || !command->Params().GetTemplate())
        CGameLog::error("script: %s: the match has no such command", name);
    return command && command->Params().GetTemplate() ? LuaExecuteCommand(*command, L) : 0;
}

template <int... N>
void RegisterEach(CLuaScriptManager& host, std::integer_sequence<int, N...>) {
    (host.RegisterCFunction(CommandCatalogue::GetName(N), CommandFunction<N>), ...);
}

} // namespace

int LuaExecuteCommand(Command& command, lua_State* L) {
    const Game& game = *Game::s_game;
    command.SetPlayerId(-1);
    if (!ReadArguments(command, L, game)) {
        lua_settop(L, 0);
        return 0;
    }
    ApplyDefaults(command, game);
    command.SetFlags(command.GetFlags() | Command::FLAG_SCRIPT);
    game.m_commander->Execute(command, game.m_time);
    lua_settop(L, 0);
    return PushResult(command, L);
}

void RegisterCommandFunctions(CLuaScriptManager& host) {
    RegisterEach(host, std::make_integer_sequence<int, E_COMMAND_KIND_COUNT>());
}
