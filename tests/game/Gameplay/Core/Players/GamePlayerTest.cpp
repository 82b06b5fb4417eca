/*
 * Checks a player's own state: its start values, its relations and teams, what it can pay for,
 * build and research, the achievements it earns, its income and its saved form. Simple cases use a
 * player built on the stack, whose tables must be sized by hand. Cases that need a database,
 * entities or other players use a match fixture. Most rules are written as tables of cases in
 * which each row starts from a fresh or reset player, so the rows do not depend on each other.
 * Where the whole state matters, two players are compared by hash rather than field by field.
 */
#include "PlayerMatchFixture.h"

#include "support/TempDataDir.h"
#include "support/sim/MatchFixture.h"
#include "Gameplay/Core/Sync/CStateHash.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include "Application/Data/RTSStream.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"

#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

namespace {

class GamePlayerTest : public MatchFixture {
protected:
    GamePlayer& Player(int id) { return *game->GetPlayerById(id, true); }
    // Team numbers in the order of the player list, so that one comparison shows a merge together
    // with the renumbering of all other teams.
    std::vector<int> Teams() {
        std::vector<int> teams;
        for (const GamePlayer* p : game->m_players)
            teams.push_back(p->team);
        return teams;
    }
};

// Builds the same player twice in one buffer, filled first with 0x00 and then with 0x5A. A visited
// field the constructor leaves unset would keep the fill and make the hashes differ, which in a
// match could set two machines apart.
TEST(GamePlayer, StartValuesDoNotDependOnZeroFilledMemory) {
    uint64_t hashes[2];
    for (int pass = 0; pass < 2; ++pass) {
        alignas(GamePlayer) static unsigned char storage[sizeof(GamePlayer)];
        std::memset(storage, pass == 0 ? 0x00 : 0x5A, sizeof(storage));
        GamePlayer* p = new (storage) GamePlayer(3, 1, 4);
        EXPECT_EQ(200, p->minerals);
        EXPECT_EQ(24, p->supplyCap);
        EXPECT_EQ(-1, p->defeatTime);
        EXPECT_EQ(-1, p->possibleAchievement);
        EXPECT_EQ(1000, p->mineralPeriod);
        EXPECT_TRUE(p->group->IsEmpty());
        CStateHash h;
        VisitPlayer(h, *p);
        hashes[pass] = h.Value();
        // Placement new did not allocate anything, so the object is ended by calling the
        // destructor; the buffer is then free for the next pass.
        p->~GamePlayer();
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

// The second pair of calls asks for other sizes and must do nothing. Resizing or clearing at that
// point would lose the counts and research levels a player already has.
TEST(GamePlayer, TablesAreSizedOnlyWhileEmpty) {
    GamePlayer p(0, 0, 0);
    p.InitCounters(5);
    p.InitTechTree(3, 9);
    p.counted[2] = 4;
    p.research[1] = 6;
    p.InitCounters(8);
    p.InitTechTree(7, 2);
    EXPECT_EQ(5u, p.counted.size());
    EXPECT_EQ(5u, p.finished.size());
    EXPECT_EQ(4, p.counted[2]);
    EXPECT_EQ(3u, p.research.size());
    EXPECT_EQ(6, p.research[1]);
    EXPECT_EQ(9u, p.commandBits.size());
}

TEST_F(GamePlayerTest, AddPlayerSizesTheTablesFromTheDatabase) {
    // The counts must be in place before AddPlayer, which sizes the new player's tables from them.
    game->m_templateCount = 12;
    game->m_researchCount = 64;
    game->m_commandBitCount = 5;
    game->AddPlayer(0, 0, 0);
    EXPECT_EQ(12u, Player(0).counted.size());
    EXPECT_EQ(64u, Player(0).research.size());
    EXPECT_EQ(5u, Player(0).commandBits.size());
}

TEST_F(GamePlayerTest, RelationsDecideEnemiesAndAllies) {
    for (int id = 0; id < 3; ++id)
        game->AddPlayer(id, 0, 0);
    GamePlayer& p = Player(0);
    // A relation that is neither an alliance nor RELATION_NONE. It separates the two questions:
    // player 2 is then neither enemy nor ally.
    p.AddRelation(*game, 2, static_cast<RELATION>(2));
    EXPECT_FALSE(p.IsPlayerEnemy(0));
    EXPECT_TRUE(p.IsPlayerAllied(0));
    EXPECT_TRUE(p.IsPlayerEnemy(1));
    // Any entry makes a player no enemy, only an alliance makes it an ally.
    EXPECT_FALSE(p.IsPlayerEnemy(2));
    EXPECT_FALSE(p.IsPlayerAllied(2));

    p.AddRelation(*game, 1, RELATION_ALLIANCE);
    // Repeated on purpose. One RELATION_NONE afterwards must remove player 1 altogether and leave
    // just the entry for player 2.
    p.AddRelation(*game, 1, RELATION_ALLIANCE);
    EXPECT_TRUE(p.IsPlayerAllied(1));
    p.AddRelation(*game, 1, RELATION_NONE);
    EXPECT_TRUE(p.IsPlayerEnemy(1));
    EXPECT_EQ(1u, p.relations.size());
    p.DeleteRelation(2);
    EXPECT_TRUE(p.relations.empty());
    // Relations go one way.
    EXPECT_TRUE(Player(1).IsPlayerEnemy(0));
}

// Team numbers start at 1 and stay without gaps. A merged team keeps the lower of the two numbers,
// whichever side asked for the alliance, and each team above the freed number moves down by one.
TEST_F(GamePlayerTest, AlliancesMergeTeamsAndCloseTheGap) {
    for (int id = 0; id < 5; ++id)
        game->AddPlayer(id, 0, 0);
    ASSERT_EQ((std::vector<int>{1, 2, 3, 4, 5}), Teams());

    // Players 3 and 1 are in teams 4 and 2. Both end in 2, the freed 4 is taken over by player 4,
    // whose team was 5, and the counter falls from 5 to 4.
    Player(3).AddRelation(*game, 1, RELATION_ALLIANCE);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 2, 4}), Teams());
    EXPECT_EQ(4, game->m_teamCounter);

    // Same team already: the relation is added, the teams stay.
    Player(1).AddRelation(*game, 3, RELATION_ALLIANCE);
    EXPECT_EQ(4, game->m_teamCounter);

    // Merging team 2 (players 1, 3) with team 4 (player 4) pulls nothing
    // down above it; merging with team 1 renumbers 3 and up.
    Player(4).AddRelation(*game, 3, RELATION_ALLIANCE);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 2, 2}), Teams());
    Player(0).AddRelation(*game, 4, RELATION_ALLIANCE);
    EXPECT_EQ((std::vector<int>{1, 1, 2, 1, 1}), Teams());
    EXPECT_EQ(2, game->m_teamCounter);

    // An alliance with no existing player only records the relation.
    Player(2).AddRelation(*game, 7, RELATION_ALLIANCE);
    EXPECT_EQ(2, game->m_teamCounter);
    EXPECT_TRUE(Player(2).IsPlayerAllied(7));
}

// An ally of the local player takes over its serial and with it its view. This needs a direct
// alliance: player 2 is allied with player 1 but not with player 0, so it keeps its own serial 3.
TEST_F(GamePlayerTest, AllianceWithTheLocalPlayerSharesItsVision) {
    game->SetMainPlayerId(0, true);
    game->AddPlayer(0, 0, 0);
    game->AddPlayer(1, 0, 0);
    game->AddPlayer(2, 0, 0);
    EXPECT_EQ(0, Player(0).serial);
    Player(1).AddRelation(*game, 0, RELATION_ALLIANCE);
    Player(2).AddRelation(*game, 1, RELATION_ALLIANCE);
    EXPECT_EQ(0, Player(1).serial);
    EXPECT_EQ(3, Player(2).serial);
}

} // namespace

namespace {

const quarn::u32 kUnit = 1u << EEK_UNIT;
const quarn::u32 kRefinery = (1u << EEK_BUILDING) | (1u << EEK_GATHERING_BUILDING);
const quarn::u32 kEnergyBuilding = (1u << EEK_BUILDING) | (1u << EEK_ENERGY_BUILDING);
const quarn::u32 kField = 1u << EEK_RESOURCE;

TEST(GamePlayer, ResourcesAreClampedAndSpentAllOrNothing) {
    enum Op { ADD, SPEND, CHECK };
    // In each row the first four numbers are the state before, then come the operation with its
    // minerals, energy and supply, the result, and the state after. ADD ignores the supply amount
    // and has no result of its own, so its rows expect true.
    const struct {
        const char* name;
        int minerals, energy, used, cap;
        Op op;
        int m, e, s;
        bool result;
        int mineralsAfter, energyAfter, usedAfter;
    } cases[] = {
        {"loss below zero stops at 0", 200, 0, 0, 24, ADD, -500, 0, 0, true, 0, 0, 0},
        {"gain stops at 99999", 99990, 5, 0, 24, ADD, 20, 7, 0, true, 99999, 12, 0},
        {"a huge gain does not wrap", 200, 0, 0, 24, ADD, 2147483647, -2147483647 - 1, 0, true, 99999, 0, 0},
        {"affordable", 200, 60, 3, 24, SPEND, 150, 60, 2, true, 50, 0, 5},
        {"too few minerals", 200, 60, 3, 24, SPEND, 201, 0, 0, false, 200, 60, 3},
        {"too little energy", 200, 60, 3, 24, SPEND, 0, 61, 0, false, 200, 60, 3},
        {"supply reaching the cap fits", 200, 0, 22, 24, SPEND, 0, 0, 2, true, 200, 0, 24},
        {"supply beyond the cap", 200, 0, 22, 24, SPEND, 0, 0, 3, false, 200, 0, 22},
        {"freed supply passes at full supply", 200, 0, 24, 24, SPEND, 0, 0, -2, true, 200, 0, 22},
        {"freed supply passes above the cap", 200, 0, 30, 24, SPEND, 0, 0, -1, true, 200, 0, 29},
        {"check leaves everything", 200, 60, 3, 24, CHECK, 150, 60, 2, true, 200, 60, 3},
        {"check refuses like spending", 200, 0, 22, 24, CHECK, 0, 0, 3, false, 200, 0, 22},
    };
    for (const auto& c : cases) {
        GamePlayer p(1, 1, 0);
        p.SetResourcesValue(c.minerals, c.energy, c.used, c.cap);
        bool result = true;
        if (c.op == ADD)
            p.AddResources(c.m, c.e);
        else if (c.op == SPEND)
            result = p.SubstractFromResources(c.m, c.e, c.s);
        else
            result = p.CheckResources(c.m, c.e, c.s);
        // For supply the test is used plus cost against the cap: 22 + 2 = 24 fits, 22 + 3 = 25
        // does not. A negative cost frees supply and always passes in these rows, even from 30 to
        // 29 with a cap of 24.
        EXPECT_EQ(c.result, result) << c.name;
        EXPECT_EQ(c.mineralsAfter, p.minerals) << c.name;
        EXPECT_EQ(c.energyAfter, p.energy) << c.name;
        EXPECT_EQ(c.usedAfter, p.supplyUsed) << c.name;
        EXPECT_EQ(c.cap, p.supplyCap) << c.name;
    }
    // Left at its start values of 200 minerals, no energy and a cap of 24, so each cost lies
    // exactly at a limit or one beyond it.
    GamePlayer p(1, 1, 0);
    BuildStatsProps cost;
    cost.minerals = 200;
    cost.supply = 24;
    EXPECT_TRUE(p.CheckResources(cost));
    cost.supply = 25;
    EXPECT_FALSE(p.CheckResources(cost));
    cost.supply = 0;
    cost.energy = 1;
    EXPECT_FALSE(p.CheckResources(cost));
    // A negative period means no change, so one income can be set without knowing the other.
    p.SetPlayerIncome(-1, 500);
    EXPECT_EQ(1000, p.mineralPeriod);
    EXPECT_EQ(500, p.energyPeriod);
}

class PlayerStateTest : public PlayerMatchTest {};

TEST_F(PlayerStateTest, CanBuildUnitChecksLimitThenUnitsThenResearches) {
    typedef std::vector<std::pair<int, int>> Entries;
    // The expected answer is a reason and its detail: 0 for allowed, 1 with the limit reached (-1
    // if the template is forbidden or unknown), 3 with the required template that is lacking, 4
    // with the required research. When several reasons apply, the first in the order limit, unit,
    // research is reported. In the research column 1 means in progress and 2 means the first level
    // is complete.
    const struct {
        const char* name;
        int templateIndex;
        Entries counted, finished, research;
        int type, value;
    } cases[] = {
        {"unlimited, no requirements", T_PACKBOT, {{T_PACKBOT, 40}}, {}, {}, 0, 0},
        {"below the limit", T_LIMITED, {{T_LIMITED, 2}}, {}, {}, 0, 0},
        {"owned and queued reach the limit", T_LIMITED, {{T_LIMITED, 3}}, {}, {}, 1, 3},
        {"not allowed", T_FORBIDDEN, {}, {}, {}, 1, -1},
        {"both Eschaton stages share the limit", T_ESCHATON, {{T_ESCHATON_NO_TOP, 1}}, {}, {}, 1, 1},
        {"required unit counted but unfinished", T_FACTORY, {{T_COMMAND_CENTER, 1}}, {}, {{R_ONE_LEVEL, 2}}, 3,
         T_COMMAND_CENTER},
        {"required research missing", T_FACTORY, {}, {{T_COMMAND_CENTER, 1}}, {}, 4, R_ONE_LEVEL},
        {"required research only in progress", T_FACTORY, {}, {{T_COMMAND_CENTER, 1}}, {{R_ONE_LEVEL, 1}}, 4,
         R_ONE_LEVEL},
        {"all requirements met", T_FACTORY, {}, {{T_COMMAND_CENTER, 1}}, {{R_ONE_LEVEL, 2}}, 0, 0},
        {"Eschaton met by its second stage", T_TANK, {}, {{T_ESCHATON_NO_TOP, 1}}, {}, 0, 0},
        {"Eschaton missing", T_TANK, {}, {}, {}, 3, T_ESCHATON},
        {"a template the database lacks", 99, {}, {}, {}, 1, -1},
    };
    for (const auto& c : cases) {
        GamePlayer& p = Player(1);
        // All rows share the fixture's player, so its tables are emptied before the row's own
        // entries are written.
        std::fill(p.counted.begin(), p.counted.end(), 0);
        std::fill(p.finished.begin(), p.finished.end(), 0);
        std::fill(p.research.begin(), p.research.end(), 0);
        for (const auto& e : c.counted)
            p.counted[e.first] = (quarn::s16)e.second;
        for (const auto& e : c.finished)
            p.finished[e.first] = (quarn::s16)e.second;
        for (const auto& e : c.research)
            p.research[e.first] = (quarn::u8)e.second;
        // Limits look at counted, which includes what is queued, while requirements look at
        // finished. A command centre that is merely counted therefore does not unlock the factory.
        const BoolWithReason answer = p.CanBuildUnit(*game, c.templateIndex);
        EXPECT_EQ(c.type, answer.type) << c.name;
        EXPECT_EQ(c.value, answer.value) << c.name;
    }
    // A unit queued after two owned ones fills a limit of 3.
    GamePlayer& p = Player(1);
    std::fill(p.counted.begin(), p.counted.end(), 0);
    p.counted[T_LIMITED] = 2;
    EXPECT_TRUE(p.CanBuildUnit(*game, T_LIMITED).IsOk());
    p.CountUnit(T_LIMITED);
    EXPECT_EQ((BoolWithReason{1, 3}), p.CanBuildUnit(*game, T_LIMITED));
}

TEST_F(PlayerStateTest, ResearchRunsThroughItsLevels) {
    GamePlayer& p = Player(1);
    EXPECT_TRUE(p.CanResearchItem(*game, 1).IsOk());
    EXPECT_EQ((BoolWithReason{1, -1}), p.CanResearchItem(*game, R_FORBIDDEN));
    EXPECT_FALSE(p.StartResearch(*game, R_FORBIDDEN));
    // RESEARCH_COUNT is one past the last valid index and must be refused without reading beyond
    // the table.
    EXPECT_EQ((BoolWithReason{1, -1}), p.CanResearchItem(*game, RESEARCH_COUNT));

    ASSERT_TRUE(p.StartResearch(*game, 1));
    EXPECT_EQ((BoolWithReason{5, 1}), p.CanResearchItem(*game, 1));
    EXPECT_FALSE(p.StartResearch(*game, 1));
    // Cancelling returns the research to the level it had. It also leaves no cost behind: the
    // first completed level below brings researchSpent to 150 and not to 300.
    p.CancelResearch(1);
    EXPECT_FALSE(p.IsResearchInProgress(1));
    EXPECT_EQ(0, p.GetResearchLevel(1));

    for (int level = 1; level <= 3; ++level) {
        ASSERT_TRUE(p.StartResearch(*game, 1)) << level;
        p.CompleteResearch(*game, 1);
        EXPECT_EQ(level, p.GetResearchLevel(1));
        EXPECT_FALSE(p.IsResearchInProgress(1));
        EXPECT_EQ(150 * level, p.researchSpent);
    }
    // After the third and last level the answer is reason 8 together with the level reached.
    EXPECT_EQ((BoolWithReason{8, 3}), p.CanResearchItem(*game, 1));
    // Completing a research that is not in progress costs nothing and adds no level.
    p.CompleteResearch(*game, 1);
    EXPECT_EQ(3, p.GetResearchLevel(1));
    EXPECT_EQ(450, p.researchSpent);

    // The two reserved states never count as in progress.
    p.research[7] = 255;
    EXPECT_FALSE(p.IsResearchInProgress(7));
    p.CancelResearch(7);
    EXPECT_EQ(255, p.research[7]);

    const SCommandTemplate* unlocked = game->GetDatabase()->Commands().GetCommandTemplate(1);
    // Makes sure that this command has an entry in the player's command bits; otherwise the checks
    // before and after the research would say nothing about unlocking.
    ASSERT_GE(unlocked->enabledIndex, 0);
    EXPECT_FALSE(p.IsCommandEnabled(*unlocked));
    ASSERT_TRUE(p.StartResearch(*game, R_UNLOCKS_COMMAND));
    p.CompleteResearch(*game, R_UNLOCKS_COMMAND);
    EXPECT_TRUE(p.IsCommandEnabled(*unlocked));
}

// The two indices are treated as one research. Starting, cancelling or completing either one moves
// both, whichever of the two is named.
TEST_F(PlayerStateTest, ResearchesTwoAndSixtyThreeMoveTogether) {
    GamePlayer& p = Player(0);
    host.Log().Clear();
    ASSERT_TRUE(p.StartResearch(*game, 63));
    EXPECT_TRUE(p.IsResearchInProgress(2));
    EXPECT_TRUE(p.IsResearchInProgress(63));
    p.CancelResearch(2);
    EXPECT_FALSE(p.IsResearchInProgress(2));
    EXPECT_FALSE(p.IsResearchInProgress(63));

    ASSERT_TRUE(p.StartResearch(*game, 2));
    p.CompleteResearch(*game, 2);
    EXPECT_EQ(1, p.GetResearchLevel(2));
    EXPECT_EQ(1, p.GetResearchLevel(63));
    EXPECT_FALSE(p.IsResearchInProgress(63));
    // One research: its level is paid once.
    EXPECT_EQ(150, p.researchSpent);
    // The local player's research achievements are checked for both.
    EXPECT_EQ((std::vector<std::string>{"research achievement 2", "research achievement 63"}), host.Log().Events());
    // A completion with nothing in progress moves neither.
    host.Log().Clear();
    // Nothing is in progress, so both levels stay at 1, yet the achievement check still runs for
    // the index that was passed in.
    p.CompleteResearch(*game, 63);
    EXPECT_EQ(1, p.GetResearchLevel(2));
    EXPECT_EQ(1, p.GetResearchLevel(63));
    EXPECT_EQ((std::vector<std::string>{"research achievement 63"}), host.Log().Events());
    // Another player's completions check none.
    host.Log().Clear();
    ASSERT_TRUE(Player(1).StartResearch(*game, 2));
    Player(1).CompleteResearch(*game, 2);
    EXPECT_TRUE(host.Log().Events().empty());
}

TEST_F(PlayerStateTest, CompletedResearchesGrantTheirUpgrades) {
    enum Field { LEVEL, FLAG, SUPPLY_CAP };
    // Each row completes one research a number of times and names the one value it should raise.
    // The supply cap starts at 24: one level of 27 adds 10, and two levels of 29 add 8 each, which
    // makes 40.
    const struct {
        int research, levels;
        Field field;
        int entry, value;
    } cases[] = {
        {6, 2, LEVEL, 0, 2},   {11, 1, LEVEL, 1, 1}, {12, 3, LEVEL, 2, 3}, {17, 1, LEVEL, 3, 1},
        {18, 2, LEVEL, 4, 2},  {23, 3, LEVEL, 5, 3}, {25, 1, FLAG, 0, 1},  {30, 1, FLAG, 1, 1},
        {31, 1, FLAG, 2, 1},   {32, 1, FLAG, 3, 1},  {42, 1, FLAG, 13, 1}, {44, 1, FLAG, 14, 1},
        {45, 1, FLAG, 15, 1},  {47, 1, FLAG, 16, 1}, {62, 1, FLAG, 17, 1}, {27, 1, SUPPLY_CAP, 0, 34},
        {29, 2, SUPPLY_CAP, 0, 40},
    };
    for (const auto& c : cases) {
        GamePlayer p(5, 1, 0);
        // A player built directly has empty tables; AddPlayer, which would size them, is not
        // involved here.
        p.InitTechTree(RESEARCH_COUNT, game->m_commandBitCount);
        for (int level = 0; level < c.levels; ++level) {
            ASSERT_TRUE(p.StartResearch(*game, c.research)) << c.research;
            p.CompleteResearch(*game, c.research);
        }
        const int value = c.field == LEVEL ? p.upgradeLevels[c.entry]
                          : c.field == FLAG ? p.upgradeFlags[c.entry]
                                            : p.supplyCap;
        EXPECT_EQ(c.value, value) << c.research;
        // Nothing else moved.
        int levels = 0, flags = 0;
        for (int v : p.upgradeLevels)
            levels += v;
        for (quarn::u8 v : p.upgradeFlags)
            flags += v;
        EXPECT_EQ(c.field == LEVEL ? c.value : 0, levels) << c.research;
        EXPECT_EQ(c.field == FLAG ? 1 : 0, flags) << c.research;
    }
}

TEST_F(PlayerStateTest, StatisticsActivateAchievements) {
    enum Stat { KILLED, LOST, TRAINED, BUILDING, REFINERY };
    // The list holds each activation in order, repeats included. Kills and losses report once when
    // a certain count is reached, while training reports at the 11th call and again at the 12th,
    // and buildings at the 6th and again at the 7th.
    const struct {
        const char* name;
        Stat stat;
        int calls;
        std::vector<int> achievements;
    } cases[] = {
        {"kills 1, 10 and 51", KILLED, 51, {43, 44, 21}},
        {"the first loss only", LOST, 1, {45}},
        {"losses 1, 10 and 51", LOST, 51, {45, 46, 20}},
        {"trained from the 11th on", TRAINED, 12, {51, 51}},
        {"buildings from the 6th on", BUILDING, 7, {52, 52}},
        {"the third refinery", REFINERY, 4, {19}},
    };
    // The entities supply just their kind bits; the second one carries the refinery bit in
    // addition to the building bit.
    ManagedPtr<Entity> depot = Spawn(1, T_FACTORY, 1u << EEK_BUILDING);
    ManagedPtr<Entity> refinery = Spawn(1, T_GATHERING, kRefinery);
    for (const auto& c : cases) {
        GamePlayer p(5, 1, 0);
        host.achievements.clear();
        for (int i = 0; i < c.calls; ++i) {
            if (c.stat == KILLED)
                p.AddUnitKilled(*game);
            else if (c.stat == LOST)
                p.AddUnitLost(*game);
            else if (c.stat == TRAINED)
                p.AddUnitTrained(*game);
            else
                p.AddBuildingComplete(*game, c.stat == BUILDING ? *depot : *refinery);
        }
        // Refineries are buildings too: four of them stay below six buildings.
        EXPECT_EQ(c.achievements, host.achievements) << c.name;
    }
    // A refinery raises both counters, so buildingsCompleted includes refineries.
    GamePlayer p(5, 1, 0);
    for (int i = 0; i < 4; ++i)
        p.AddBuildingComplete(*game, *refinery);
    EXPECT_EQ(4, p.buildingsCompleted);
    EXPECT_EQ(4, p.refineriesCompleted);
}

TEST(GamePlayer, MissionAchievementCounters) {
    // An achievement may start complete and be spoiled by an increment, as 12 is, or need a number
    // of them: 39 is still open after 7 and complete after 8, 26 needs 2. The result is -1 while
    // nothing is complete.
    const struct {
        int achievement, increments, completed;
    } cases[] = {
        {12, 0, 12}, {12, 1, -1}, {39, 7, -1}, {39, 8, 39}, {26, 1, -1}, {26, 2, 26},
    };
    for (const auto& c : cases) {
        GamePlayer p(5, 1, 0);
        p.SetPossibleAchievement(c.achievement);
        for (int i = 0; i < c.increments; ++i)
            p.IncreaseAchievementCounter();
        EXPECT_EQ(c.completed, p.GetCompletedAchievement()) << c.achievement << " + " << c.increments;
    }
}

TEST_F(PlayerStateTest, KillsAndLossesSpoilTheirMissionAchievements) {
    GamePlayer& p = Player(1);
    p.SetPossibleAchievement(40);
    p.AddUnitKilled(*game);
    EXPECT_EQ(-1, p.GetCompletedAchievement());

    // Choosing another achievement starts its counter anew, so the kill that spoiled number 40 has
    // no effect on this one.
    p.SetPossibleAchievement(29);
    for (int i = 0; i < 5; ++i)
        p.AddUnitLost(*game);
    EXPECT_EQ(29, p.GetCompletedAchievement()) << "five losses are allowed";
    p.AddUnitLost(*game);
    EXPECT_EQ(-1, p.GetCompletedAchievement());
}

TEST_F(PlayerStateTest, UpdatePaysFromFinishedBuildingsWithSourcesLeft) {
    GamePlayer& p = Player(0);
    ManagedPtr<Entity> nearlyEmpty = Spawn(0, T_MINERAL, kField);
    // A field's health is what it has left to mine. With 2 left it cannot fill the load of four
    // gatherers, so the payout must stop at what is there.
    nearlyEmpty->m_health = 2.f;
    ManagedPtr<Entity> full = Spawn(0, T_MINERAL, kField);
    ManagedPtr<Entity> fourGatherers = Spawn(0, T_GATHERING, kRefinery);
    fourGatherers->m_attached = nearlyEmpty;
    fourGatherers->m_storedWorkerHealth = {1, 2, 3, 4};
    ManagedPtr<Entity> oneGatherer = Spawn(0, T_GATHERING, kRefinery);
    oneGatherer->m_attached = full;
    oneGatherer->m_storedWorkerHealth = {5};
    ManagedPtr<Entity> unfinished = Spawn(0, T_GATHERING, kRefinery);
    unfinished->m_attached = full;
    // Attached to the full field like the refinery above, but not yet built. If it paid as well,
    // the field would fall to 96 at the first payout and not to 98.
    unfinished->m_constructionLeft = 500;
    ManagedPtr<Entity> source = Spawn(0, T_MINERAL, 1u << EEK_ENERGY_RESOURCE);
    ManagedPtr<Entity> plant = Spawn(0, T_GATHERING, kEnergyBuilding);
    plant->m_attached = source;
    Spawn(0, T_PACKBOT, kUnit);
    Spawn(0, T_PACKBOT, kUnit);
    p.attackFlags[1] = 7;
    // Set after the entities are placed, so that spawning cannot blur the start values. The supply
    // of 0 is wrong on purpose: the update works it out anew and arrives at 4.
    p.SetResourcesValue(200, 0, 0, 24);
    host.achievements.clear();

    // Minerals every 1000 ms, energy every 800: the timers pay once they go below 0.
    for (int tick = 0; tick < 15; ++tick)
        p.Update(*game, 66);
    EXPECT_EQ(0, p.attackFlags[1]);
    EXPECT_EQ(4, p.supplyUsed);
    // 15 ticks make 990 ms, so 10 ms are left and no minerals have been paid. The 16th tick takes
    // the timer to -56.
    EXPECT_EQ(1000 - 15 * 66, p.mineralTimer);
    EXPECT_EQ(200, p.minerals);
    // Energy pays in the 13th tick: 800 - 858 = -58. Adding the period gives 742, and two more
    // ticks leave 610. Carrying the remainder over keeps the average rate exact whatever the tick
    // length.
    EXPECT_EQ(800 - 13 * 66 + 800 - 2 * 66, p.energyTimer);
    EXPECT_EQ(1, p.energy) << "one payout without gatherers";

    p.Update(*game, 66);
    EXPECT_EQ(1000 - 16 * 66 + 1000, p.mineralTimer);
    // Two of the five the four gatherers would bring, and two from one gatherer.
    EXPECT_EQ(204, p.minerals);
    EXPECT_EQ(4, p.stats[GamePlayer::STAT_MINERALS_GATHERED]);
    EXPECT_EQ(0.f, nearlyEmpty->m_health);
    EXPECT_EQ(98.f, full->m_health);
    EXPECT_EQ(std::vector<int>{50}, host.achievements);

    // An exhausted field pays nothing more.
    for (int tick = 0; tick < 16; ++tick)
        p.Update(*game, 66);
    // Starting from 944, the timer passes 0 once in these 16 ticks, at the 15th. Only the full
    // field can still pay, so 204 becomes 206.
    EXPECT_EQ(206, p.minerals);
    EXPECT_EQ(96.f, full->m_health);
}

// Minerals are one past 1000 and energy is exactly at 1000, so only the mineral achievement 48 is
// raised. Player 1 has the same figures and raises nothing, because it is not the local player.
TEST_F(PlayerStateTest, GatheringAchievementsAreTheLocalPlayers) {
    for (int id : {0, 1}) {
        host.achievements.clear();
        Player(id).stats[GamePlayer::STAT_MINERALS_GATHERED] = 1001;
        Player(id).stats[GamePlayer::STAT_ENERGY_GATHERED] = 1000;
        Player(id).Update(*game, 66);
        EXPECT_EQ(id == 0 ? std::vector<int>{48} : std::vector<int>{}, host.achievements) << id;
    }
}

class GamePlayerSaveTest : public kvtest::TempDataDirTest {
protected:
    // A player whose every saved field differs from its start value.
    static void Fill(GamePlayer& p) {
        // Must match the sizes the loading player is given: the file holds one byte per entry and
        // no count for either table.
        p.InitTechTree(5, 3);
        p.group->AddEntity(16001).AddEntity(16007);
        p.team = 2;
        p.SetResourcesValue(1234, 567, 8, 34);
        p.serial = 3;
        p.reservedFlag = 1;
        p.quit = 1;
        for (int i = 0; i < GamePlayer::STAT_COUNT; ++i)
            p.stats[i] = 100 + i;
        p.spent = 11;
        p.researchSpent = 12;
        p.attackFlags[2] = 13;
        p.SetDefeated(14);
        p.SetVictorious(15);
        p.unitsTrained = 16;
        p.buildingsCompleted = 17;
        p.refineriesCompleted = 18;
        p.unitsLost = 19;
        p.unitsKilled = 20;
        p.SetPossibleAchievement(39);
        p.upgradeLevels[5] = 2;
        p.upgradeFlags[17] = 1;
        p.SetPlayerIncome(900, 700);
        p.energyTimer = 21;
        p.mineralTimer = 22;
        p.research = {0, 1, 2, 7, 255};
        p.commandBits = {true, false, true};
        p.relations = {{4, RELATION_ALLIANCE}, {6, RELATION_ALLIANCE}};
    }
    // Copies the bytes out, so the offset need not be aligned for an integer. The value is read in
    // the byte order of the machine that runs the test.
    static int32_t Word(const std::vector<unsigned char>& file, size_t at) {
        int32_t v;
        std::memcpy(&v, &file[at], 4);
        return v;
    }
};

// Checks the saved section from both sides: fixed offsets in the raw bytes, so that old files stay
// readable, and a load into a player with other start values. A round trip alone would not notice
// two fields that swapped places in both writing and reading.
TEST_F(GamePlayerSaveTest, SectionRoundTripsInTheFixedLayout) {
    GamePlayer saved(7, 0x41, 5);
    Fill(saved);
    {
        // The inner scope ends the writing stream before the file is read, and Close is checked so
        // that a failed write is reported here and not as a layout error.
        RTSStream out(RTSStream::MODE_WRITE, "player.svd");
        out << saved;
        ASSERT_TRUE(out.Close());
    }
    const std::vector<unsigned char> file = kvtest::readFile("data/player.svd");
    // Group: count at 0, ids at 2 and 6; the block from 12 (aligned), then
    // 5 research bytes, 3 bit bytes, the relation count at 192, relations.
    const size_t block = 12;
    // With a block of 172 bytes this is 12 + 172 + 5 + 3 + 4 + 16 = 212. The 12 comes from the
    // group: its two ids end at 10, and the block begins at the next multiple of four.
    ASSERT_EQ(block + GamePlayer::SAVE_BLOCK_SIZE + 5 + 3 + 4 + 2 * 8, file.size());
    EXPECT_EQ(7, Word(file, block));                      // id
    EXPECT_EQ(0x41, Word(file, block + 8));               // race
    EXPECT_EQ(3, Word(file, block + 28));                 // serial
    EXPECT_EQ(1, file[block + 32]);                       // reservedFlag
    EXPECT_EQ(1, file[block + 33]);                       // quit
    EXPECT_EQ(100, Word(file, block + 36));               // stats[0]
    EXPECT_EQ(11, Word(file, block + 56));                // spent
    EXPECT_EQ(13, Word(file, block + 72));                // attackFlags[2]
    // Fill does not set this counter itself; choosing achievement 39 starts it at 92.
    EXPECT_EQ(92, Word(file, block + 108));               // achievementCounter
    EXPECT_EQ(2, Word(file, block + 132));                // upgradeLevels[5]
    EXPECT_EQ(1, file[block + 153]);                      // upgradeFlags[17]
    EXPECT_EQ(21, Word(file, block + 156));               // energyTimer
    EXPECT_EQ(900, Word(file, block + 168));              // mineralPeriod
    EXPECT_EQ(255, file[block + 172 + 4]);                // research[4]
    EXPECT_EQ(1, file[block + 172 + 7]);                  // commandBits[2]
    EXPECT_EQ(2, Word(file, block + 172 + 8));            // relation count
    EXPECT_EQ(6, Word(file, block + 172 + 12 + 8));       // second relation's player

    GamePlayer loaded(0, 0, 0);
    loaded.InitTechTree(5, 3);
    // Team and name are set by hand, so the hashes below compare what the section itself restores.
    loaded.team = saved.team;
    loaded.name = saved.name;
    RTSStream in(RTSStream::MODE_READ, "player.svd");
    in >> loaded;
    EXPECT_FALSE(in.HasError());
    CStateHash a, b;
    VisitPlayer(a, saved);
    VisitPlayer(b, loaded);
    EXPECT_EQ(a.Value(), b.Value());
}

// Overwrites the relation count with a huge number while the file still holds two relations.
// Loading must end at the end of the file, report the error and keep the two that were whole, and
// not go on for two thousand million entries.
TEST_F(GamePlayerSaveTest, ARelationCountBeyondTheFileStopsAtItsEnd) {
    GamePlayer saved(7, 1, 5);
    Fill(saved);
    {
        RTSStream out(RTSStream::MODE_WRITE, "player.svd");
        out << saved;
        ASSERT_TRUE(out.Close());
    }
    std::vector<unsigned char> file = kvtest::readFile("data/player.svd");
    // The count follows the group's 12 bytes, the block and the 5 + 3 table bytes: 12 + 172 + 8 =
    // 192.
    const size_t countAt = 12 + GamePlayer::SAVE_BLOCK_SIZE + 8;
    const uint32_t huge = 0x7FFFFFFF;
    std::memcpy(&file[countAt], &huge, 4);
    ASSERT_TRUE(kvtest::writeFile("data/damaged.svd", file));

    GamePlayer loaded(0, 0, 0);
    loaded.InitTechTree(5, 3);
    RTSStream in(RTSStream::MODE_READ, "damaged.svd");
    in >> loaded;
    EXPECT_TRUE(in.HasError());
    EXPECT_EQ(2u, loaded.relations.size());
    EXPECT_EQ(6, loaded.relations[1].playerId);
}

} // namespace
