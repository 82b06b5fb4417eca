#include "headlessmatch/CCommandScript.h"
#include "headlessmatch/CMatchRunner.h"
#include "headlessmatch/CMatchSummary.h"
#include "SkirmishDataRoot.h"

#include "support/TempDataDir.h"
#include "support/sim/RecordingMpManager.h"
#include "writers/GameDbSample.h"
#include "writers/LevelDescriptionWriter.h"
#include "writers/SampleLevel.h"
#include "writers/SampleLevelScripts.h"

#include "Gameplay/AI/AI_Action.h"
#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/MatchTally.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

int Holdings(const GamePlayer& player) {
    int count = 0;
    for (const CHandleList* list : {&player.units, &player.buildings})
        for (const ManagedPtr<Entity>& entity : *list)
            count += entity ? 1 : 0;
    return count;
}

// Destroys the player's units, buildings or both.
void Destroy(Game& game, int playerId, bool units, bool buildings) {
    GamePlayer& player = *game.GetPlayerById(playerId, true);
    std::vector<ManagedPtr<Entity>> doomed;
    if (units)
        for (const ManagedPtr<Entity>& unit : player.units)
            doomed.push_back(unit);
    if (buildings)
        for (const ManagedPtr<Entity>& building : player.buildings)
            doomed.push_back(building);
    for (const ManagedPtr<Entity>& entity : doomed)
        if (entity)
            entity->DestroyEntity(*game.m_entityManager);
}

// Two armies of one ground template attack-move into each other and fight
// until one is gone: the winner is named on the tick the loser's last unit
// falls, not before, and it is the side left standing.
TEST(MatchWinner, TheFightIsWonOnTheTickTheLastEnemyFalls) {
    kvtest::TempDataDir dir;
    CMatchRunner::SSetup setup;
    ASSERT_TRUE(kvtest::WriteSampleLevelFiles({10002}, setup));
    CCommandScript script;
    ASSERT_TRUE(script.Parse("1 attack player:1 0 0\n1 attack player:2 0 0\n"));
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    runner.SetScript(script);
    const Game& game = *runner.GetGame();
    EXPECT_EQ(int(CMatchRunner::NO_WINNER_YET), runner.Winner());
    int winner = CMatchRunner::NO_WINNER_YET;
    while (winner == CMatchRunner::NO_WINNER_YET && runner.GetTick() < 900) {
        // Both sides hold units up to the tick before the winner's.
        for (const GamePlayer* player : game.m_players)
            ASSERT_GT(Holdings(*player), 0) << "tick " << runner.GetTick();
        runner.Tick();
        winner = runner.Winner();
    }
    ASSERT_GT(winner, 0) << "no side won in 900 ticks";
    EXPECT_GT(runner.GetTick(), 1);
    const int loser = winner == 1 ? 2 : 1;
    EXPECT_EQ(0, Holdings(*game.GetPlayerById(loser, true)));
    EXPECT_GT(Holdings(*game.GetPlayerById(winner, true)), 0);
}

// The skirmish level's two bases (headquarters, workers), its weapons
// declaring one projectile a shot, as the determinism check plays it.
class MatchWinnerSkirmishTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(kvtest::WriteSkirmishRoot(m_dir.path(), kvwriters::SLevelDescription(), 1, setup));
    }
    CMatchRunner::SSetup setup;
};

// With an empty third seat where a case asks for one, changed between ticks
// as each case says.
TEST_F(MatchWinnerSkirmishTest, APlayerLeftWithNothingOrGoneLosesAndAlliesWinTogether) {
    struct SCase {
        const char* name;
        bool thirdSeat;
        std::function<void(Game&)> change;
        int winner;
    };
    const SCase cases[] = {
        {"both bases standing", false, [](Game&) {}, CMatchRunner::NO_WINNER_YET},
        // Workers can build again: a player is not out while it has units.
        {"player 2's buildings gone, its workers left", false, [](Game& g) { Destroy(g, 2, false, true); },
         CMatchRunner::NO_WINNER_YET},
        {"player 2's units gone, its headquarters left", false, [](Game& g) { Destroy(g, 2, true, false); },
         CMatchRunner::NO_WINNER_YET},
        {"player 2 left with nothing", false, [](Game& g) { Destroy(g, 2, true, true); }, 1},
        {"player 1 quit", false, [](Game& g) { g.GetPlayerById(1, true)->Quit(); }, 2},
        {"both left with nothing", false,
         [](Game& g) {
             Destroy(g, 1, true, true);
             Destroy(g, 2, true, true);
         },
         CMatchRunner::NOBODY},
        // The empty seat is out from the start; two enemies are left.
        {"an empty third seat", true, [](Game&) {}, CMatchRunner::NO_WINNER_YET},
        {"an empty third seat, players 1 and 2 allied", true,
         [](Game& g) {
             g.GetPlayerById(1, true)->AddRelation(g, 2, RELATION_ALLIANCE);
             g.GetPlayerById(2, true)->AddRelation(g, 1, RELATION_ALLIANCE);
         },
         1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        setup.players = {{1, 1, 0}, {2, 2, 1}};
        if (c.thirdSeat)
            setup.players.push_back({3, 1, 2});
        CMatchRunner runner;
        ASSERT_TRUE(runner.Load(setup));
        runner.Tick();
        c.change(*runner.GetGame());
        // The outcome is read after the tick that follows the change, as the
        // runner reads it, and reading it leaves the match as it was.
        runner.Tick();
        const uint64_t before = runner.Hash();
        EXPECT_EQ(c.winner, runner.Winner());
        EXPECT_EQ(before, runner.Hash());
    }
}

// A level's objective function that waits is resumed by the runner as the
// program resumes it: the thread the load started outlives the level's
// start, and its wait elapses with the match's ticks. The sample skirmish
// maps' chunk ends a match against the computer once the enemy has nothing
// left, and leaves a multiplayer session's to the game's own rules.
TEST_F(MatchWinnerSkirmishTest, ALevelScriptThatWaitsEndsTheMissionAsTheProgramPlaysIt) {
    struct SCase {
        const char* name;
        std::string source;
        bool destroyEnemy;
        bool multiplayer;
        bool won;
    };
    const SCase cases[] = {
        {"a wait, then success", "function Obj1_WhileOut()\n  Wait(1000)\n  MissionSuccess()\nend\n", false, false, true},
        {"the skirmish maps' chunk, enemy standing", kvwriters::SkirmishMapChunkSource(1), false, false, false},
        {"the skirmish maps' chunk, enemy left with nothing", kvwriters::SkirmishMapChunkSource(1), true, false, true},
        {"the skirmish maps' chunk in a multiplayer session", kvwriters::SkirmishMapChunkSource(1), true, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        kvwriters::SLevelDescription description;
        std::string why;
        description.script = kvwriters::CompileScriptChunk(c.source, "skirmish", &why);
        ASSERT_EQ("", why);
        ASSERT_TRUE(kvtest::WriteSkirmishRoot(m_dir.path(), description, 1, setup));
        RecordingMpManager session;
        session.inGame = true;
        session.localPlayer = 1;
        setup.multiplayer = c.multiplayer ? &session : nullptr;
        CMatchRunner runner;
        ASSERT_TRUE(runner.Load(setup));
        Game& game = *runner.GetGame();
        const GamePlayer& own = *game.GetPlayerById(1, true);
        runner.Tick();
        if (c.destroyEnemy)
            Destroy(game, 2, true, true);
        // Not before the second's wait is over (15 ticks of 66 ms).
        for (int tick = 1; tick < 10; ++tick)
            runner.Tick();
        EXPECT_LT(own.victoryTime, 0);
        const int before = game.m_time;
        for (int tick = 10; tick < 60; ++tick)
            runner.Tick();
        EXPECT_EQ(before + 50 * int(CMatchRunner::TICK_MS), game.m_time) << "the match stopped ticking";
        EXPECT_EQ(c.won, own.victoryTime >= 0) << own.victoryTime;
    }
}

// Two computer players fight it out on the contested skirmish, as the
// determinism check plays it: one razes the other's base, both lose combat
// units and buildings (the refineries by the centre's fields stand in the
// way of the other's army), and a match saved two thirds of the way to the
// winning tick and loaded into a fresh runner plays on as the match never
// saved, tick by tick, to the same winner on the same tick. The first tick
// after the load steers its walks round the ground units where the saved
// tick left them.
TEST_F(MatchWinnerSkirmishTest, TheComputerPlayersMatchIsWonAndASavedFightPlaysOnAsNeverSaved) {
    ASSERT_TRUE(kvtest::WriteSkirmishRoot(m_dir.path(), kvwriters::SLevelDescription(), 1, setup, true));
    setup.computerPlayers = {1, 2};
    // The level script's pattern and start resources.
    setup.buildingPatterns = {{1, kvwriters::SKIRMISH_FACTORY, kvwriters::SKIRMISH_REFINERY, kvwriters::SKIRMISH_GARRISON,
                               kvwriters::SKIRMISH_REFINERY, kvwriters::SKIRMISH_REFINERY}};
    setup.startResources = std::make_pair(1200, 300);
    enum { LIMIT = 6000 };
    std::vector<uint64_t> never;
    int winner = CMatchRunner::NO_WINNER_YET;
    CMatchSummary summary;
    {
        CMatchRunner runner;
        ASSERT_TRUE(runner.Load(setup));
        summary.Observe(*runner.GetGame());
        while (winner == CMatchRunner::NO_WINNER_YET && runner.GetTick() < LIMIT) {
            runner.Tick();
            summary.Observe(*runner.GetGame());
            never.push_back(runner.Hash(IStateSink::VIEW_PEER));
            winner = runner.Winner();
        }
    }
    ASSERT_GT(winner, 0) << "no side won in " << LIMIT << " ticks";
    const int wonAt = int(never.size());
    for (const CMatchSummary::SPlayer& player : summary.GetPlayers()) {
        SCOPED_TRACE(player.id);
        EXPECT_GT(player.unitsLost, 0);
        EXPECT_GT(player.buildingsLost, 0);
        if (player.id != winner) {
            EXPECT_EQ(0, player.unitsLeft + player.buildingsLeft);
        }
    }

    // What ran, counted per match: the computer players' builds, training,
    // tier researches (opened by the garrison), abilities and attack waves, named in
    // the runner's tally line; the next match counts from zero.
    const MatchTally& tally = MatchTally::Current();
    EXPECT_GT(tally.Get(MatchTally::RESEARCH_COMPLETED), 0);
    EXPECT_GT(tally.Get(MatchTally::COMMAND_KIND, CMD_BUILD), 0);
    EXPECT_GT(tally.Get(MatchTally::COMMAND_KIND, CMD_ATTACK_AREA), 0);
    EXPECT_GT(tally.Get(MatchTally::AI_ACTION_TYPE, AI_ACTION_BUILD_UNIT), 0);
    EXPECT_GT(tally.Get(MatchTally::ATTACK_WAVE), 0);
    // The factories' units with special abilities cast them once their
    // researches (among the custom upgrades) have completed.
    EXPECT_GT(tally.Get(MatchTally::ABILITY_CAST), 0);
    const std::string line = CMatchSummary::FormatTally(tally);
    EXPECT_EQ(0u, line.find("tally researches ")) << line;
    EXPECT_NE(std::string::npos, line.find("Build:" + std::to_string(tally.Get(MatchTally::COMMAND_KIND, CMD_BUILD))))
        << line;

    const int saveAt = wonAt * 2 / 3;
    {
        CMatchRunner runner;
        ASSERT_TRUE(runner.Load(setup));
        EXPECT_EQ(0, MatchTally::Current().Get(MatchTally::ATTACK_WAVE));
        EXPECT_EQ(0, MatchTally::Current().Get(MatchTally::COMMAND_KIND, CMD_BUILD));
        while (runner.GetTick() < saveAt)
            runner.Tick();
        ASSERT_TRUE(runner.Save("fight.svd"));
    }
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    ASSERT_TRUE(runner.LoadSaved("fight.svd"));
    ASSERT_EQ(saveAt, runner.GetTick());
    while (runner.GetTick() < wonAt) {
        EXPECT_EQ(int(CMatchRunner::NO_WINNER_YET), runner.Winner()) << "tick " << runner.GetTick();
        runner.Tick();
        ASSERT_EQ(never[size_t(runner.GetTick() - 1)], runner.Hash(IStateSink::VIEW_PEER))
            << "the loaded match parts from the one never saved after tick " << runner.GetTick();
    }
    EXPECT_EQ(winner, runner.Winner());
}

// The computer players' skirmish as its content gives it: the level's
// script registers the building pattern and the start resources, so two
// computer players seated with no test option build, train, attack and
// one of them wins, the same on every seed's replay.
TEST_F(MatchWinnerSkirmishTest, TheComputerPlayersSkirmishIsWonFromItsOwnScript) {
    kvwriters::SLevelDescription description;
    std::string why;
    description.script = kvwriters::CompileScriptChunk(kvwriters::SKIRMISH_COMPUTER_CHUNK_SOURCE, "skirmish", &why);
    ASSERT_EQ("", why);
    ASSERT_TRUE(kvtest::WriteSkirmishRoot(m_dir.path(), description, 1, setup, true));
    setup.computerPlayers = {1, 2};
    enum { LIMIT = 20000 };
    for (int seed : {1, 2}) {
        SCOPED_TRACE(seed);
        setup.seed = seed;
        CMatchRunner runner;
        ASSERT_TRUE(runner.Load(setup));
        CMatchSummary summary;
        summary.Observe(*runner.GetGame());
        int winner = CMatchRunner::NO_WINNER_YET;
        while (winner == CMatchRunner::NO_WINNER_YET && runner.GetTick() < LIMIT) {
            runner.Tick();
            summary.Observe(*runner.GetGame());
            winner = runner.Winner();
        }
        EXPECT_GT(winner, 0) << "no side won in " << LIMIT << " ticks";
        for (const CMatchSummary::SPlayer& player : summary.GetPlayers()) {
            SCOPED_TRACE(player.id);
            EXPECT_GT(player.buildingsCompleted, 0);
            EXPECT_GT(player.unitsTrained, 0);
        }
        EXPECT_GT(MatchTally::Current().Get(MatchTally::ATTACK_WAVE), 0);
    }
}

} // namespace
