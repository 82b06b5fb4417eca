// Every native the host publishes, called from a script thread with
// arguments no mission script should pass: nothing, wrong types, too many,
// ids and numbers far out of range, huge texts and texts full of format
// marks. The list comes from the host's own registrations, so a native added
// later is covered without touching this test.
#include "headlessmatch/CHeadlessLevelServices.h"
#include "support/CGameLogCapture.h"

#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Script/CLuaScriptManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SArguments {
    const char* what;
    const char* source;
};

// Each argument list is Lua source placed between the native's parentheses.
const SArguments kArguments[] = {
    {"no arguments", ""},
    {"wrong types", "{}, function() end, true, {1, {2}}, nil, false"},
    {"too many", "1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1"},
    {"ids out of range", "1e30, -1e30, 2147483648, -2147483649, 0/0, 1/0, -1/0, 16777217"},
    {"negative ids", "-1, -1, -1, -1, -1, -1, -1, -1, -1, -1"},
    {"huge texts", "huge, huge, huge, huge, huge, huge, huge, huge, huge, huge"},
    {"format marks", "'%s%s%n%n%s', '%n%x%p', '%99999999d', '%s', 1, '%n', '%s%s', 2, '%n%n', true"},
    {"tables of junk", "{huge, '%n', {}, 1e30}, {-1, 0/0}, {{}}, {function() end}"},
};

class ScriptNativesTableTest : public ::testing::Test {
protected:
    ScriptNativesTableTest() : services(std::vector<unsigned char>()) {}

    void MakeMatch() {
        delete level;
        level = CLevel::CreateLevel(&services);
        game = Game::CreateGame(level);
        ASSERT_EQ(game, game->Init());
        SEntitySpawn spawn;
        spawn.kinds = 1u << EEK_UNIT;
        spawn.ownerId = 1;
        game->m_entityManager->CreateEntity(0, spawn);
    }
    void TearDown() override { delete level; }
    CLuaScriptManager& Host() { return *services.GetScriptHost(); }

    CHeadlessLevelServices services;
    CLevel* level = nullptr;
    Game* game = nullptr;
};

TEST_F(ScriptNativesTableTest, EveryNativeTakesBadArgumentsWithoutHarmingTheMatch) {
    MakeMatch();
    const std::vector<std::string> names = Host().NativeNames();
    ASSERT_GT(names.size(), 100u);

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A fresh match for every native: some end the match or change its
        // players, which the next native must not see.
        MakeMatch();
        ASSERT_EQ(0, Host().LoadFromString("huge = string.rep('%n%s', 40000)"));
        for (const SArguments& arguments : kArguments) {
            SCOPED_TRACE(arguments.what);
            const std::string probe = "function probe() " + name + "(" + arguments.source + ") probed = true end";
            ASSERT_EQ(0, Host().LoadFromString(probe.c_str()));
            CGameLogCapture log;
            const int function = Host().GetFuncRef("probe");
            Host().StartFunction(function, 0, nullptr, true);
            for (int update = 0; update < 4; ++update)
                Host().Update(1000);
            // The native returned to the script (the thread ran on to its
            // end), or it suspended the thread in one of its waits.
            const LuaThread* running = nullptr;
            for (int i = 0; i < CLuaScriptManager::kThreadCount; ++i)
                if (Host().Thread(i).IsBusy())
                    running = &Host().Thread(i);
            if (running) {
                EXPECT_TRUE(running->Status() == LuaThread::TimedWait || running->Status() == LuaThread::EventWait ||
                            running->Status() == LuaThread::ConditionWait);
            } else if (!Host().GetGlobalBool("probed")) {
                // A native that raises an error names itself in the log.
                EXPECT_TRUE(log.contains(name.c_str()));
            }
            Host().StopThreads();
            Host().ReleaseFuncRef(function);
            Host().SetGlobal("probed", false);
        }
        // The match goes on: its frame runs and the scripts still run.
        if (CLevel::m_instance == level && Game::s_game == game)
            level->Update();
        ASSERT_EQ(0, Host().LoadFromString("huge = nil collectgarbage() alive = 1"));
        EXPECT_EQ(1, Host().GetGlobalInt("alive"));
    }
}

} // namespace
