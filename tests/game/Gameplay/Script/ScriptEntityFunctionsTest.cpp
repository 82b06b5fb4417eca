// The natives of single entities, unit types, researches and team counts,
// run by the level's own script host on the sample level played headless.
#include "ScriptSampleMatch.h"
#include "headlessmatch/CHeadlessLevelServices.h"
#include "headlessmatch/CMatchRunner.h"
#include "support/CGameLogCapture.h"
#include "support/TempDataDir.h"
#include "writers/GameDbSample.h"
#include "writers/SampleLevel.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionFollowAttack.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Gameplay/Script/CLuaScriptManager.h"

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include <cmath>
#include <string>
#include <vector>

namespace {

// 40 entities 1000 to 1039 of the templates 2 (the units: 1000, 1003, ...),
// 3 and 5 in turn, even ids player 1's, odd ids player 2's; way points 21
// at (0, 0) and 22 at (200, 0), both free base locations (teams 1 and 2).
class ScriptEntityFunctionsTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override { LoadScriptSampleMatch(runner, 40); }

    int Run(const std::string& source) { return host().LoadFromString(source.c_str()); }
    int Global(const char* name) { return host().GetGlobalInt(name); }
    // A global table of integers as "a,b,c"; "nil" when the global is none.
    std::string List(const char* name) {
        lua_State* L = host().State();
        lua_getglobal(L, name);
        std::string text = lua_istable(L, -1) ? "" : "nil";
        for (int i = 1; lua_istable(L, -1) && i <= (int)lua_objlen(L, -1); ++i) {
            lua_rawgeti(L, -1, i);
            text += (i > 1 ? "," : "") + std::to_string((int)lua_tointeger(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return text;
    }
    CLuaScriptManager& host() { return *runner.GetServices()->GetScriptHost(); }
    Game& game() { return *runner.GetGame(); }
    Entity& entity(int id) { return *game().m_entityManager->FindEntity(id); }
    int TypeId(const char* name) { return game().GetDatabase()->FindTemplateByName(name)->typeId; }

    CMatchRunner runner;
};

// The rectangle of way points 21 and 22 is the segment y = 0 from x = 0 to
// 200: a unit on it, one on its corner, the rest of the player's outside.
TEST_F(ScriptEntityFunctionsTest, CheckUnitsInRectListsThePlayersUnitsInOrOutside) {
    entity(1000).m_position.set(100.f, 0.f, 0.f);
    entity(1012).m_position.set(0.f, 0.f, 0.f);
    entity(1003).m_position.set(150.f, 0.f, 0.f); // player 2's

    const struct {
        const char* call;
        const char* ids;
    } cases[] = {
        {"CheckUnitsInRect(22, 21, 1, true)", "1000,1012"},
        {"CheckUnitsInRect(21, 22, 1, false)", "1006,1018,1024,1030,1036"},
        {"CheckUnitsInRect(21, 22, 2, true)", "1003"},
        {"CheckUnitsInRect(21, 22, 1, true, 'type2')", "1000,1012"},
        {"CheckUnitsInRect(21, 22, 1, true, 'type3')", ""},
        {"CheckUnitsInRect(21, 22, 1, true, 'no such type')", "1000,1012"},
        {"CheckUnitsInRect(21, 22, 1, true, 3)", ""},
        {"CheckUnitsInRect(21, 22, 7, true)", ""},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(0, Run(std::string("found = ") + c.call));
        EXPECT_EQ(c.ids, List("found")) << c.call;
    }
    CGameLogCapture log;
    ASSERT_EQ(0, Run("found = CheckUnitsInRect(21, 99, 1, true)"));
    EXPECT_TRUE(log.contains("CheckUnitsInRect: cannot find WP"));
    EXPECT_EQ("nil", List("found"));
}

TEST_F(ScriptEntityFunctionsTest, PatrolsStackAndEntitiesMoveOntoFreeGround) {
    ASSERT_EQ(0, Run("PatrolWaypoints(22, 1000, 1006, 5555); PatrolWaypoints(21, 1000)"));
    int patrols = 0;
    for (const Action* order : entity(1000).m_actions)
        patrols += order->GetType() == ACTION_PATROL;
    EXPECT_EQ(2, patrols) << "a second patrol goes on top of the first";
    EXPECT_EQ(ACTION_PATROL, entity(1006).m_actions.front()->GetType());

    // Moved near the way point, on the ground there.
    ASSERT_EQ(0, Run("SetEntityPosition(1006, 22)"));
    const quarn::core::vector3df& p = entity(1006).m_position;
    EXPECT_LE(std::fabs(p.X - 200.f), 200.f);
    EXPECT_LE(std::fabs(p.Y), 200.f);
    EXPECT_FLOAT_EQ(game().m_terrain->GetGroundUnitZ(p.X, p.Y), p.Z);

    const struct {
        const char* call;
        const char* line;
    } missing[] = {
        {"SetEntityPosition(5555, 22)", "SetEntityPosition: entity not found 5555"},
        {"SetEntityPosition(1006, 99)", "SetEntityPosition: waypoint not found 99"},
        {"made = IsTrainingAnything(5555)", "IsTrainingAnything: entity 5555 not found"},
        {"made = GetPackbotsNbInPlant(5555)", "GetPackbotsNbInPlant: plant 5555 not found"},
    };
    for (const auto& m : missing) {
        CGameLogCapture log;
        ASSERT_EQ(0, Run(std::string("made = 'untouched'; ") + m.call));
        EXPECT_TRUE(log.contains(m.line)) << m.call;
    }
    EXPECT_TRUE(p == entity(1006).m_position);

    // Nothing queued, and a building that is no refinery is answered all the same.
    ASSERT_EQ(0, Run("made = IsTrainingAnything(1001)"));
    EXPECT_EQ(0, Global("made"));
    CGameLogCapture log;
    ASSERT_EQ(0, Run("made = GetPackbotsNbInPlant(1001)"));
    EXPECT_TRUE(log.contains("Warning: GetPackbotsNbInPlant: 1001 not a plant"));
    EXPECT_EQ(0, Global("made"));
}

// Template 4 stands in for the invisible unit type, an objective: its
// dummy at the way point is what the shooters attack, until the fakes go.
TEST_F(ScriptEntityFunctionsTest, ShootersAttackAFakeTargetUntilTheFakesAreDestroyed) {
    CGameDatabase& database = *game().GetDatabase();
    UnitProps& dummyType = *database.FindTemplate(4);
    dummyType.typeName = "InvisibleUnit";
    dummyType.categoryMask |= 1u << CCommandTables::sCategory[CATEGORY_OBJECTIVE];
    database.ReadUnitTypesValues(true);
    ASSERT_EQ(0, Run("ScriptFireAtTarget(22, 1000, 1006, 5555)"));

    const Entity* dummy = nullptr;
    for (const ManagedPtr<Entity>& handle : game().m_entityManager->GetEntities())
        if (handle && handle->FindActionByType(ACTION_SCRIPT_BRAIN_DEAD))
            dummy = handle.get();
    ASSERT_NE(nullptr, dummy);
    const int dummyId = dummy->GetId();
    EXPECT_EQ(4, dummy->m_props->typeId);
    EXPECT_NEAR(200.f, dummy->m_position.X, 1.f);
    for (int shooter : {1000, 1006}) {
        // The order to attack stacks its chase above itself.
        const auto* attack =
            dynamic_cast<const ActionFollowAttack*>(entity(shooter).FindActionByType(ACTION_FOLLOW_ATTACK));
        ASSERT_NE(nullptr, attack) << shooter;
        EXPECT_EQ(dummyId, attack->GetTargetId());
    }
    ASSERT_EQ(0, Run("DestroyFakeTargets()"));
    EXPECT_FALSE(game().m_entityManager->FindEntity(dummyId));
}

TEST_F(ScriptEntityFunctionsTest, UnitTypesByNameIdAndRace) {
    ASSERT_EQ(0, Run("id = GetUnitTypeId('type7'); none = GetUnitTypeId('nothing')\n"
                     "name = GetUnitTypeName(7); past = GetUnitTypeName(24) == nil and GetUnitTypeName(-1) == nil"));
    EXPECT_EQ(7, Global("id"));
    EXPECT_EQ(-1, Global("none"));
    EXPECT_TRUE(host().GetGlobalBool("past"));
    ASSERT_EQ(0, Run("same = GetUnitTypeName(7) == 'type7'"));
    EXPECT_TRUE(host().GetGlobalBool("same"));

    // Templates 3, 4 and 5 are one type in three races.
    const int equivalent = game().GetDatabase()->GetTemplateEquivalent(3, game().GetDatabase()->FindTemplate(4)->race)->typeId;
    ASSERT_EQ(0, Run("other = GetTemplateForRace('type3', " +
                     std::to_string(game().GetDatabase()->FindTemplate(4)->race) + ")"));
    EXPECT_EQ(equivalent, Global("other"));

    UnitProps& two = *game().GetDatabase()->FindTemplate(2);
    UnitProps& five = *game().GetDatabase()->FindTemplate(5);
    ASSERT_EQ(0, Run("PreloadUnit('type2', 'type5')"));
    EXPECT_TRUE(two.preloadRequested && five.preloadRequested);
    CGameLogCapture log;
    ASSERT_EQ(0, Run("PreloadUnit(false, 'type2', 'type5', '%s%n unknown')"));
    EXPECT_FALSE(two.preloadRequested || five.preloadRequested);
    EXPECT_TRUE(log.contains("Cannot preload %s%n unknown... unknown type"));
}

// The cursor records of the database: "Default", "PlaceBuilding",
// "RallyPoint", "Repair" and "Info", valued 0 to 4.
TEST_F(ScriptEntityFunctionsTest, CursorRecordsByIndexAndName) {
    ASSERT_EQ(0, Run("type, typeName = GetCursorType(); name = GetCursorName(3); past = GetCursorName(5)\n"
                     "before = GetCursorName(-1); id = GetCursorId('RallyPoint'); none = GetCursorId('Nothing')\n"
                     "same = name == 'Repair' and typeName == 'Default' and past == nil and before == nil and none == nil"));
    EXPECT_EQ(0, Global("type")) << "no command cursor on these services: the default";
    EXPECT_EQ(2, Global("id"));
    EXPECT_TRUE(host().GetGlobalBool("same"));
}

// Levels are bought up to the research's own count; the script gets its
// own last argument back for a player research and nothing for a local
// upgrade.
TEST_F(ScriptEntityFunctionsTest, BuyResearchGrantsLevelsForFree) {
    ResearchProps& research = *game().GetDatabase()->Tech().GetResearch(4);
    research.purchaseByte = 1;
    GamePlayer& player = *game().GetPlayerById(1, true);
    const int minerals = player.minerals;
    ASSERT_EQ(0, Run("has = PlayerHasResearch(1, 'research4'); back = BuyResearch('research4', 1, 5)\n"
                     "after = PlayerHasResearch(1, 'research4')"));
    EXPECT_EQ(0, Global("has"));
    EXPECT_EQ(3, player.GetResearchLevel(4));
    EXPECT_EQ(5, Global("back"));
    EXPECT_EQ(minerals, player.minerals);
    EXPECT_EQ(player.race == game().GetDatabase()->FindTemplate(research.researcher)->race ? 1 : 0, Global("after"));

    ASSERT_EQ(0, Run("back = BuyResearch('research5', 1, 2)"));
    EXPECT_EQ(0, player.GetResearchLevel(5)) << "a local upgrade is no player's";
    ASSERT_EQ(0, Run("back = 'kept'; back = BuyResearch('research5', 1, 2)"));
    lua_State* L = host().State();
    lua_getglobal(L, "back");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
}

TEST_F(ScriptEntityFunctionsTest, TeamCountsIncomesAndRandomBases) {
    GamePlayer& one = *game().GetPlayerById(1, true);
    const int counted = one.counted[2];
    ASSERT_EQ(0, Run("units = CountTeamUnits(" + std::to_string(one.team) + ", 'type2', {2, 'type3'})"));
    EXPECT_EQ(2 * counted + one.counted[3], Global("units"));
    CGameLogCapture log;
    ASSERT_EQ(0, Run("units = 'kept'; units = CountTeamUnits(1, 'type2', 'nothing')"));
    EXPECT_TRUE(log.contains("CountTeamUnits: no unit type nothing"));

    ASSERT_EQ(0, Run("SetPlayerIncome(1, 700)"));
    ASSERT_EQ(0, Run("SetPlayerIncome(1, 800, 900)"));
    ASSERT_EQ(0, Run("SetPlayerIncome(1, -1, 950)"));
    EXPECT_EQ(800, one.mineralPeriod);
    EXPECT_EQ(950, one.energyPeriod);

    // Two free locations: the match's generator draws the start once, and
    // the player's team decides; the location is no longer free after.
    const quarn::u32 seed = game().m_seed.GetSeed();
    ASSERT_EQ(0, Run("base = SpawnPlayerRandomBase(1)"));
    EXPECT_NE(seed, game().m_seed.GetSeed());
    const CWayPointObject* chosen = CLevel::m_instance->GetWayPoint(Global("base"));
    ASSERT_NE(nullptr, chosen);
    EXPECT_FALSE(chosen->m_baseLocation);
    EXPECT_TRUE(chosen->m_team == 0 || chosen->m_team == one.team);
    ASSERT_EQ(0, Run("base = SpawnPlayerRandomBase(1)"));
    const int second = Global("base");
    EXPECT_NE(chosen->m_id, second);
    const quarn::u32 afterOne = game().m_seed.GetSeed();
    ASSERT_EQ(0, Run("base = SpawnPlayerRandomBase(1)"));
    EXPECT_EQ(0, Global("base"));
    EXPECT_EQ(afterOne, game().m_seed.GetSeed()) << "no location left, no draw";
}

} // namespace
