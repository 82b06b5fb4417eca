#include "SkirmishDataRoot.h"
#include "headlessmatch/CMatchRunner.h"
#include "headlessmatch/CMatchSummary.h"

#include "support/TempDataDir.h"
#include "writers/GameDbSample.h"
#include "writers/LevelDescriptionWriter.h"
#include "writers/SampleLevel.h"
#include "writers/SampleLevelScripts.h"

#include "Gameplay/Script/CLuaScriptManager.h"

#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// The skirmish as tool_LevelWriter --skirmish writes it, played by name
// from its data root: the level, its mission scripts and, in the root, its
// own game database, which the runner takes over the one it is given.
class SkirmishTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        std::string why;
        kvwriters::SLevelDescription description;
        description.script = kvwriters::CompileScriptChunk(kvwriters::SKIRMISH_LEVEL_CHUNK_SOURCE, "skirmish", &why);
        ASSERT_TRUE(why.empty()) << why;
        ASSERT_TRUE(kvtest::WriteSkirmishRoot(m_dir.path(), description, 0, setup));
        const std::string defaultScript = kvwriters::CompileScriptChunk(
            kvwriters::SKIRMISH_DEFAULT_LEVEL_SCRIPT_SOURCE, "default_level_script", &why);
        ASSERT_TRUE(why.empty()) << why;
        ASSERT_TRUE(kvtest::writeFile("default_level_script.lc", defaultScript));
        // The plain sample, which the root's database must replace.
        const kvwriters::GameDbSample plain = kvwriters::BuildGameDbSample(24);
        setup.database = plain.database;
        setup.strings = plain.strings;
    }

    CMatchRunner::SSetup setup;
};

// Each side's buildings by template, as they stand after the ticks.
std::set<int> BuildingTemplates(const GamePlayer& player) {
    std::set<int> templates;
    for (const ManagedPtr<Entity>& building : player.buildings)
        if (building && building->m_props)
            templates.insert(building->m_props->typeId);
    return templates;
}

TEST_F(SkirmishTest, BothSidesBuildMineTrainAndFightFromTheMissionScript) {
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    CMatchSummary summary;
    summary.Observe(*runner.GetGame());
    // Far enough for both factories to stand and train.
    for (int t = 0; t < 900; ++t) {
        runner.Tick();
        summary.Observe(*runner.GetGame());
    }
    const Game& game = *runner.GetGame();
    // Each player on its own race's templates: the refinery built on the
    // free field and the factory stand beside the headquarters and the
    // refinery the level brought.
    for (int race = 0; race < 2; ++race) {
        const GamePlayer* player = game.GetPlayerById(race + 1, true);
        ASSERT_NE(player, nullptr);
        const int first = kvwriters::SKIRMISH_HQ + race * kvwriters::SKIRMISH_RACE2;
        const int refinery = kvwriters::SKIRMISH_REFINERY + race * kvwriters::SKIRMISH_RACE2;
        const int factory = kvwriters::SKIRMISH_FACTORY + race * kvwriters::SKIRMISH_RACE2;
        EXPECT_EQ(BuildingTemplates(*player), (std::set<int>{first, refinery, factory})) << "player " << race + 1;
        int refineries = 0;
        for (const ManagedPtr<Entity>& building : player->buildings)
            refineries += building && building->m_props->typeId == refinery && building->m_constructionLeft == 0;
        EXPECT_EQ(refineries, 2) << "player " << race + 1;
    }
    ASSERT_EQ(summary.GetPlayers().size(), 2u);
    for (const CMatchSummary::SPlayer& side : summary.GetPlayers()) {
        SCOPED_TRACE(side.id);
        EXPECT_EQ(side.buildingsCompleted, 2);
        EXPECT_GT(side.mineralsMined, 0);
        // Two workers from the headquarters and combat units from the factory.
        EXPECT_GT(side.unitsTrained, 2);
    }

    // The waves decide the match: one side loses everything.
    for (int t = 900; t < 3000; ++t) {
        runner.Tick();
        summary.Observe(*runner.GetGame());
    }
    const CMatchSummary::SPlayer& first = summary.GetPlayers()[0];
    const CMatchSummary::SPlayer& second = summary.GetPlayers()[1];
    EXPECT_GT(first.unitsLost + second.unitsLost, 0);
    EXPECT_TRUE((first.unitsLeft + first.buildingsLeft == 0) != (second.unitsLeft + second.buildingsLeft == 0))
        << summary.Format();
    EXPECT_NE(summary.Format().find("summary player 1 buildings 2 minerals "), std::string::npos) << summary.Format();
}

} // namespace

namespace {

// The skirmish saved with its mission script mid-wait (the per-tick
// function waits 30 ticks between steps) and started from the file in a
// fresh runner plays on as the match never saved: the script's globals,
// its waiting thread and the time left of its wait come back, and the
// per-tick function does not start a second time.
TEST_F(SkirmishTest, SavedMidScriptItPlaysOnAsTheMatchNeverSaved) {
    const int kTicks = 420;
    const int kSaveAt[] = {17, 152, 301};
    std::vector<uint64_t> never;
    std::vector<int> steps;
    {
        CMatchRunner runner;
        ASSERT_TRUE(runner.Load(setup));
        for (int tick = 1; tick <= kTicks; ++tick) {
            runner.Tick();
            never.push_back(runner.Hash(IStateSink::VIEW_PEER));
            for (int at : kSaveAt) {
                if (tick == at) {
                    ASSERT_TRUE(runner.Save("at" + std::to_string(at) + ".svd"));
                    steps.push_back(runner.GetServices()->GetScriptHost()->GetGlobalInt("step"));
                }
            }
        }
    }
    for (size_t i = 0; i < sizeof kSaveAt / sizeof kSaveAt[0]; ++i) {
        const int at = kSaveAt[i];
        CMatchRunner fresh;
        ASSERT_TRUE(fresh.Load(setup));
        ASSERT_TRUE(fresh.LoadSaved("at" + std::to_string(at) + ".svd"));
        CLuaScriptManager* host = fresh.GetServices()->GetScriptHost();
        EXPECT_EQ(host->GetGlobalInt("step"), steps[i]) << at;
        EXPECT_EQ(host->BusyThreadCount(), 1) << at;
        for (int tick = at + 1; tick <= kTicks; ++tick) {
            fresh.Tick();
            ASSERT_EQ(fresh.Hash(IStateSink::VIEW_PEER), never[size_t(tick - 1)])
                << "saved after tick " << at << ", first differs after tick " << tick;
        }
    }
}

} // namespace
