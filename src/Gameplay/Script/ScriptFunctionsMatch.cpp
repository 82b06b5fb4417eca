// Script natives that read and set the match's players, resources and
// entities, and the local player's outcome and achievement. They change the
// match at once (no command): every peer runs the same script. An id that
// names nothing is logged and answered with nothing.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionIdle.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Seams/IAIExecutor.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptValues.h"
#include "quarn/core/quarnMath.h"

#include <vector>

extern "C" {
#include <lua.h>
}

namespace {

// The race number's mark of a race drawn at random.
const int RANDOM_RACE_FLAG = 0x40;

// Logs under the name of the calling native and returns null; the natives then return no results
// to the script.
Game* ScriptGame(const char* function) {
    if (!Game::s_game)
        CGameLog::error("script: %s: no match", function);
    return Game::s_game;
}

// Without a match ScriptGame has already logged the error, so this returns before reading the id
// and one failure gives one log line. A result that is not null also proves that Game::s_game is
// set, which callers rely on when they dereference it.
GamePlayer* ScriptPlayer(const char* function, lua_State* L, int index) {
    Game* game = ScriptGame(function);
    if (!game)
        return nullptr;
    const int id = ScriptInt(L, index);
    GamePlayer* player = game->GetPlayerById(id, true);
    if (!player)
        CGameLog::error("script: %s: no player %d", function, id);
    return player;
}

// Unlike ScriptPlayer this logs nothing. An empty pointer stands for no match, no entity manager
// or no such entity, and each caller decides what that means to the script.
ManagedPtr<Entity> ScriptEntity(lua_State* L, int index) {
    Game* game = Game::s_game;
    if (!game || !game->m_entityManager)
        return ManagedPtr<Entity>();
    return game->m_entityManager->FindEntity(ScriptInt(L, index));
}

// --- Players.

int AddPlayer(lua_State* L) {
    Game* game = ScriptGame("AddPlayer");
    if (!game)
        return 0;
    const int id = ScriptInt(L, 1);
    const int race = ScriptInt(L, 2);
    const int colour = ScriptInt(L, 3);
    game->AddPlayer(id, race, colour);
    // The player is looked up again and written directly, so the script's race and colour hold
    // whatever AddPlayer made of them. A colour of -1 keeps the one the player has; the race is
    // stored without such a test.
    if (GamePlayer* player = game->GetPlayerById(id, true)) {
        if (colour != -1)
            player->colour = colour;
        player->race = race;
    }
    return 0;
}

int AddPlayers(lua_State* L) {
    Game* game = ScriptGame("AddPlayers");
    if (!game)
        return 0;
    // Each argument is a player id of its own; race and colour are passed as -1, and nothing is
    // written to the player afterwards.
    for (int i = 1; i <= lua_gettop(L); ++i)
        game->AddPlayer(ScriptInt(L, i), -1, -1);
    return 0;
}

// Triples of id, race and colour; a triple counts when its id stands
// before the last argument.
int AddPlayersFull(lua_State* L) {
    Game* game = ScriptGame("AddPlayersFull");
    if (!game)
        return 0;
    const int top = lua_gettop(L);
    // With seven arguments the triples start at 1 and 4, and the lone seventh is dropped because 7
    // is not below 7. With five, the triple at 4 still counts although its colour is not given.
    for (int first = 1; first < top; first += 3) {
        const int id = ScriptInt(L, first);
        const int race = ScriptInt(L, first + 1);
        const int colour = ScriptInt(L, first + 2);
        game->AddPlayer(id, race, colour);
        GamePlayer* player = game->GetPlayerById(id, true);
        if (!player)
            continue;
        // The flag is masked out for the test only. 0x42 leaves 2, so the race is stored with its
        // flag; 0x40 alone leaves 0 and -1 stays negative, so both keep the race the player
        // already has.
        if ((race & ~RANDOM_RACE_FLAG) > 0)
            player->race = race;
        // Colour 0 is a real colour, so only negative values keep the player's own.
        if (colour >= 0)
            player->colour = colour;
    }
    return 0;
}

int SetPlayer(lua_State* L) {
    Game* game = ScriptGame("SetPlayer");
    // In a multiplayer game the call is ignored: every peer runs this script and would otherwise
    // take the same id as its main player. Without a level the match counts as single player.
    if (game && !(CLevel::m_instance && CLevel::m_instance->IsMultiplayerGame()))
        game->SetMainPlayerId(ScriptInt(L, 1), true);
    return 0;
}

int SetAIPlayer(lua_State* L) {
    Game* game = ScriptGame("SetAIPlayer");
    // The same condition as in SetPlayer: ignored in multiplayer, allowed when there is no level.
    if (game && !(CLevel::m_instance && CLevel::m_instance->IsMultiplayerGame()))
        game->SetAIPlayerId(ScriptInt(L, 1));
    return 0;
}

// --- Computer players.

// Player, brain type (0 or less: none), difficulty and building pattern id;
// with two arguments both are -1, with three the pattern id reads as 0.
int SetAI(lua_State* L) {
    Game* game = ScriptGame("SetAI");
    if (!game)
        return 0;
    const int id = ScriptInt(L, 1);
    const int type = ScriptInt(L, 2);
    const bool more = lua_gettop(L) > 2;
    const int difficulty = more ? ScriptInt(L, 3) : -1;
    const int pattern = more ? ScriptInt(L, 4) : -1;
    // The id indexes m_aiExecutors directly, so the range must be tested before the delete below.
    if (id < 0 || id >= Game::AI_SLOTS) {
        CGameLog::error("script: SetAI: player %d cannot be a computer player", id);
        return 0;
    }
    // The slot owns its executor. It is cleared at once because the returns below would otherwise
    // leave a pointer to a deleted object. As a result, a type of 0 or less simply removes the
    // computer player, and a failure further down leaves the slot empty.
    delete game->m_aiExecutors[id];
    game->m_aiExecutors[id] = nullptr;
    if (type <= 0)
        return 0;
    if (!game->GetPlayerById(id, true)) {
        CGameLog::error("script: SetAI: no player %d", id);
        return 0;
    }
    // Without a level there is nothing to create the executor, and the slot stays null, which is
    // logged just like a refusal by the level.
    game->m_aiExecutors[id] = game->m_level ? game->m_level->CreateAIExecutor(id, 0, type, difficulty, pattern) : nullptr;
    if (!game->m_aiExecutors[id])
        CGameLog::error("script: SetAI: the program makes no computer player for player %d", id);
    return 0;
}

// The first and second payout periods of difficulties 0 to 3, in pairs; a
// pair not given keeps its values.
int AI_SetIncomePerLevel(lua_State* L) {
    Game* game = ScriptGame("AI_SetIncomePerLevel");
    if (!game)
        return 0;
    const int given = lua_gettop(L);
    for (int level = 0; level < Game::DIFFICULTY_LEVELS; ++level) {
        // Difficulty n reads arguments 2n+1 and 2n+2, so difficulty 1 takes the third and fourth.
        // Each half is tested by itself: with five arguments difficulty 2 gets a new first value
        // and keeps its second.
        if (2 * level + 1 <= given)
            game->m_aiMineralIncome[level] = ScriptInt(L, 2 * level + 1);
        if (2 * level + 2 <= given)
            game->m_aiEnergyIncome[level] = ScriptInt(L, 2 * level + 2);
    }
    return 0;
}

// Difficulty, pattern id, then the unit type names of the buildings in
// building order; a name no type has is skipped.
int AI_AddBuildingPattern(lua_State* L) {
    Game* game = ScriptGame("AI_AddBuildingPattern");
    if (!game || !game->GetDatabase())
        return 0;
    const int difficulty = ScriptInt(L, 1);
    // The pattern id is the first element and the building types follow it, so a list with two
    // known names has three elements.
    std::vector<int32_t> pattern = {ScriptInt(L, 2)};
    for (int index = 3; index <= lua_gettop(L); ++index) {
        // The type is tested first because lua_tostring would also accept a number and turn it
        // into text in place.
        const char* name = lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : nullptr;
        if (const UnitProps* unit = game->GetDatabase()->FindTemplateByName(name))
            pattern.push_back(unit->typeId);
        else
            CGameLog::log("script: AI_AddBuildingPattern: no unit type %s", name ? name : "(not a text)");
    }
    // The difficulty is tested only after the names are read, so unknown names are logged even
    // when the whole pattern is then refused.
    if (difficulty < 0 || difficulty >= CTechTables::PATTERN_SET_COUNT) {
        CGameLog::error("script: AI_AddBuildingPattern: no pattern list for difficulty %d", difficulty);
        return 0;
    }
    game->GetDatabase()->Tech().AddBuildingPattern(difficulty, pattern);
    return 0;
}

int SetPlayersRelation(lua_State* L) {
    GamePlayer* a = ScriptPlayer("SetPlayersRelation", L, 1);
    GamePlayer* b = ScriptPlayer("SetPlayersRelation", L, 2);
    // Both players are looked up before this test, so two wrong ids are both logged in one call.
    if (!a || !b)
        return 0;
    const RELATION relation = (RELATION)ScriptInt(L, 3);
    // The relation is entered on both sides, which keeps it mutual. Game::s_game is set here,
    // since ScriptPlayer found both players through it.
    a->AddRelation(*Game::s_game, b->id, relation);
    b->AddRelation(*Game::s_game, a->id, relation);
    return 0;
}

int GetMainPlayerId(lua_State* L) {
    Game* game = ScriptGame("GetMainPlayerId");
    if (!game)
        return 0;
    // This is the id that LocalPlayer looks up for the outcome and achievement natives.
    lua_pushinteger(L, game->m_mainPlayerId);
    return 1;
}

int GetMPPlayersNum(lua_State* L) {
    Game* game = ScriptGame("GetMPPlayersNum");
    if (!game)
        return 0;
    // Players who have quit are still within this count; GetPlayersNoInTeam runs over the same
    // number and has to leave them out itself.
    lua_pushinteger(L, game->m_playerCount);
    return 1;
}

int GetPlayerRace(lua_State* L) {
    const GamePlayer* player = ScriptPlayer("GetPlayerRace", L, 1);
    if (!player)
        return 0;
    // The random mark is removed, so a player stored with race 0x42 is reported as race 2.
    lua_pushinteger(L, player->race & ~RANDOM_RACE_FLAG);
    return 1;
}

int GetPlayerTeam(lua_State* L) {
    const GamePlayer* player = ScriptPlayer("GetPlayerTeam", L, 1);
    if (!player)
        return 0;
    lua_pushinteger(L, player->team);
    return 1;
}

int GetTeamsCount(lua_State* L) {
    Game* game = ScriptGame("GetTeamsCount");
    if (!game)
        return 0;
    lua_pushinteger(L, game->m_teamCounter);
    return 1;
}

int GetPlayersNoInTeam(lua_State* L) {
    Game* game = ScriptGame("GetPlayersNoInTeam");
    if (!game)
        return 0;
    const int team = ScriptInt(L, 1);
    int count = 0;
    for (int i = 0; i < game->m_playerCount; ++i) {
        const GamePlayer* player = game->GetPlayerByIndex(i);
        // The condition adds 1 or 0: a player counts when the team matches and the player has not
        // quit.
        count += player->team == team && !player->quit;
    }
    lua_pushinteger(L, count);
    return 1;
}

int PlayerHasNoUnitsOrBuildings(lua_State* L) {
    const GamePlayer* player = ScriptPlayer("PlayerHasNoUnitsOrBuildings", L, 1);
    if (!player)
        return 0;
    lua_pushboolean(L, player->units.size() + player->buildings.size() == 0);
    return 1;
}

// --- Resources.

int PushPlayerValue(lua_State* L, const char* function, int GamePlayer::*field) {
    // The member pointer chooses which int of the player is read, so a further plain value needs
    // only one more line like those below.
    const GamePlayer* player = ScriptPlayer(function, L, 1);
    if (!player)
        return 0;
    lua_pushinteger(L, player->*field);
    return 1;
}

int GetMinerals(lua_State* L) { return PushPlayerValue(L, "GetMinerals", &GamePlayer::minerals); }
int GetEnergy(lua_State* L) { return PushPlayerValue(L, "GetEnergy", &GamePlayer::energy); }
// Reports the supply in use, not the cap that SetResources and AddResources change.
int GetPSI(lua_State* L) { return PushPlayerValue(L, "GetPSI", &GamePlayer::supplyUsed); }

int GetAllTimeMineralsMined(lua_State* L) {
    const GamePlayer* player = ScriptPlayer("GetAllTimeMineralsMined", L, 1);
    if (!player)
        return 0;
    // A member pointer cannot name one element of an array, so this native reads its statistic
    // without PushPlayerValue.
    lua_pushinteger(L, player->stats[GamePlayer::STAT_MINERALS_GATHERED]);
    return 1;
}

// A negative value keeps the player's own.
int SetResources(lua_State* L) {
    // A player id of -1 is skipped quietly; without this test ScriptPlayer would look it up and
    // could log an error.
    if (ScriptInt(L, 1) == -1)
        return 0;
    GamePlayer* player = ScriptPlayer("SetResources", L, 1);
    if (!player)
        return 0;
    const int minerals = ScriptInt(L, 2);
    const int energy = ScriptInt(L, 3);
    const int supplyCap = ScriptInt(L, 4);
    // Zero is a real value and empties a resource. For example, 500, -1, -1 sets the minerals to
    // 500 and keeps energy and supply cap. The supply in use is handed back unchanged, as scripts
    // cannot set it here.
    player->SetResourcesValue(minerals < 0 ? player->minerals : minerals, energy < 0 ? player->energy : energy,
                              player->supplyUsed, supplyCap < 0 ? player->supplyCap : supplyCap);
    return 0;
}

int AddResources(lua_State* L) {
    if (ScriptInt(L, 1) == -1)
        return 0;
    GamePlayer* player = ScriptPlayer("AddResources", L, 1);
    if (!player)
        return 0;
    using quarn::core::addSaturated32;
    // Here a negative amount is added like any other and so lowers the value, unlike in
    // SetResources. The helper takes the place of a plain +, whose overflow on signed numbers is
    // undefined in C++.
    player->SetResourcesValue(addSaturated32(player->minerals, ScriptInt(L, 2)),
                              addSaturated32(player->energy, ScriptInt(L, 3)), player->supplyUsed,
                              addSaturated32(player->supplyCap, ScriptInt(L, 4)));
    return 0;
}

// --- Entities.

int IsEntityAlive(lua_State* L) {
    // Alive means only that the entity manager finds the id; health is not looked at. Without a
    // match the answer is false.
    lua_pushboolean(L, ScriptEntity(L, 1) ? 1 : 0);
    return 1;
}

int GetEntityType(lua_State* L) {
    const ManagedPtr<Entity> entity = ScriptEntity(L, 1);
    // 0 stands both for no entity and for an entity without properties.
    lua_pushinteger(L, entity && entity->m_props ? entity->m_props->typeId : 0);
    return 1;
}

int GetEntityTypeName(lua_State* L) {
    const ManagedPtr<Entity> entity = ScriptEntity(L, 1);
    // An unknown entity gives no result, while a known one without a type name gives an explicit
    // nil.
    if (!entity)
        return 0;
    const char* name = entity->m_props ? entity->m_props->typeName : nullptr;
    if (name)
        lua_pushstring(L, name);
    else
        lua_pushnil(L);
    return 1;
}

// Scripts read two results: their own last argument, then the owner (only
// the owner when they passed nothing).
int GetEntityPlayerAndFaction(lua_State* L) {
    const ManagedPtr<Entity> entity = ScriptEntity(L, 1);
    lua_pushinteger(L, entity ? entity->m_playerId : -1);
    // The count includes the owner just pushed. Called with one argument, the stack holds that
    // argument and the owner, so both are returned; called with none, it holds only the owner. The
    // entity must be read before the push, or an empty call would take the pushed value for its
    // id.
    return lua_gettop(L) >= 2 ? 2 : 1;
}

int GetHP(lua_State* L) {
    const ManagedPtr<Entity> entity = ScriptEntity(L, 1);
    if (!entity) {
        // -1 marks a missing entity, so scripts can tell it from one whose health is 0.
        lua_pushinteger(L, -1);
        return 1;
    }
    const int health = (int)entity->m_health;
    // A second argument of 1 asks for the health lost: with a maximum of 100 and a health of 60
    // the answer is 40. Both numbers are cut to whole ones before the subtraction.
    lua_pushinteger(L, ScriptInt(L, 2) == 1 ? (int)entity->m_maxHealth - health : health);
    return 1;
}

int ResetActions(lua_State* L) {
    for (int i = 1; i <= lua_gettop(L); ++i) {
        // Every argument is an entity id; those that name nothing are passed over and the rest are
        // still reset.
        if (ManagedPtr<Entity> entity = ScriptEntity(L, i))
            entity->ResetActions();
    }
    return 0;
}

// Only 1 sets the flag: while it is set searches pass the entity over and
// it refuses to move.
int SetIgnore(lua_State* L) {
    // The flag comes first and the entity second, the reverse of the other entity natives. Any
    // flag other than 1, such as 2, clears it.
    if (ManagedPtr<Entity> entity = ScriptEntity(L, 2))
        entity->m_ignored = ScriptInt(L, 1) == 1 ? 1 : 0;
    return 0;
}

int ClearEntityActions(lua_State* L) {
    ManagedPtr<Entity> entity = ScriptEntity(L, 1);
    if (!entity) {
        CGameLog::error("script: ClearEntityActions: no entity %d", ScriptInt(L, 1));
        return 0;
    }
    // Goes further than ResetActions: after the reset the entity is given a fresh idle action.
    entity->ResetActions();
    ActionIdle* idle = new ActionIdle();
    // The action is attached to the entity before it is started, and it is not deleted here, so
    // the entity has to hold it from this push on.
    entity->PushAction(idle);
    idle->Start(0);
    return 0;
}

int IsUnitBuilding(lua_State* L) {
    const ManagedPtr<Entity> entity = ScriptEntity(L, 1);
    // The answer is the number 1 or 0, not a boolean. Lua takes 0 as true, so a script must
    // compare the result with 1.
    lua_pushinteger(L, entity && entity->FindActionByType(ACTION_BUILD) ? 1 : 0);
    return 1;
}

// --- The local player's outcome and achievement.

GamePlayer* LocalPlayer(const char* function) {
    Game* game = ScriptGame(function);
    GamePlayer* player = game ? game->GetPlayerById(game->m_mainPlayerId, true) : nullptr;
    // Logged only when a match exists, since ScriptGame has already reported a missing one.
    if (game && !player)
        CGameLog::error("script: %s: no local player", function);
    return player;
}

int SetVictorious(lua_State*) {
    // Sets the player's outcome at the current match time and nothing more; unlike MissionSuccess
    // it requests no end of the mission.
    if (GamePlayer* player = LocalPlayer("SetVictorious"))
        player->SetVictorious(Game::s_game->m_time);
    return 0;
}

int SetDefeated(lua_State*) {
    // As with SetVictorious, the mission goes on until something else ends it.
    if (GamePlayer* player = LocalPlayer("SetDefeated"))
        player->SetDefeated(Game::s_game->m_time);
    return 0;
}

// The mission ends with the level's next update: its request 6 or 7. The
// end screen shows the named text when the string tables know it.
void HandOnEndText(lua_State* L, bool success) {
    // Null when the script gave no argument or one that is neither text nor number. The end text
    // is then left untouched.
    const char* name = lua_gettop(L) >= 1 ? lua_tostring(L, 1) : nullptr;
    if (!name || !CLevel::m_instance)
        return;
    const int id = CLevel::m_instance->Services().GetStringIdFromName(name);
    // -1 means the string tables do not know the name, and no text is set.
    if (id != -1)
        CLevel::m_instance->Services().SetMissionEndText(success, CLevel::m_instance->Services().GetString(id));
}

int MissionSuccess(lua_State* L) {
    GamePlayer* player = LocalPlayer("MissionSuccess");
    // Player and level are both tested before anything changes, so a call cannot mark the player
    // victorious and then fail to end the mission.
    if (!player || !CLevel::m_instance)
        return 0;
    player->SetVictorious(Game::s_game->m_time);
    HandOnEndText(L, true);
    CLevel& level = *CLevel::m_instance;
    // A negative level id is not recorded as completed, though the mission still ends in victory.
    if (level.GetLevelId() >= 0)
        level.Services().MarkLevelCompleted(level.GetLevelId(), false);
    // The level acts on this with its next update, by which time the outcome, the end text and the
    // completion are in place.
    level.SetPendingRequest(CLevel::E_REQUEST_VICTORY);
    return 0;
}

int MissionFail(lua_State* L) {
    GamePlayer* player = LocalPlayer("MissionFail");
    if (!player || !CLevel::m_instance)
        return 0;
    // Mirrors MissionSuccess with the defeat text and request, but marks no level as completed.
    HandOnEndText(L, false);
    player->SetDefeated(Game::s_game->m_time);
    CLevel::m_instance->SetPendingRequest(CLevel::E_REQUEST_DEFEAT);
    return 0;
}

int SetPossibleAchievement(lua_State* L) {
    if (GamePlayer* player = LocalPlayer("SetPossibleAchievement"))
        player->SetPossibleAchievement(ScriptInt(L, 1));
    return 0;
}

int IncreaseAchievementCounter(lua_State*) {
    if (GamePlayer* player = LocalPlayer("IncreaseAchievementCounter"))
        player->IncreaseAchievementCounter();
    return 0;
}

int PossibleAchievementFailed(lua_State*) {
    // Only the counter goes back to 0; whatever SetPossibleAchievement stored is not touched here.
    if (GamePlayer* player = LocalPlayer("PossibleAchievementFailed"))
        player->achievementCounter = 0;
    return 0;
}

} // namespace

void RegisterMatchFunctions(CLuaScriptManager& host) {
    // The text is the name scripts call and the function is what runs. A native of this file that
    // has no entry here is out of reach of scripts.
    const struct {
        const char* name;
        lua_CFunction function;
    } natives[] = {
        {"AddPlayer", AddPlayer},
        {"AddPlayers", AddPlayers},
        {"AddPlayersFull", AddPlayersFull},
        {"SetPlayer", SetPlayer},
        {"SetAIPlayer", SetAIPlayer},
        {"SetAI", SetAI},
        {"AI_SetIncomePerLevel", AI_SetIncomePerLevel},
        {"AI_AddBuildingPattern", AI_AddBuildingPattern},
        {"SetPlayersRelation", SetPlayersRelation},
        {"GetMainPlayerId", GetMainPlayerId},
        {"GetMPPlayersNum", GetMPPlayersNum},
        {"GetPlayerRace", GetPlayerRace},
        {"GetPlayerTeam", GetPlayerTeam},
        {"GetTeamsCount", GetTeamsCount},
        {"GetPlayersNoInTeam", GetPlayersNoInTeam},
        {"PlayerHasNoUnitsOrBuildings", PlayerHasNoUnitsOrBuildings},
        {"GetMinerals", GetMinerals},
        {"GetEnergy", GetEnergy},
        {"GetPSI", GetPSI},
        {"GetAllTimeMineralsMined", GetAllTimeMineralsMined},
        {"SetResources", SetResources},
        {"AddResources", AddResources},
        {"IsEntityAlive", IsEntityAlive},
        {"GetEntityType", GetEntityType},
        {"GetEntityTypeName", GetEntityTypeName},
        {"GetEntityPlayerAndFaction", GetEntityPlayerAndFaction},
        {"GetHP", GetHP},
        {"ResetActions", ResetActions},
        {"SetIgnore", SetIgnore},
        {"ClearEntityActions", ClearEntityActions},
        {"IsUnitBuilding", IsUnitBuilding},
        {"MissionSuccess", MissionSuccess},
        {"MissionFail", MissionFail},
        {"SetVictorious", SetVictorious},
        {"SetDefeated", SetDefeated},
        {"SetPossibleAchievement", SetPossibleAchievement},
        {"IncreaseAchievementCounter", IncreaseAchievementCounter},
        {"PossibleAchievementFailed", PossibleAchievementFailed},
    };
    for (const auto& native : natives)
        host.RegisterCFunction(native.name, native.function);
}
