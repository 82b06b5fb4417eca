/*
 * Runs small Lua chunks in a script host created for each test to check timer text, random draws,
 * game time, waits and the constant tables. Results come back through globals: a chunk assigns
 * them, and the test reads them with the host's getters once the load has returned 0. The
 * generator test also creates a match, since its natives work on that match's seed, time and mode.
 * Waits need a function started as a script thread and then Update calls to use up their time.
 */
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptFunctions.h"
#include "support/sim/RecordingMatchHost.h"
#include "support/sim/SimStatics.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Milliseconds are cut down to whole seconds, so 59999 still shows 00:59. Minutes don't roll over
// into hours: 7500000 ms is 7500 s, shown as 125:00.
TEST(ScriptFlowFunctions, FormatTimerCases) {
    struct Case {
        int ms;
        const char* text;
    };
    for (Case c : {Case{0, "00:00"}, Case{59999, "00:59"}, Case{60000, "01:00"}, Case{3599000, "59:59"},
                   Case{7500000, "125:00"}, Case{90000, "01:30"}}) {
        char text[36];
        FormatScriptTimer(c.ms, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.ms;
    }
    CLuaScriptManager host;
    ASSERT_EQ(host.LoadFromString("shown = FormatTimer(59999)"), 0);
    host.SetGlobal("probe", 0);
    // The text is compared inside Lua, so the host only has to read back a 1 or a 0.
    ASSERT_EQ(host.LoadFromString("probe = (shown == '00:59') and 1 or 0"), 0);
    EXPECT_EQ(host.GetGlobalInt("probe"), 1);
}

// Scripts and gameplay draw from one generator: a script's draws advance the
// match's seed exactly as the same gameplay draws would.
TEST(ScriptFlowFunctions, GetRandSharesTheMatchGenerator) {
    ASSERT_TRUE(ResetSimulationStatics());
    RecordingMatchHost matchHost;
    Game* game = Game::CreateGame(&matchHost);
    game->m_seed.SetSeed(12345);
    // Seeded like the match, this generator must make the same draws in the same order as the
    // script to stay comparable.
    CMatchRandom reference(12345);

    CLuaScriptManager host;
    ASSERT_EQ(host.LoadFromString("a = GetRand(10); b = GetRand(1); c = GetRand(1000)"), 0);
    EXPECT_EQ(host.GetGlobalInt("a"), reference.Below(10));
    EXPECT_EQ(host.GetGlobalInt("b"), 0);
    // GetRand(1) can only give 0 but still uses up a draw; without this matching one, the
    // comparison for c and the final seeds would be out of step.
    reference.Below(1);
    EXPECT_EQ(host.GetGlobalInt("c"), reference.Below(1000));
    EXPECT_EQ(game->m_seed.GetSeed(), reference.GetSeed());

    // A seed written back through a script survives when it fits a float.
    ASSERT_EQ(host.LoadFromString("SetSeed(4242); s = GetSeed()"), 0);
    EXPECT_EQ(game->m_seed.GetSeed(), 4242u);
    EXPECT_EQ(host.GetGlobalInt("s"), 4242);

    game->m_time = 1980;
    ASSERT_EQ(host.LoadFromString("t = GetGameTime(); mode = GetGameMode()"), 0);
    EXPECT_EQ(host.GetGlobalInt("t"), 1980);
    EXPECT_EQ(host.GetGlobalInt("mode"), game->GetGameMode());
    delete game;
}

TEST(ScriptFlowFunctions, WaitAndWaitForEvent) {
    CLuaScriptManager host;
    ASSERT_EQ(host.LoadFromString("n = 0\n"
                                  "function Timed() Wait(-5); n = n + 1; Wait(100); n = n + 1 end\n"
                                  "function Event() WaitForEvent('never'); n = 100 end"),
              0);
    host.StartFunction(host.GetFuncRef("Timed"), 0, nullptr, false);
    host.StartFunction(host.GetFuncRef("Event"), 0, nullptr, false);
    // The negative wait counts as 0, so this first update resumes Timed, which sets n to 1 and
    // enters Wait(100). The second update leaves 34 ms, and the third uses them up and sets n to
    // 2.
    host.Update(66);
    EXPECT_EQ(host.GetGlobalInt("n"), 1);
    host.Update(66);
    EXPECT_EQ(host.GetGlobalInt("n"), 1);
    host.Update(66);
    EXPECT_EQ(host.GetGlobalInt("n"), 2);
    for (int i = 0; i < 50; ++i) {
        host.Update(66);
    }
    EXPECT_EQ(host.GetGlobalInt("n"), 2);
    // Timed has ended and given up its slot; the busy thread is Event, which would have set n to
    // 100 had it woken.
    EXPECT_EQ(host.BusyThreadCount(), 1);
}

}  // namespace

namespace {

// A chunk run outside any script thread passes through waits instead of
// failing on a yield across the C boundary.
TEST(ScriptFlowFunctions, WaitOutsideAThreadGoesStraightOn) {
    CLuaScriptManager host;
    ASSERT_EQ(host.LoadFromString("Wait(100); WaitForEvent('x'); after = true"), 0);
    EXPECT_TRUE(host.GetGlobalBool("after"));
}

TEST(ScriptConstantTables, TwelveTablesWithTheirFields) {
    CLuaScriptManager host;
    CreateScriptConstantTables(host);
    // A table counts only when its number of fields matches exactly. A table that doesn't exist
    // makes pairs raise an error, so the load itself fails.
    ASSERT_EQ(host.LoadFromString(
                  "local expected = { DEF_FACE = 15, DEF_EVENT = 11, DEF_ACHIEVEMENT = 16, DEF_RELATION = 3,\n"
                  "  DEF_PINGTYPE = 3, DEF_LIMIT = 5, DEF_GAMEMODE = 5, DEF_MUSIC = 9, DEF_MUSIC_STATE = 2,\n"
                  "  DEF_CAMERA_MOVEMENT = 5, DEF_RACE = 3, DEF_COLOR = 7 }\n"
                  "tables, wrong = 0, ''\n"
                  "for name, count in pairs(expected) do\n"
                  "  local n = 0\n"
                  "  for _ in pairs(_G[name]) do n = n + 1 end\n"
                  "  if n == count then tables = tables + 1 else wrong = wrong .. name .. ' ' end\n"
                  "end\n"
                  "values = DEF_FACE.SQUADRON_LEADER == 161 and DEF_ACHIEVEMENT.MM5 == 37 and\n"
                  "  DEF_ACHIEVEMENT.MM4 == 38 and DEF_LIMIT.LIMIT_UNIT == 9 and DEF_COLOR.WHITE == 6 and\n"
                  "  DEF_CAMERA_MOVEMENT.EVENT_ALERT == 4 and DEF_EVENT.AET_WORKER_IDLE == 10 and\n"
                  "  DEF_RACE.CONSORTIUM == 1 and DEF_MUSIC.END_CUTSCENE == 8"),
              0);
    EXPECT_EQ(host.GetGlobalInt("tables"), 12);
    EXPECT_TRUE(host.GetGlobalBool("values"));
    // They are constants, not script state: clearing the globals keeps them.
    host.ClearGlobals();
    ASSERT_EQ(host.LoadFromString("kept = DEF_RELATION.NEUTRAL"), 0);
    EXPECT_EQ(host.GetGlobalInt("kept"), 2);
}

}  // namespace
