// Script natives of unit types and researches, team counts, incomes and the
// random start bases. Unit types are the match's templates (an id is the
// template's index); lists of them are names, ids or tables of both.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptValues.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <lua.h>
}

namespace {

// The flags of a start base placed for a script.
const quarn::u32 RANDOM_BASE_SPAWN_FLAGS = 0x2000000;

CGameDatabase* Database(const char* function) {
    CGameDatabase* database = Game::s_game ? Game::s_game->GetDatabase() : nullptr;
    if (!database)
        CGameLog::error("script: %s: no match", function);
    return database;
}

// A text argument, null for anything else (numbers included: a unit type
// name is never a number).
const char* NameArgument(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : nullptr;
}

// The unit type ids of the arguments from first on: names, ids, or tables
// of them. False (logged) when a name names no type; an id outside the
// table is kept (it counts nothing).
bool CollectUnitTypes(lua_State* L, int first, const char* function, const CGameDatabase& database,
                      std::vector<int>& types) {
    auto add = [&](int index) {
        if (lua_type(L, index) != LUA_TSTRING) {
            types.push_back(ScriptInt(L, index));
            return true;
        }
        const UnitProps* unit = database.FindTemplateByName(lua_tostring(L, index));
        if (!unit) {
            CGameLog::error("script: %s: no unit type %.64s", function, lua_tostring(L, index));
            return false;
        }
        types.push_back(unit->typeId);
        return true;
    };
    for (int index = first; index <= lua_gettop(L); ++index) {
        if (lua_type(L, index) != LUA_TTABLE) {
            if (!add(index))
                return false;
            continue;
        }
        const int length = (int)lua_objlen(L, index);
        for (int element = 1; element <= length; ++element) {
            lua_rawgeti(L, index, element);
            const bool ok = add(lua_gettop(L));
            lua_pop(L, 1);
            if (!ok)
                return false;
        }
    }
    return true;
}

int TeamUnitCount(const Game& game, int team, int type) {
    int count = 0;
    for (int i = 0; i < game.m_playerCount; ++i) {
        const GamePlayer* player = game.GetPlayerByIndex(i);
        if (player->team == team && type >= 0 && (size_t)type < player->counted.size())
            count += player->counted[(size_t)type];
    }
    return count;
}

// The entities of the type on the dead list whose owner is in the team.
int TeamDeadUnitCount(const Game& game, int team, int type) {
    int count = 0;
    for (const ManagedPtr<Entity>& handle : game.m_entityManager->GetDeadEntities()) {
        const Entity* dead = handle.get();
        if (!dead || !dead->m_props || dead->m_props->typeId != type)
            continue;
        const GamePlayer* owner = game.GetPlayerById(dead->m_playerId, true);
        count += owner && owner->team == team;
    }
    return count;
}

int CountTeamUnitsOf(lua_State* L, const char* function, bool addDead) {
    CGameDatabase* database = Database(function);
    if (!database || !Game::s_game->m_entityManager)
        return 0;
    const Game& game = *Game::s_game;
    const int team = ScriptInt(L, 1);
    std::vector<int> types;
    if (!CollectUnitTypes(L, 2, function, *database, types))
        return 0;
    long long sum = 0;
    for (int type : types)
        sum += TeamUnitCount(game, team, type) + (addDead ? TeamDeadUnitCount(game, team, type) : 0);
    lua_pushinteger(L, (lua_Integer)sum);
    return 1;
}

int CountTeamUnits(lua_State* L) { return CountTeamUnitsOf(L, "CountTeamUnits", false); }
int CountTeamUnitsAddDead(lua_State* L) { return CountTeamUnitsOf(L, "CountTeamUnitsAddDead", true); }

// SetPlayerIncome (player, income, second income = -1): -1 keeps a value.
int SetPlayerIncome(lua_State* L) {
    GamePlayer* player = Game::s_game ? Game::s_game->GetPlayerById(ScriptInt(L, 1), true) : nullptr;
    if (!player) {
        CGameLog::error("script: SetPlayerIncome: no player %d", ScriptInt(L, 1));
        return 0;
    }
    player->SetPlayerIncome(ScriptInt(L, 2), lua_gettop(L) >= 3 ? ScriptInt(L, 3) : -1);
    return 0;
}

// SpawnPlayerRandomBase (player): the player's start base on a free base
// location of its team (or of any team), drawn with the match's generator
// when there is a choice; the way point's id, 0 when none is free.
int SpawnPlayerRandomBase(lua_State* L) {
    Game* game = Game::s_game;
    CLevel* level = CLevel::m_instance;
    const GamePlayer* player = game ? game->GetPlayerById(ScriptInt(L, 1), true) : nullptr;
    if (!player || !level) {
        CGameLog::error("script: SpawnPlayerRandomBase: no player %d", ScriptInt(L, 1));
        return 0;
    }
    level->RandomizeSpawnTeams();
    std::vector<CWayPointObject*> free;
    for (const auto& point : level->GetMarkers().GetWayPoints()) {
        if (point->m_baseLocation)
            free.push_back(point.get());
    }
    if (free.empty()) {
        lua_pushinteger(L, 0);
        return 1;
    }
    const size_t n = free.size();
    const size_t start = n == 1 ? 0 : (size_t)(game->m_seed.Next() % (quarn::u32)n);
    CWayPointObject* chosen = free[start];
    for (size_t tried = 0; tried < n; ++tried) {
        CWayPointObject* candidate = free[(start + tried) % n];
        if (candidate->m_team == 0 || candidate->m_team == player->team) {
            chosen = candidate;
            break;
        }
    }
    chosen->m_baseLocation = false;
    game->SpawnPlayerStartupKit(player->id, quarn::core::vector2df(chosen->m_position[0], chosen->m_position[1]),
                                RANDOM_BASE_SPAWN_FLAGS);
    lua_pushinteger(L, chosen->m_id);
    return 1;
}

int GetUnitTypeId(lua_State* L) {
    CGameDatabase* database = Database("GetUnitTypeId");
    if (!database)
        return 0;
    const UnitProps* unit = database->FindTemplateByName(lua_tostring(L, 1));
    lua_pushinteger(L, unit ? unit->typeId : -1);
    return 1;
}

int GetUnitTypeName(lua_State* L) {
    CGameDatabase* database = Database("GetUnitTypeName");
    const UnitProps* unit = database ? database->FindTemplate(ScriptInt(L, 1)) : nullptr;
    if (!unit || !unit->typeName)
        return 0;
    lua_pushstring(L, unit->typeName);
    return 1;
}

const UnitProps* RaceEquivalent(lua_State* L, const char* function) {
    CGameDatabase* database = Database(function);
    if (!database)
        return nullptr;
    const UnitProps* unit = database->FindTemplateByName(NameArgument(L, 1));
    if (!unit) {
        CGameLog::error("script: %s: no unit type %.64s", function, NameArgument(L, 1) ? NameArgument(L, 1) : "");
        return nullptr;
    }
    return database->GetTemplateEquivalent(unit->typeId, ScriptInt(L, 2));
}

int GetTemplateForRace(lua_State* L) {
    const UnitProps* unit = RaceEquivalent(L, "GetTemplateForRace");
    if (!unit)
        return 0;
    lua_pushinteger(L, unit->typeId);
    return 1;
}

int GetTemplateNameForRace(lua_State* L) {
    const UnitProps* unit = RaceEquivalent(L, "GetTemplateNameForRace");
    if (!unit || !unit->typeName)
        return 0;
    lua_pushstring(L, unit->typeName);
    return 1;
}

// PreloadUnit (flag or name...): a truth value sets the flag for the names
// after it (true at first); a name is a unit type, or a race whose
// preloadable types all take the flag.
int PreloadUnit(lua_State* L) {
    CGameDatabase* database = Database("PreloadUnit");
    if (!database)
        return 0;
    bool flag = true;
    for (int index = 1; index <= lua_gettop(L); ++index) {
        if (lua_type(L, index) == LUA_TBOOLEAN) {
            flag = lua_toboolean(L, index) != 0;
            continue;
        }
        const char* name = lua_tostring(L, index);
        if (UnitProps* unit = database->FindTemplateByName(name)) {
            unit->preloadRequested = flag;
            continue;
        }
        int race = -1;
        for (int r = 1; name && r < database->Tech().GetRaceCount(); ++r) {
            const RaceProps* props = database->Tech().GetRace(r);
            if (props && props->name && std::strcmp(props->name, name) == 0) {
                race = r;
                break;
            }
        }
        if (race < 0) {
            CGameLog::log("Cannot preload %.64s... unknown type", name ? name : "");
            continue;
        }
        for (UnitProps* unit : database->GetTemplates()) {
            if (unit->race == race && unit->preloadFlag)
                unit->preloadRequested = flag;
        }
    }
    return 0;
}

// The position of a research record in the match's research list, -1 when
// it is not there.
int ResearchIndex(const CTechTables& tech, const ResearchProps* research) {
    for (int i = 0; i < tech.GetResearchCount(); ++i) {
        if (tech.GetResearch(i) == research)
            return i;
    }
    return -1;
}

// 1 when the player's race researches it and the player has a level of it.
int PlayerHasResearch(lua_State* L) {
    CGameDatabase* database = Database("PlayerHasResearch");
    const GamePlayer* player = database ? Game::s_game->GetPlayerById(ScriptInt(L, 1), true) : nullptr;
    if (!player)
        return 0;
    const CTechTables& tech = database->Tech();
    const ResearchProps* research = tech.FindResearchByName(NameArgument(L, 2));
    bool has = false;
    if (research) {
        const CTableRow<ResearchProps*> ofRace = tech.GetResearchPropsByRace(player->race, database->GetTemplates());
        bool raceHasIt = false;
        for (int i = 0; i < (int)ofRace.size(); ++i)
            raceHasIt = raceHasIt || ofRace[(size_t)i] == research;
        has = raceHasIt && player->GetResearchLevel(ResearchIndex(tech, research)) != 0;
    }
    lua_pushinteger(L, has ? 1 : 0);
    return 1;
}

// BuyResearch (name, player, levels): completes levels of a player research
// up to the requested number, free of charge. Scripts get their own last
// argument back when it was a player research, nothing otherwise.
int BuyResearch(lua_State* L) {
    CGameDatabase* database = Database("BuyResearch");
    if (!database)
        return 0;
    const CTechTables& tech = database->Tech();
    const ResearchProps* named = tech.FindResearchByName(NameArgument(L, 1));
    if (!named) {
        CGameLog::error("script: BuyResearch: no research %.64s", NameArgument(L, 1) ? NameArgument(L, 1) : "");
        return 0;
    }
    if (!named->IsGlobal())
        return 0;
    int index = -1;
    for (int i = 0; i < tech.GetResearchCount() && index < 0; ++i) {
        if (tech.GetResearch(i)->ownIndex == named->ownIndex)
            index = i;
    }
    if (index < 0)
        return 0;
    GamePlayer* player = Game::s_game->GetPlayerById(ScriptInt(L, 2), true);
    if (!player) {
        CGameLog::error("script: BuyResearch: no player %d", ScriptInt(L, 2));
        return 0;
    }
    const int target = std::min({(int)tech.GetResearch(index)->levelCount, (int)named->levelCount, ScriptInt(L, 3)});
    const bool hasState = (size_t)index < player->research.size();
    int level = hasState ? player->GetResearchLevel(index) : 0;
    while (level < target) {
        ++level;
        if (!hasState || !player->IsResearchInProgress(index))
            player->StartResearch(*Game::s_game, index);
        player->CompleteResearch(*Game::s_game, index);
        // A research the player cannot take further ends the loop.
        if (player->GetResearchLevel(index) < level)
            break;
    }
    return 1;
}

// RevealFaction (player, unit types...): the types, and the player's units
// of them, become revealed to the player's team.
int RevealFaction(lua_State* L) {
    CGameDatabase* database = Database("RevealFaction");
    const GamePlayer* player = database ? Game::s_game->GetPlayerById(ScriptInt(L, 1), true) : nullptr;
    if (!player)
        return 0;
    std::vector<int> types;
    if (!CollectUnitTypes(L, 2, "RevealFaction", *database, types) || types.empty())
        return 0;
    Game::s_game->RevealFaction(player->team, types);
    return 0;
}

} // namespace

void RegisterUnitTypeFunctions(CLuaScriptManager& host) {
    const struct {
        const char* name;
        lua_CFunction function;
    } natives[] = {
        {"CountTeamUnits", CountTeamUnits},
        {"CountTeamUnitsAddDead", CountTeamUnitsAddDead},
        {"SetPlayerIncome", SetPlayerIncome},
        {"SpawnPlayerRandomBase", SpawnPlayerRandomBase},
        {"GetUnitTypeId", GetUnitTypeId},
        {"GetUnitTypeName", GetUnitTypeName},
        {"GetTemplateForRace", GetTemplateForRace},
        {"GetTemplateNameForRace", GetTemplateNameForRace},
        {"PreloadUnit", PreloadUnit},
        {"PlayerHasResearch", PlayerHasResearch},
        {"BuyResearch", BuyResearch},
        {"RevealFaction", RevealFaction},
    };
    for (const auto& native : natives)
        host.RegisterCFunction(native.name, native.function);
}
