// SetLimits on the sample database (templates "CommandCenter", "type1" ...,
// researches "research0" ...), run by the level's own script host.
#include "ScriptSampleMatch.h"
#include "headlessmatch/CHeadlessLevelServices.h"
#include "headlessmatch/CMatchRunner.h"
#include "support/CGameLogCapture.h"
#include "support/TempDataDir.h"
#include "writers/GameDbSample.h"
#include "writers/SampleLevel.h"

#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Script/CLuaScriptManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test gets its own runner with the sample match loaded. Scripts run inside Run itself, so a
// limit can be checked as soon as Run returns.
class ScriptLimitFunctionsTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override { LoadScriptSampleMatch(runner, 4); }
    Game& game() { return *runner.GetGame(); }
    int Run(const std::string& source) {
        return runner.GetServices()->GetScriptHost()->LoadFromString(source.c_str());
    }
    // Reads the limit on the template, not the match's m_unitLimits table, so it shows a change
    // only once SetLimits has applied it. The name must exist, since the lookup's result is
    // dereferenced unchecked.
    int UnitLimit(const char* name) { return game().GetDatabase()->FindTemplateByName(name)->limit; }

    CMatchRunner runner;
};

TEST_F(ScriptLimitFunctionsTest, ModesValuesAndNamesWriteAndApplyTheLimits) {
    // One call may switch modes and take one name or a table of names. The unknown 'nothing' is
    // passed over without stopping the call, and type3, which is not named, keeps 0.
    ASSERT_EQ(0, Run("SetLimits(DEF_LIMIT.LIMIT_UNIT, 3, 'type2', DEF_LIMIT.DISABLE_UNIT, {'type4', 'nothing'})"));
    EXPECT_EQ(3, UnitLimit("type2"));
    EXPECT_EQ(-1, UnitLimit("type4"));
    EXPECT_EQ(0, UnitLimit("type3"));

    ASSERT_EQ(0, Run("SetLimits(DEF_LIMIT.DISABLE_UNIT, 'ALL')"));
    for (const char* name : {"CommandCenter", "type1", "type2", "type23"})
        EXPECT_EQ(-1, UnitLimit(name)) << name;
    // Enabling clears the -1 of every checked unit back to 0; the 3 that type2 had earlier does
    // not return.
    ASSERT_EQ(0, Run("SetLimits(DEF_LIMIT.ENABLE_UNIT, 'ALL', DEF_LIMIT.DISABLE_RESEARCH, 'research5')"));
    EXPECT_EQ(0, UnitLimit("type2"));
    EXPECT_EQ(-1, game().m_researchLimits[5]);
    EXPECT_EQ(-1, game().GetDatabase()->Tech().GetResearch(5)->limit);
}

TEST_F(ScriptLimitFunctionsTest, AMisplacedNameOrModeStopsTheCallAtItsPosition) {
    struct SCase {
        const char* call;
        const char* line;
    };
    // Positions count from 1 over all arguments. In the last case 7 is read where a name or a new
    // mode may stand, so the call stops at 3 and type3 is never reached.
    const SCase cases[] = {
        {"SetLimits('type2', 1)", "SetLimits: wrong param 1"},
        {"SetLimits(3, 'type2')", "SetLimits: wrong state 1"},
        {"SetLimits(0)", "SetLimits: wrong state 1"},
        {"SetLimits(DEF_LIMIT.LIMIT_UNIT, 'type2')", "SetLimits: wrong param 2"},
        {"SetLimits(DEF_LIMIT.DISABLE_UNIT, 'type2', 7, 'type3')", "SetLimits: wrong state 3"},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.call);
        CGameLogCapture log;
        // A refused call still returns 0, so only the log line tells it from a good one.
        ASSERT_EQ(0, Run(test.call));
        EXPECT_TRUE(log.contains(test.line));
        // Nothing was applied: the templates keep their limits.
        EXPECT_EQ(0, UnitLimit("type2"));
        EXPECT_EQ(0, UnitLimit("type3"));
    }
    // What an earlier argument wrote stays in the match's table.
    EXPECT_EQ(-1, game().m_unitLimits[size_t(game().GetDatabase()->FindTemplateByName("type2")->typeId)]);
}

} // namespace
