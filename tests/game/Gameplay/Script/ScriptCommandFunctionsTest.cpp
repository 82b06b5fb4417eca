#include "ScriptSampleMatch.h"
#include "headlessmatch/CHeadlessLevelServices.h"
#include "headlessmatch/CMatchRunner.h"
#include "support/CGameLogCapture.h"
#include "support/TempDataDir.h"
#include "writers/GameDbSample.h"
#include "writers/SampleLevel.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Script/CLuaScriptManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The sample level played headless: 40 entities 1000 to 1039 of the
// templates 2 (units: 1000, 1003, 1006, ...), 3 and 5 (which never move)
// in turn, even ids player 1's, odd ids player 2's;
// way points 21 at (0, 0) and 22 at (200, 0). Commands come from script
// text run on the level's own script host.
class ScriptCommandFunctionsTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override { LoadScriptSampleMatch(runner, 40); }

    int Run(const std::string& source) { return host().LoadFromString(source.c_str()); }
    int Global(const char* name) { return host().GetGlobalInt(name); }
    CLuaScriptManager& host() { return *runner.GetServices()->GetScriptHost(); }
    Entity& entity(int id) { return *runner.GetGame()->m_entityManager->FindEntity(id); }
    // Where the entity's current order leads; false when it has none.
    bool Heading(int id, float& x, float& y) {
        Entity& e = entity(id);
        quarn::core::vector2df point;
        if (e.m_actions.empty() || e.m_actions.front()->GetType() != ACTION_GO_TO ||
            !e.m_actions.front()->GetTargetPoint(point))
            return false;
        x = point.X, y = point.Y;
        return true;
    }
    // A group's units spread round the point; one unit heads for it.
    bool HeadsFor(int id, float x, float y, float within = 1.f) {
        float hx = 0, hy = 0;
        return Heading(id, hx, hy) && std::abs(hx - x) < within && std::abs(hy - y) < within;
    }

    CMatchRunner runner;
};

// A query answers in the same call, whether its template comes by name or
// by index and its arguments by position or by marker; a leading entity
// list moves the positions one slot on. The players' tables of units per
// template are sized once the database is read, so the count is real.
TEST_F(ScriptCommandFunctionsTest, QueriesAnswerInTheCall) {
    int owned[3] = {0, 0, 0};
    for (int id = 1000; id < 1040; ++id)
        owned[1 + (id - 1000) % 2] += entity(id).m_props->typeId == 2;
    ASSERT_GT(owned[1], 0);
    ASSERT_GT(owned[2], 0);
    const GamePlayer& player = *runner.GetGame()->GetPlayerById(1, true);
    EXPECT_EQ(size_t(runner.GetGame()->m_templateCount), player.finished.size());

    const struct {
        const char* call;
        int count;
    } cases[] = {
        {"GetPlayerNbUnitsOfType('#Player', 1, '#param0', 'type2')", owned[1]},
        {"GetPlayerNbUnitsOfType('#param0', 2, '#Player', 2)", owned[2]},
        // Positions: the template, the cooldown, the player.
        {"GetPlayerNbUnitsOfType(2, 0, 1)", owned[1]},
        // A leading entity list moves them one slot on.
        {"GetPlayerNbUnitsOfType('1000', 'type2', 0, 2)", owned[2]},
        // A name no template has reads as a number: 0, the first template.
        {"GetPlayerNbUnitsOfType('#Player', 1, '#param0', 'nosuchtype')", 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(0, Run(std::string("n = ") + c.call)) << c.call;
        EXPECT_EQ(c.count, Global("n")) << c.call;
    }
    // A kind without a result gives the script nothing back.
    ASSERT_EQ(0, Run("r = select('#', Move('1000', 21))"));
    EXPECT_EQ(0, Global("r"));
}

// Who takes an order and where it leads, by the call's arguments.
TEST_F(ScriptCommandFunctionsTest, ArgumentsAndDefaultsChooseTheUnitsAndTheirPlayer) {
    // Without a player the first listed entity's owner gives it: player 2's
    // unit takes the order, which would be refused for anyone else.
    ASSERT_EQ(0, Run("Move('1003', 22)"));
    EXPECT_TRUE(HeadsFor(1003, 200.f, 0.f));

    // Two values after one marker: the second wins.
    ASSERT_EQ(0, Run("Move('#EntityList', '1000', '1006', '#param0', 21)"));
    EXPECT_TRUE(HeadsFor(1006, 0.f, 0.f));
    EXPECT_FALSE(HeadsFor(1000, 0.f, 0.f));

    // A position may name an entity: the order leads to where it stands.
    const quarn::core::vector3df at = entity(1005).m_position;
    ASSERT_EQ(0, Run("Move('1012', 1005)"));
    EXPECT_TRUE(HeadsFor(1012, at.X, at.Y));

    // "PLAYER 1" behind the list's marker: every unit of player 1, which
    // spread round the point.
    ASSERT_EQ(0, Run("Move('#EntityList', 'PLAYER 1', '#param0', 22)"));
    for (int id = 1000; id < 1040; id += 2) {
        if (entity(id).m_props->typeId == 2) {
            EXPECT_TRUE(HeadsFor(id, 200.f, 0.f, 500.f)) << id;
        }
    }

    // A player without a list: that player's own selection.
    GamePlayer& player = *runner.GetGame()->GetPlayerById(2, true);
    player.group->AddEntity(1009);
    ASSERT_EQ(0, Run("Move('#Player', 2, '#param0', 21)"));
    EXPECT_TRUE(HeadsFor(1009, 0.f, 0.f));
    EXPECT_FALSE(HeadsFor(1015, 0.f, 0.f));
}

// A marker of nothing runs nothing; a position id of nothing is named and
// the command runs with the default position.
TEST_F(ScriptCommandFunctionsTest, ABadMarkerRunsNothingAndAMissingPointIsNamed) {
    const uint64_t before = runner.Hash();
    ASSERT_EQ(0, Run("r = select('#', Move('1018', '#Bogus', 21))"));
    EXPECT_EQ(0, Global("r"));
    EXPECT_EQ(before, runner.Hash());
    EXPECT_FALSE(HeadsFor(1018, 0.f, 0.f));

    CGameLogCapture log;
    ASSERT_EQ(0, Run("Move('1018', 777)"));
    EXPECT_TRUE(log.contains("Waypoint not found 777"));
    EXPECT_TRUE(HeadsFor(1018, 0.f, 0.f));
    EXPECT_NE(before, runner.Hash());
}

// The natives that read and set players, resources and entities, in the
// order a script might call them (each row may change what the next reads).
TEST_F(ScriptCommandFunctionsTest, PlayersResourcesAndEntities) {
    const GamePlayer& first = *runner.GetGame()->GetPlayerById(1, true);
    const int energy = first.energy;
    const Entity& unit = entity(1000);
    const struct {
        const char* expression;
        int value;
    } rows[] = {
        {"GetMainPlayerId()", 1},
        {"GetMPPlayersNum()", 2},
        {"GetTeamsCount()", 2},
        {"GetPlayerTeam(2)", 2},
        {"GetPlayerRace(2)", 2},
        {"GetPlayersNoInTeam(1)", 1},
        {"(SetResources(1, 500, -1, 40) or GetMinerals(1))", 500},
        {"GetEnergy(1)", energy},
        {"(AddResources(1, 25, 5, 0) or GetMinerals(1))", 525},
        {"GetEnergy(1)", energy + 5},
        {"GetPSI(1)", first.supplyUsed},
        {"(GetMinerals(9) == nil) and 1 or 0", 1},
        {"IsEntityAlive(1000) and 1 or 0", 1},
        {"IsEntityAlive(99) and 1 or 0", 0},
        {"GetEntityType(1001)", entity(1001).m_props->typeId},
        {"GetEntityType(99)", 0},
        {"(GetEntityTypeName(1000) == 'type2') and 1 or 0", entity(1000).m_props->typeId == 2},
        {"GetHP(1000)", int(unit.m_health)},
        {"GetHP(1000, 1)", int(unit.m_maxHealth) - int(unit.m_health)},
        {"GetHP(99)", -1},
        // The script's own argument comes first, then the owner.
        {"select(1, GetEntityPlayerAndFaction(1001))", 1001},
        {"select(2, GetEntityPlayerAndFaction(1001))", 2},
        {"PlayerHasNoUnitsOrBuildings(1) and 1 or 0", 0},
        {"(AddPlayer(5, 66, 3) or GetPlayerRace(5))", 2},
        {"PlayerHasNoUnitsOrBuildings(5) and 1 or 0", 1},
        {"GetMPPlayersNum()", 3},
        {"IsUnitBuilding(1000)", 0},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(0, Run(std::string("v = ") + row.expression)) << row.expression;
        EXPECT_EQ(row.value, Global("v")) << row.expression;
    }
    EXPECT_EQ(40, first.supplyCap);

    runner.GetGame()->m_time = 4620;
    ASSERT_EQ(0, Run("SetVictorious(); ResetActions(1000, 99); SetPlayersRelation(1, 2, 1)"));
    EXPECT_EQ(4620, first.victoryTime);
    EXPECT_TRUE(entity(1000).m_actions.empty());
    ASSERT_EQ(0, Run("SetIgnore(1, 1003); SetIgnore(0, 1006); SetIgnore(1, 1006); SetIgnore(2, 1006)"));
    EXPECT_EQ(1, entity(1003).m_ignored);
    EXPECT_EQ(0, entity(1006).m_ignored);
    ASSERT_EQ(0, Run("ClearEntityActions(1000)"));
    // Back to its idle order, with the guard behaviour a fighting unit keeps on top.
    std::vector<int> types;
    for (const Action* action : entity(1000).m_actions)
        types.push_back(action->GetType());
    EXPECT_EQ((std::vector<int>{ACTION_AGGRESSIVE, ACTION_IDLE}), types);
    ASSERT_EQ(0, Run("MissionFail()"));
    EXPECT_EQ(CLevel::E_REQUEST_DEFEAT, runner.GetLevel()->GetPendingRequest());
    EXPECT_EQ(4620, first.defeatTime);
    bool allied = false;
    for (const PlayerRelation& relation : first.relations)
        allied = allied || (relation.playerId == 2 && relation.kind == RELATION_ALLIANCE);
    EXPECT_TRUE(allied);
}

// The script gives computer players their building patterns (unit type
// names, unknown ones skipped), their payout periods by difficulty, and
// their brains: a skirmish brain made by the level's services, taken
// away with type 0 and made afresh.
TEST_F(ScriptCommandFunctionsTest, ComputerPlayersTheirPatternsAndIncomesComeFromTheScript) {
    Game& game = *runner.GetGame();
    ASSERT_EQ(0, Run("AI_AddBuildingPattern(2, 7, 'type3', 'no such type', 'type5')\n"
                     "AI_AddBuildingPattern(2, 8, 'CommandCenter')\n"
                     "AI_SetIncomePerLevel(1000, 800, 900, 700, 600)"));
    std::vector<int32_t> pattern;
    game.GetDatabase()->Tech().GetBuildingPattern(pattern, 2, 7);
    EXPECT_EQ((std::vector<int32_t>{7, 3, 5}), pattern);
    game.GetDatabase()->Tech().GetBuildingPattern(pattern, 2, 8);
    EXPECT_EQ((std::vector<int32_t>{8, 0}), pattern);
    game.GetDatabase()->Tech().GetBuildingPattern(pattern, 1, 7);
    EXPECT_TRUE(pattern.empty()) << "another difficulty's list";
    const int minerals[] = {1000, 900, 600, 0}, energy[] = {800, 700, 0, 0};
    for (int level = 0; level < Game::DIFFICULTY_LEVELS; ++level) {
        EXPECT_EQ(minerals[level], game.m_aiMineralIncome[level]) << level;
        EXPECT_EQ(energy[level], game.m_aiEnergyIncome[level]) << level;
    }

    ASSERT_EQ(0, Run("SetAI(2, 1)"));
    ASSERT_NE(nullptr, game.m_aiExecutors[2]);
    EXPECT_EQ(nullptr, game.m_aiExecutors[1]);
    ASSERT_EQ(0, Run("SetAI(2, 0)"));
    EXPECT_EQ(nullptr, game.m_aiExecutors[2]);
    ASSERT_EQ(0, Run("SetAI(2, 1, 2, 7); SetAI(9, 1)"));
    ASSERT_NE(nullptr, game.m_aiExecutors[2]);
    for (int tick = 0; tick < 10; ++tick)
        runner.Tick();
}

} // namespace
