#include "headlessmatch/CHeadlessLevelServices.h"
#include "support/CGameLogCapture.h"

#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Script/CLuaScriptManager.h"

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A level on the headless services, with its script host and a match whose
// clock the test sets; the frame's countdown update is called by hand.
class ScriptLevelFunctionsTest : public ::testing::Test {
protected:
    ScriptLevelFunctionsTest() : services(std::vector<unsigned char>()) {}
    void SetUp() override {
        level = CLevel::CreateLevel(&services);
        game = Game::CreateGame(level);
    }
    void TearDown() override { delete level; }

    int Run(const std::string& source) { return host().LoadFromString(source.c_str()); }
    CLuaScriptManager& host() { return *services.GetScriptHost(); }
    std::string Fired() {
        lua_State* L = host().State();
        lua_getglobal(L, "fired");
        const std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return text;
    }
    // The frame at a game time.
    void FrameAt(int time) {
        game->m_time = time;
        level->UpdateScriptTimer();
    }

    CHeadlessLevelServices services;
    CLevel* level = nullptr;
    Game* game = nullptr;
};

// A countdown of 10 s with callbacks at 5 s and 3 s (one given twice): each
// fires in the first frame with at most its time left, the end function at
// 0; a name the script does not define is dropped.
TEST_F(ScriptLevelFunctionsTest, CountdownCallbacksFireInTheirFrame) {
    ASSERT_EQ(0, Run("fired = ''\n"
                     "function Five() fired = fired .. '5' end\n"
                     "function Three() fired = fired .. '3' end\n"
                     "function Done() fired = fired .. 'E' end\n"));
    game->m_time = 2000;
    ASSERT_EQ(0, Run("StartTimer(0, 10, 'Done', 10, 20)\n"
                     "AddTimerCallback(5000, 'Five'); AddTimerCallback(3000, 'Three')\n"
                     "AddTimerCallback(3000, 'Three'); AddTimerCallback(4000, 'Undefined')\n"
                     "left = GetTimer()"));
    EXPECT_EQ(10000, host().GetGlobalInt("left"));
    EXPECT_EQ(4u, level->GetTimerCallbacks().size());
    const struct {
        int time;
        const char* fired;
        const char* text;
    } frames[] = {
        {6000, "", "00:06"}, {7000, "5", "00:05"}, {8500, "5", "00:03"}, {9000, "53", "00:03"},
        {11999, "53", "00:00"}, {12000, "53E", "00:00"},
    };
    for (const auto& f : frames) {
        FrameAt(f.time);
        EXPECT_EQ(f.fired, Fired()) << f.time;
        EXPECT_STREQ(f.text, level->GetScriptTimerText()) << f.time;
    }
    EXPECT_TRUE(level->IsScriptTimerRunning());
    FrameAt(12066);
    EXPECT_FALSE(level->IsScriptTimerRunning());
    EXPECT_EQ("53E", Fired());

    // Run out in one step, the callbacks left fire together in set order.
    ASSERT_EQ(0, Run("fired = ''; StartTimer(0, 10, 'Done', 0, 0)\n"
                     "AddTimerCallback(3000, 'Three'); AddTimerCallback(5000, 'Five')"));
    FrameAt(30000);
    EXPECT_EQ("53E", Fired());
    EXPECT_FALSE(level->IsScriptTimerRunning());
}

// Starting, showing, cancelling: positions, the shown flag by the argument
// count, the 32-bit duration, and what a stopped countdown ignores.
TEST_F(ScriptLevelFunctionsTest, TimerArgumentsAndItsStates) {
    game->m_time = 0;
    ASSERT_EQ(0, Run("StartTimer(1, 30, 'Done', 10, 20)"));
    EXPECT_TRUE(level->IsScriptTimerRunning());
    EXPECT_EQ(90001, level->GetScriptTimer()) << "a countdown started at time 0 starts at 1";
    EXPECT_TRUE(level->IsScriptTimerVisible());
    EXPECT_EQ(10, level->GetScriptTimerX());
    EXPECT_EQ(20, level->GetScriptTimerY());

    const struct {
        const char* call;
        bool shown;
        int x, y;
    } shows[] = {
        {"ShowTimer(false)", false, 10, 20},
        {"ShowTimer(true, 100, 40)", true, 100, 40},
        {"ShowTimer(true, nil, nil)", true, 0, 0},
        {"StartTimer(0, 5, 'Done', 7, 8, false)", false, 7, 8},
    };
    for (const auto& s : shows) {
        ASSERT_EQ(0, Run(s.call));
        EXPECT_EQ(s.shown, level->IsScriptTimerVisible()) << s.call;
        EXPECT_EQ(s.x, level->GetScriptTimerX()) << s.call;
        EXPECT_EQ(s.y, level->GetScriptTimerY()) << s.call;
    }
    // The new start dropped the first countdown's callbacks.
    ASSERT_EQ(1u, level->GetTimerCallbacks().size());
    ASSERT_EQ(0, Run("AddTimerCallback(100, 'A'); AddTimerCallback(100, 'B'); RemoveTimerCallback('A')"));
    ASSERT_EQ(2u, level->GetTimerCallbacks().size());
    EXPECT_EQ("B", level->GetTimerCallbacks().begin()->name);

    ASSERT_EQ(0, Run("CancelTimer(); AddTimerCallback(100, 'A')"));
    EXPECT_FALSE(level->IsScriptTimerRunning());
    EXPECT_TRUE(level->GetTimerCallbacks().empty());
}

// Values of any size from scripts: resources saturate at the int range,
// and a countdown of 35791 minutes started after 26 s runs its course (its
// end does not wrap into the past); durations past any int saturate.
TEST_F(ScriptLevelFunctionsTest, ScriptValuesOfAnySizeSaturate) {
    ASSERT_EQ(0, Run("AddPlayer(1, 1, 0)"));
    const GamePlayer* player = game->GetPlayerById(1, true);
    ASSERT_NE(nullptr, player);
    ASSERT_EQ(0, Run("AddResources(1, 2e9, 2e9, 2e9); AddResources(1, 2e9, 2e9, 2e9)"));
    EXPECT_EQ(INT32_MAX, player->minerals);
    EXPECT_EQ(INT32_MAX, player->energy);
    EXPECT_EQ(INT32_MAX, player->supplyCap);
    ASSERT_EQ(0, Run("AddResources(1, -1e30, -1e30, 0/0); AddResources(1, -1e30, 0, 0)"));
    EXPECT_EQ(INT32_MIN, player->minerals);
    EXPECT_EQ(-1, player->energy);
    EXPECT_EQ(INT32_MAX, player->supplyCap) << "NaN adds 0";

    game->m_time = 26000;
    ASSERT_EQ(0, Run("StartTimer(35791, 0, 'Done', 0, 0)"));
    FrameAt(26066);
    EXPECT_TRUE(level->IsScriptTimerRunning());
    EXPECT_EQ(35791 * 60000 - 66, level->GetScriptTimer());
    ASSERT_EQ(0, Run("StartTimer(1e30, 1e30, 'Done', 0, 0)"));
    FrameAt(30000);
    EXPECT_TRUE(level->IsScriptTimerRunning());
    EXPECT_EQ(INT32_MAX - (30000 - 26066), level->GetScriptTimer());
}

TEST_F(ScriptLevelFunctionsTest, LevelTextsAndSwitches) {
    CGameLogCapture log;
    ASSERT_EQ(0, Run("text = GetLevelString('STR_NOWHERE'); low = IsLowEndDevice(); ForceDefaultLevelScript()"));
    lua_State* L = host().State();
    lua_getglobal(L, "text");
    EXPECT_STREQ("STRING ERROR", lua_tostring(L, -1));
    lua_pop(L, 1);
    EXPECT_TRUE(log.contains("String id of \"STR_NOWHERE\" -1"));
    EXPECT_FALSE(host().GetGlobalBool("low"));
    EXPECT_TRUE(level->GetLayout().defaultScriptForced);
}

// What scripts can call: the natives built so far, by their exact names,
// and a function for every command kind.
TEST(ScriptRegistration, TheBuiltNativesAndEveryCommandKindAreFunctions) {
    CLuaScriptManager host;
    std::vector<std::string> names = {
        "Wait", "WaitForEvent", "GetGameTime", "GetRand", "GetSeed", "SetSeed", "StartTimer", "CancelTimer",
        "ShowTimer", "GetTimer", "AddTimerCallback", "RemoveTimerCallback", "FormatTimer", "GetGameMode",
        "IsLowEndDevice", "GetLevelString", "ForceDefaultLevelScript", "StartTutorial", "EndTutorial",
        "AddPlayer", "AddPlayers", "AddPlayersFull", "SetPlayer", "SetPlayersRelation", "GetMainPlayerId",
        "GetMPPlayersNum", "GetPlayerRace", "GetPlayerTeam", "GetTeamsCount", "GetPlayersNoInTeam",
        "PlayerHasNoUnitsOrBuildings", "GetMinerals", "GetEnergy", "GetPSI", "GetAllTimeMineralsMined",
        "SetResources", "AddResources", "SetAIPlayer", "SetIgnore", "ClearEntityActions", "MissionSuccess",
        "MissionFail", "IsEntityAlive", "GetEntityType", "GetEntityTypeName",
        "GetEntityPlayerAndFaction", "GetHP", "ResetActions", "IsUnitBuilding", "SetVictorious", "SetDefeated",
        "SetPossibleAchievement", "IncreaseAchievementCounter", "PossibleAchievementFailed"};
    for (int kind = 0; kind < E_COMMAND_KIND_COUNT; ++kind)
        names.push_back(CommandCatalogue::GetName(kind));
    for (const std::string& name : names)
        EXPECT_TRUE(host.IsFunctionDefined(name.c_str())) << name;
    // Case matters.
    EXPECT_FALSE(host.IsFunctionDefined("wait"));
    EXPECT_FALSE(host.IsFunctionDefined("move"));
}

} // namespace
