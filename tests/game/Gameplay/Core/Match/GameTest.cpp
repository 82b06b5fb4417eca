/*
 * Checks the life of a match object from Init through loading, players and pending commands to
 * Clean and deletion. Tests on the fixture start from an initialised match without players, while
 * the others reset the simulation statics, create the match and call Init themselves, because they
 * vary the host or the memory beforehand. The recording host logs what the match creates and
 * releases, and the tests compare positions and counts in that log. The last group plays the same
 * short match several times through PlayMatch and compares state hashes, which agree only if
 * nothing leaks from one run into the next.
 */
#include "support/GlobalStringTableWriter.h"
#include "support/sim/MatchFixture.h"
#include "support/sim/RecordingAIExecutor.h"
#include "support/sim/RecordingMatchHost.h"
#include "support/sim/ScriptedAction.h"
#include "support/sim/SimStatics.h"
#include "Gameplay/Core/Sync/MatchState.h"
#include "../Terrain/AsciiGrid.h"

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/GlobalStringTable.h"

#include "support/CGameLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

namespace {

class GameTest : public MatchFixture {};

// Player 0 gets serial 1. Player 1 is the local one and gets serial 0, yet the serial counter
// still moves on, so player 2 gets 3. The colours go 1, then 5 from the loading parameters, then 6
// from the restarted counter.
TEST_F(GameTest, DefaultColoursTeamsAndSerials) {
    host.loading.localRaceMinusOne = 2;
    // The local id is named before that player exists and takes effect when AddPlayer reaches id
    // 1.
    game->SetMainPlayerId(1, true);
    // The value -1 for race and colour asks for the defaults instead of explicit ones.
    for (int id = 0; id < 3; ++id)
        game->AddPlayer(id, -1, -1);

    struct Expected {
        int colour, team, serial, race;
    };
    // The local player takes the loading colour and restarts the counter there.
    const Expected expected[] = {{1, 1, 1, 0}, {5, 2, 0, 3}, {6, 3, 3, 0}};
    ASSERT_EQ(3, game->m_playerCount);
    for (int id = 0; id < 3; ++id) {
        const GamePlayer* p = game->GetPlayerById(id, false);
        EXPECT_EQ(id, p->id);
        EXPECT_EQ(expected[id].colour, p->colour) << "player " << id;
        EXPECT_EQ(expected[id].team, p->team) << "player " << id;
        EXPECT_EQ(expected[id].serial, p->serial) << "player " << id;
        EXPECT_EQ(expected[id].race, p->race) << "player " << id;
        EXPECT_EQ(p, game->GetPlayerByIndex(id));
    }
    EXPECT_EQ(3, game->m_teamCounter);
    // Becoming the local player made its list the selection, everywhere.
    EXPECT_EQ(game->GetMainPlayer()->group, host.selection->GetCurrentSelection());
    EXPECT_EQ(game->GetMainPlayer()->group, host.commander->m_selection0);
    EXPECT_EQ(1, host.Log().Count("cursor reload"));
}

TEST_F(GameTest, ComputerPlayerTakesItsLoadingColourAndRace) {
    // The loading race is kept minus one, so 1 has to come out as race 2.
    host.loading.aiRaceMinusOne = 1;
    game->SetAIPlayerId(4);
    game->AddPlayer(4, -1, -1);
    EXPECT_EQ(6, game->GetPlayerById(4, true)->colour);
    EXPECT_EQ(2, game->GetPlayerById(4, true)->race);

    // Setting it afterwards overrides explicit values, except in playback.
    game->AddPlayer(5, 3, 3);
    game->SetAIPlayerId(5);
    EXPECT_EQ(6, game->GetPlayerById(5, true)->colour);
    EXPECT_EQ(2, game->GetPlayerById(5, true)->race);
}

// The second add with id 3 must change nothing: race 2 and colour 7 stay. The serial counter at 2
// shows that it moved for the first add alone.
TEST_F(GameTest, ExplicitValuesAndDuplicateIds) {
    game->AddPlayer(3, 2, 7);
    game->AddPlayer(3, 1, 1);
    ASSERT_EQ(1, game->m_playerCount);
    ASSERT_EQ(1u, game->m_players.size());
    const GamePlayer* p = game->GetPlayerById(3, true);
    EXPECT_EQ(2, p->race);
    EXPECT_EQ(7, p->colour);
    EXPECT_EQ(1, p->team);
    EXPECT_EQ(2, game->m_nextSerial);
}

TEST_F(GameTest, CheckedLookUpRefusesWhatNamesNoPlayer) {
    game->AddPlayer(0, 0, 0);
    game->AddPlayer(2, 0, 0);
    // Id 1 is a gap between the two players, 3 lies just past the slot table, and the others are
    // negative or far beyond it. The unchecked form is used below just for ids known to exist.
    for (int id : {-1, 1, 3, 127, 100000})
        EXPECT_EQ(nullptr, game->GetPlayerById(id, true)) << "id " << id;
    EXPECT_EQ(0, game->GetPlayerById(0, false)->id);
    EXPECT_EQ(2, game->GetPlayerById(2, false)->id);
    // The table reaches up to the highest id, so id 2 makes three slots, and -1 marks the one that
    // has no player.
    EXPECT_EQ(3u, game->m_playerSlots.size());
    EXPECT_EQ(-1, game->m_playerSlots[1]);
}

// The ids lie just outside the range on either side. They must be refused before the slot table
// grows, which is why it is still empty afterwards.
TEST_F(GameTest, PlayerIdsOutsideTheSlotTableAreRefused) {
    CGameLogCapture logger;
    game->AddPlayer(-1, 0, 0);
    game->AddPlayer(128, 0, 0);
    EXPECT_EQ(0, game->m_playerCount);
    EXPECT_TRUE(game->m_playerSlots.empty());
    EXPECT_TRUE(logger.contains("Player id 128 out of range", quarn::ELL_ERROR));
}

// With false the match sends a copy and keeps the pending command for another use. With true it
// sends one more, drops the pending command and resets the cursor. Two calls with false and one
// with true therefore make three inputs.
TEST_F(GameTest, PendingCommandIsSentAsCopies) {
    Command* command = game->NewPendingCommand(1, 0);
    ASSERT_NE(nullptr, command);
    EXPECT_STREQ("Attack", command->GetName());

    EXPECT_TRUE(game->ExecutePendingCommand(false));
    EXPECT_TRUE(game->ExecutePendingCommand(false));
    EXPECT_EQ(command, game->m_pendingCommand);
    EXPECT_STREQ("Attack", game->m_lastCommandName);

    // Earlier steps may have reset the cursor already, so the test looks at the difference and not
    // at the total.
    const int resets = host.Log().Count("cursor reset");
    EXPECT_TRUE(game->ExecutePendingCommand(true));
    EXPECT_EQ(nullptr, game->m_pendingCommand);
    EXPECT_EQ(resets + 1, host.Log().Count("cursor reset"));
    // Nothing is pending any more, so the call reports false and must not add a fourth input.
    EXPECT_FALSE(game->ExecutePendingCommand(true));
    EXPECT_EQ((std::vector<std::string>{"Attack", "Attack", "Attack"}), host.commander->m_inputs);
    EXPECT_EQ(3, host.Log().Count("input Attack local"));
}

TEST_F(GameTest, NegativeOrUnknownTemplateGivesNoPendingCommand) {
    // A pending command has to exist first; otherwise the null checked below would not show that a
    // negative template clears it.
    ASSERT_NE(nullptr, game->NewPendingCommand(0, 0));
    EXPECT_EQ(nullptr, game->NewPendingCommand(-1, 0));
    EXPECT_EQ(nullptr, game->m_pendingCommand);
    EXPECT_EQ(nullptr, game->NewPendingCommand(99, 0));
    EXPECT_FALSE(game->ExecutePendingCommand(false));
}

// The ids are collected by following m_next from the head of the free list. A broken link shows as
// a wrong count, and a swapped one as a wrong id.
TEST_F(GameTest, ProjectilePoolHoldsIds1To101InOrder) {
    std::vector<int> ids;
    for (const Projectile* p = game->GetFreeProjectiles(); p; p = p->m_next)
        ids.push_back(p->GetId());
    ASSERT_EQ(101u, ids.size());
    for (int i = 0; i < 101; ++i)
        EXPECT_EQ(i + 1, ids[(size_t)i]);
    EXPECT_EQ(nullptr, game->GetActiveProjectiles());
}

TEST_F(GameTest, InitSetsTheMatchUp) {
    EXPECT_EQ(4242u, game->m_seed.GetSeed());
    EXPECT_TRUE(game->m_fogOfWar);
    EXPECT_TRUE(game->m_interfaceEnabled);
    EXPECT_TRUE(game->m_turnReady);
    // For both the local and the computer player, -1 means that none has been chosen yet.
    EXPECT_EQ(-1, game->m_mainPlayerId);
    EXPECT_EQ(-1, game->m_aiPlayerId);
    // Numbering starts at 1 because serial 0 goes to the local player.
    EXPECT_EQ(1, game->m_nextSerial);
    EXPECT_EQ(1, game->m_pulseStep);
    EXPECT_EQ(1, game->m_gameSerial);
    const SimEventLog& log = host.Log();
    EXPECT_LT(log.IndexOf("create commander"), log.IndexOf("create cursor"));
    EXPECT_LT(log.IndexOf("create cursor"), log.IndexOf("create command buttons"));
    EXPECT_LT(log.IndexOf("create command buttons"), log.IndexOf("create selection"));
    EXPECT_LT(log.IndexOf("create selection"), log.IndexOf("create replay"));
}

TEST(GameInit, MenuLevelHasNoCommandPanelAndNoCursorReload) {
    ASSERT_TRUE(ResetSimulationStatics());
    RecordingMatchHost host;
    // Set before Init, because Init decides there whether to create the command buttons.
    host.menuLevel = true;
    Game* game = Game::CreateGame(&host);
    ASSERT_EQ(game, game->Init());
    EXPECT_EQ(nullptr, game->m_commandButtons);
    game->AddPlayer(0, 0, 0);
    game->SetMainPlayerId(0, true);
    EXPECT_EQ(0, host.Log().Count("cursor reload"));
    delete game;
    Game::s_game = nullptr;
}

// The first pass withholds the commander, the second the cursor. Init then returns null instead of
// the match, and deleting the match must cope with members that were never created.
TEST(GameInit, FailsWithoutCommanderOrCursorAndCleansTheHalfBuiltMatch) {
    for (int failing = 0; failing < 2; ++failing) {
        ASSERT_TRUE(ResetSimulationStatics());
        RecordingMatchHost host;
        host.failCommander = failing == 0;
        host.failCursor = failing == 1;
        Game* game = Game::CreateGame(&host);
        EXPECT_EQ(nullptr, game->Init()) << "failing " << failing;
        delete game;
        Game::s_game = nullptr;
        // A manager still registered here would outlive its match and be found by the next one.
        EXPECT_EQ(nullptr, Manager<Entity>::This);
    }
}

TEST(GameMode, FromReplayLevelAndMultiplayer) {
    struct Case {
        bool playingBack;
        int replayMode;
        bool multiplayer, campaign, skirmish;
        int expected;
    };
    // Reading down the rows: a skirmish map gives 1, a campaign level 2 even if it is also a
    // skirmish map, and multiplayer 3 ahead of both.
    const Case cases[] = {
        {false, 0, false, false, false, 0},
        {false, 0, false, false, true, 1},
        {false, 0, false, true, false, 2},
        {false, 0, false, true, true, 2},
        {false, 0, true, true, true, 3},
        // The recorded mode wins during playback, even in a campaign level.
        {true, 1, false, true, false, 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ResetSimulationStatics());
        RecordingMatchHost host;
        host.replayPlayingBack = c.playingBack;
        host.replayMode = c.replayMode;
        host.multiplayer = c.multiplayer;
        host.campaignLevel = c.campaign;
        host.skirmishMap = c.skirmish;
        Game* game = Game::CreateGame(&host);
        ASSERT_EQ(game, game->Init());
        EXPECT_EQ(c.expected, game->GetGameMode()) << "case " << (&c - cases);
        game->Clean();
        EXPECT_EQ(0, game->GetGameMode()) << "a cleaned match has no level";
        delete game;
        Game::s_game = nullptr;
    }
}

TEST_F(GameTest, LoadReadsTheGlobalStringTable) {
    kvtest::GlobalStringTableWriter writer;
    writer.add(7, "Tokamak");
    host.stringTable = writer.build();
    EXPECT_EQ(0, game->Load());
    EXPECT_STREQ("Tokamak", game->m_stringTable->GetString(7));
    // Loaded once: a second load leaves the table alone.
    host.stringTable.clear();
    // The host has no bytes left, and a real read would return -1, as the next test shows. The 0
    // therefore proves that no read took place.
    EXPECT_EQ(0, game->Load());
}

TEST_F(GameTest, LoadFailsWithoutStringTable) {
    CGameLogCapture logger;
    // The host offers no table at first, then one too short to be read. The second call also shows
    // that a failed load is tried again and not remembered as done.
    EXPECT_EQ(-1, game->Load());
    host.stringTable = {'C', 'S', 'X', 0, 16, 0, 0, 0};
    EXPECT_EQ(-1, game->Load());
    EXPECT_TRUE(logger.contains("Global string table could not be read", quarn::ELL_ERROR));
}

// The slot values after the state are the id, the race minus one, the colour and the team. Seat 0
// with 1 and 3 therefore becomes race 2 and colour 3. Seat 2 has left but still gets a player,
// marked as quit, so four are counted.
TEST_F(GameTest, MultiplayerLoadSeatsPlayersAndAlliesTeammates) {
    kvtest::GlobalStringTableWriter writer;
    writer.add(1, "x");
    host.stringTable = writer.build();
    host.multiplayer = true;
    host.localMultiplayerId = 1;
    host.slots[0] = SMultiplayerSlot{SMultiplayerSlot::E_STATE_IN_USE, 0, 1, 3, 1};
    host.slots[1] = SMultiplayerSlot{SMultiplayerSlot::E_STATE_IN_USE, 1, 0, 4, 2};
    host.slots[2] = SMultiplayerSlot{SMultiplayerSlot::E_STATE_LEFT, 2, 2, 5, 1};
    host.slots[3] = SMultiplayerSlot{SMultiplayerSlot::E_STATE_IN_USE, 3, 0, 6, 2};
    ASSERT_EQ(0, game->Load());

    ASSERT_EQ(4, game->m_playerCount);
    EXPECT_EQ(2, game->GetPlayerById(0, true)->race);
    EXPECT_EQ(3, game->GetPlayerById(0, true)->colour);
    EXPECT_EQ(1, game->GetPlayerById(2, true)->quit);
    EXPECT_EQ(1, game->m_mainPlayerId);
    EXPECT_EQ(0, game->GetPlayerById(1, true)->serial);
    // Seats 1 and 3 share a team; a player who left is allied with no one.
    EXPECT_TRUE(game->GetPlayerById(1, true)->IsPlayerAllied(3));
    EXPECT_TRUE(game->GetPlayerById(3, true)->IsPlayerAllied(1));
    // Seats 0 and 2 both carry team 1, so without the departure they would have been allies.
    EXPECT_TRUE(game->GetPlayerById(0, true)->IsPlayerEnemy(2));
    EXPECT_EQ(game->GetPlayerById(1, true)->team, game->GetPlayerById(3, true)->team);
    // Four players with seats 1 and 3 merged leave three teams.
    EXPECT_EQ(3, game->m_teamCounter);
    // Allied with the local player: shares its vision slot.
    EXPECT_EQ(0, game->GetPlayerById(3, true)->serial);
}

// Gives the match something of each sort to release, then compares neighbouring entries of the
// expected order by their position in the log.
TEST_F(GameTest, CleanReleasesInOrder) {
    SimEventLog& log = host.Log();
    game->m_aiExecutors[2] = new RecordingAIExecutor(log, 2);
    game->AddPlayer(0, 0, 0);
    int deletedOrders = 0;
    SEntitySpawn spawn;
    // The kinds form a bit mask, one bit per entity kind.
    spawn.kinds = 1u << EEK_UNIT;
    spawn.ownerId = 0;
    ManagedPtr<Entity> unit = game->m_entityManager->CreateEntity(0, spawn);
    unit->PushAction(new ScriptedAction(1, 0, &deletedOrders));
    // The test gives up its own reference, so that it does not keep the unit and its action alive
    // past Clean.
    unit.DecRef();
    game->NewPendingCommand(0, 0);
    // The terrain goes right after the commander: nothing later may reach it.
    struct LoggingTerrain : Terrain {
        LoggingTerrain(const terraintest::AsciiGrid& g, SimEventLog& events)
            : Terrain(short(g.width), short(g.height), g.flags.data(), g.heights.data(), g.bounds), log(events) {}
        ~LoggingTerrain() override { log.Add("delete terrain"); }
        SimEventLog& log;
    };
    const terraintest::AsciiGrid grid(std::vector<std::string>(4, std::string(4, '.')));
    game->m_terrain = new LoggingTerrain(grid, log);
    // The log is emptied after the setup, so that the positions compared below come from Clean
    // alone.
    log.Clear();

    game->Clean();
    EXPECT_EQ(nullptr, game->m_terrain);
    const char* const order[] = {"delete replay", "delete commander", "delete terrain", "delete cursor", "delete command buttons",
                                 "delete ai 2", "clear command map", "delete selection",
                                 "unload rts_interface.bsprite", "unload rts_dialog.bsprite"};
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i)
        EXPECT_LT(log.IndexOf(order[i - 1]), log.IndexOf(order[i])) << order[i];
    // The action counts its own deletion: 0 would mean a leak, 2 a double delete.
    EXPECT_EQ(1, deletedOrders);
    EXPECT_TRUE(game->m_players.empty());
    EXPECT_TRUE(game->m_playerSlots.empty());
    EXPECT_EQ(nullptr, game->m_entityManager);
    EXPECT_EQ(nullptr, Manager<Entity>::This);
    EXPECT_EQ(nullptr, game->GetFreeProjectiles());
    EXPECT_EQ(nullptr, game->m_pendingCommand);
    EXPECT_FALSE(game->m_interfaceEnabled);

    // The destructor cleans again without touching what is gone.
    log.Clear();
    delete game;
    // Nulled so that the fixture is not left holding the deleted match.
    game = nullptr;
    EXPECT_EQ(0, log.Count("delete commander"));
}

// A small match: three players with an alliance, entities of every kind
// and a few draws.
void PlayMatch(Game& game) {
    game.SetMainPlayerId(1, true);
    for (int id = 0; id < 3; ++id)
        game.AddPlayer(id, -1, -1);
    game.GetPlayerById(0, true)->AddRelation(game, 2, RELATION_ALLIANCE);
    const E_ENTITY_KIND kinds[] = {EEK_UNIT, EEK_BUILDING, EEK_RESOURCE, EEK_OBJECTIVE, EEK_UNIT};
    EntityManager& manager = *game.m_entityManager;
    for (int i = 0; i < 5; ++i) {
        SEntitySpawn spawn;
        spawn.kinds = 1u << kinds[i];
        spawn.ownerId = i % 3;
        spawn.position = quarn::core::vector3df(100.f * i, 50.f, 0.f);
        // Id 0 asks the manager for an automatic id, and the calls below reach two of those
        // entities as 16000 and 16001. The third entity has the fixed id 1234, so a test can find
        // it without relying on the counter.
        manager.CreateEntity(i == 2 ? 1234 : 0, spawn);
    }
    // One entity goes to the dead list and stays there through Update, because
    // StateHashSeesOneChangedField looks it up there afterwards.
    manager.MoveToDeadList(manager.FindEntity(16001));
    manager.RemoveEntity(16000);
    manager.Update(66);
    // The draws move the seed on from its starting value, so a run that draws more or less often
    // ends with another hash.
    for (int i = 0; i < 3; ++i)
        game.m_seed.Below(100);
}

TEST(GameRebuild, BuiltCleanedAndBuiltAgainGivesTheSameState) {
    ASSERT_TRUE(ResetSimulationStatics());
    // The clock is fixed, so that state taken from it cannot differ between the runs.
    quarn::os::Timer::TickCount = 777;
    RecordingMatchHost host;
    Game* game = Game::CreateGame(&host);
    ASSERT_EQ(game, game->Init());
    PlayMatch(*game);
    const uint64_t first = HashMatch(*game);

    // The statics are not reset between the runs. Clean and Init have to bring back the id counter
    // themselves, or the entities would get other ids and the hash would change.
    game->Clean();
    ASSERT_EQ(game, game->Init());
    PlayMatch(*game);
    EXPECT_EQ(first, HashMatch(*game));
    delete game;

    // A fresh match object agrees too.
    Game* fresh = Game::CreateGame(&host);
    ASSERT_EQ(fresh, fresh->Init());
    PlayMatch(*fresh);
    EXPECT_EQ(first, HashMatch(*fresh));
    delete fresh;
    Game::s_game = nullptr;
}

// The hash must see each kind of state it covers, or equal hashes prove nothing.
TEST(GameRebuild, StateHashSeesOneChangedField) {
    ASSERT_TRUE(ResetSimulationStatics());
    RecordingMatchHost host;
    Game* game = Game::CreateGame(&host);
    ASSERT_EQ(game, game->Init());
    PlayMatch(*game);
    const uint64_t base = HashMatch(*game);
    // The change takes a signed step, so the same function applies it with 1 and takes it back
    // with -1.
    struct Perturbation {
        const char* name;
        void (*change)(Game&, int);
    };
    const Perturbation perturbations[] = {
        {"seed", [](Game& g, int d) { g.m_seed.SetSeed(g.m_seed.GetSeed() + d); }},
        {"minerals", [](Game& g, int d) { g.GetPlayerByIndex(1)->minerals += d; }},
        {"team", [](Game& g, int d) { g.GetPlayerByIndex(2)->team += d; }},
        {"entity position", [](Game& g, int d) { g.m_entityManager->FindEntity(1234)->m_position.X += (float)d; }},
        {"dead entity health", [](Game& g, int d) { g.m_entityManager->FindDeadEntity(16001)->m_health += (float)d; }},
        {"id counter", [](Game& g, int d) { (void)g; Entity::s_uniqueId += d; }},
    };
    for (const Perturbation& p : perturbations) {
        p.change(*game, 1);
        EXPECT_NE(base, HashMatch(*game)) << p.name;
        p.change(*game, -1);
        // The hash must return to the base value. This also makes sure that the next row starts
        // from the unchanged state.
        EXPECT_EQ(base, HashMatch(*game)) << p.name;
    }
    delete game;
    Game::s_game = nullptr;
}

// The terrain is synced state too: its blocked tiles, occupancy and height
// edits, the fog of war, and the direction bytes the path finder carries from
// one search into the next. Each change is made on a fresh match with the
// same terrain, so that it is the only difference.
TEST(GameRebuild, StateHashSeesTheTerrain) {
    struct Change {
        const char* name;
        void (*apply)(Game&);
    };
    // The row without a change must stay first, because its hash is the base for the others. In
    // the occupancy row, 3 + 3 * 8 is index 27, which is column 3 of row 3 in a grid 8 tiles wide.
    const Change changes[] = {
        {"none", [](Game&) {}},
        {"blocked tile", [](Game& g) { g.m_terrain->BurnTerrainUnderUnit(quarn::core::vector3df(-300.f, -300.f, 0.f), 0, true); }},
        {"occupancy", [](Game& g) { g.m_terrain->SetEntityInTile(3 + 3 * 8); }},
        {"height edit", [](Game& g) {
             g.m_terrain->SetHeight(quarn::core::vector3df(-200.f, -200.f, 50.f), quarn::core::vector3df(0.f, 0.f, 50.f), 0, true);
         }},
        {"fog state", [](Game& g) { g.m_terrain->visibilityTileFromCoord(2, 2, 0)->state = 3; }},
        {"fog alpha", [](Game& g) { g.m_terrain->visibilityTileFromCoord(5, 1, 0)->alpha ^= 1; }},
        {"direction bytes", [](Game& g) {
             // The path found is of no interest here; the search is run for the direction bytes it
             // leaves behind in the path finder.
             Pathfinder& finder = g.m_terrain->GetPathfinder();
             finder.SetStartPoint(2, 2);
             finder.SetEndPoint(5, 6);
             finder.niceASTAR();
         }},
    };
    uint64_t base = 0;
    for (const Change& change : changes) {
        // Reset for each row along with the clock, so that the id counter and the times match
        // those of the base row.
        ASSERT_TRUE(ResetSimulationStatics());
        quarn::os::Timer::TickCount = 5;
        RecordingMatchHost host;
        Game* game = Game::CreateGame(&host);
        ASSERT_EQ(game, game->Init());
        PlayMatch(*game);
        terraintest::AsciiGrid grid(std::vector<std::string>(8, std::string(8, '.')));
        ASSERT_EQ(0, game->InitTerrain(8, 8, grid.flags.data(), grid.heights.data(), grid.bounds));
        change.apply(*game);
        const uint64_t hash = HashMatch(*game);
        // The base row is recognised by its function pointer and not by its name.
        if (change.apply == changes[0].apply)
            base = hash;
        else
            EXPECT_NE(base, hash) << change.name;
        delete game;
        Game::s_game = nullptr;
    }
}

// The global allocation hands out zero-filled memory, which would hide a
// member left unset: build the match in memory full of garbage instead.
TEST(GameRebuild, NoMemberReliesOnZeroFilledMemory) {
    // A member that the constructor and Init leave unset keeps the fill pattern, zeros in one pass
    // and 0xA5 in the other. If the hash depends on it, the two results differ.
    uint64_t hashes[2];
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(ResetSimulationStatics());
        quarn::os::Timer::TickCount = 99;
        RecordingMatchHost host;
        // Placement new needs memory that is large enough and aligned for Game, which a plain byte
        // array would not guarantee.
        alignas(Game) static unsigned char storage[sizeof(Game)];
        std::memset(storage, pass == 0 ? 0x00 : 0xA5, sizeof(storage));
        Game* game = new (storage) Game(&host);
        // The match is not made through CreateGame here, so the static pointer has to be set by
        // hand before Init.
        Game::s_game = game;
        ASSERT_EQ(game, game->Init());
        PlayMatch(*game);
        hashes[pass] = HashMatch(*game);
        // The memory did not come from operator new, so the destructor is called directly; delete
        // would also try to free the static array.
        game->~Game();
        Game::s_game = nullptr;
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

} // namespace
