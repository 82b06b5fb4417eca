#include "SkirmishDataRoot.h"
#include "headlessmatch/CMatchRunner.h"
#include "headlessmatch/CMatchSummary.h"

#include "support/TempDataDir.h"
#include "writers/GameDbSample.h"
#include "writers/LevelDescriptionWriter.h"
#include "writers/SampleLevel.h"

#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include "Application/Data/RTSStream.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The skirmish level as tool_LevelWriter --skirmish --no-scripts writes it:
// no mission script drives either side, so player 2's moves are its
// computer player's alone, seated by the runner as the match's host makes
// it (the level's services, from the computer-player library).
class ComputerPlayerTest : public kvtest::TempDataDirTest {
protected:
    enum { AI_PLAYER = 2, RACE2_FACTORY = kvwriters::SKIRMISH_FACTORY + kvwriters::SKIRMISH_RACE2,
           RACE2_GUNNER = kvwriters::SKIRMISH_GUNNER + kvwriters::SKIRMISH_RACE2,
           RACE2_WORKER = kvwriters::SKIRMISH_WORKER + kvwriters::SKIRMISH_RACE2,
           RACE2_REFINERY = kvwriters::SKIRMISH_REFINERY + kvwriters::SKIRMISH_RACE2 };

    void SetUp() override {
        ASSERT_TRUE(kvtest::WriteSkirmishRoot(m_dir.path(), kvwriters::SLevelDescription(), 0, setup));
        setup.computerPlayers = {AI_PLAYER};
        // Race 1's factory, then its refinery: the computer player builds its race's.
        setup.buildingPatterns = {{1, kvwriters::SKIRMISH_FACTORY, kvwriters::SKIRMISH_REFINERY}};
    }

    static std::map<int, int> EntitiesByTemplate(const GamePlayer& player) {
        std::map<int, int> count;
        for (const CHandleList* list : {&player.units, &player.buildings})
            for (const ManagedPtr<Entity>& e : *list)
                if (e && e->m_props && e->m_constructionLeft == 0)
                    ++count[e->m_props->typeId];
        return count;
    }

    CMatchRunner::SSetup setup;
};

// Its master mind decides from the battle it simulates: against a side
// without an army it wins with nothing to lose, so it builds, researches and
// grows its economy, and trains only with 500 minerals and 300 energy, which
// the skirmish, without energy buildings, never gives it.
TEST_F(ComputerPlayerTest, AloneOnTheSkirmishItDecidesToBuildItsPattern) {
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    const Game& game = *runner.GetGame();
    const AI_Executor* ai = dynamic_cast<const AI_Executor*>(game.m_aiExecutors[AI_PLAYER]);
    ASSERT_NE(nullptr, ai) << "the level's services made it";
    EXPECT_EQ(2, ai->m_race) << "detected from its headquarters";
    EXPECT_EQ(1, ai->m_enemyId);
    EXPECT_EQ(14u, ai->GetActions().size());
    CMatchSummary summary;
    summary.Observe(game);
    for (int t = 0; t < 2500; ++t) {
        runner.Tick();
        summary.Observe(game);
    }
    const GamePlayer& player = *game.GetPlayerById(AI_PLAYER, true);
    const std::map<int, int> owned = EntitiesByTemplate(player);
    EXPECT_GE(owned.count(RACE2_FACTORY) ? owned.at(RACE2_FACTORY) : 0, 1) << "the pattern's factory, of its race";
    EXPECT_TRUE(ai->m_basePatternDone) << "every slot of the pattern is held";
    EXPECT_TRUE(ai->m_wouldWin);
    EXPECT_EQ(AI_Executor::AI_STRATEGY_BASE | AI_Executor::AI_STRATEGY_TIERS | AI_Executor::AI_STRATEGY_ECONOMY,
              ai->m_strategy);
    EXPECT_EQ(0u, owned.count(RACE2_GUNNER)) << "the random unit builder is switched off";
    // The other side, without a computer player or a script, did nothing.
    const GamePlayer& idle = *game.GetPlayerById(1, true);
    EXPECT_EQ(3u, idle.units.size());
}

// Two runs of the same match agree tick by tick, and the computer player's
// record read back into a fresh executor writes the same bytes.
TEST_F(ComputerPlayerTest, PlaysAlikeTwiceAndItsRecordReadsBack) {
    std::vector<uint64_t> hashes[2];
    for (int run = 0; run < 2; ++run) {
        CMatchRunner runner;
        ASSERT_TRUE(runner.Load(setup));
        for (int t = 0; t < 600; ++t) {
            runner.Tick();
            hashes[run].push_back(runner.Hash());
        }
        if (run == 1) {
            const AI_Executor* ai = dynamic_cast<const AI_Executor*>(runner.GetGame()->m_aiExecutors[AI_PLAYER]);
            ASSERT_NE(nullptr, ai);
            {
                RTSStream out(RTSStream::MODE_WRITE, "ai.sav");
                ai->Save(out);
                ASSERT_TRUE(out.Close());
            }
            AI_Executor copy;
            {
                RTSStream in(RTSStream::MODE_READ, "ai.sav");
                ASSERT_TRUE(copy.Load(in));
            }
            copy.PostLoadResolvePointers();
            {
                RTSStream out(RTSStream::MODE_WRITE, "copy.sav");
                copy.Save(out);
                ASSERT_TRUE(out.Close());
            }
            EXPECT_EQ(kvtest::readFile("data/ai.sav"), kvtest::readFile("data/copy.sav"));
            EXPECT_EQ(ai->GetActions().size(), copy.GetActions().size());
        }
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

// When the field of its refinery runs out, the computer player sells that
// refinery, once: it is gone on the next tick, and its other buildings
// stand.
TEST_F(ComputerPlayerTest, ARefineryWhoseFieldRanOutIsSoldOnce) {
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    Game& game = *runner.GetGame();
    GamePlayer& player = *game.GetPlayerById(AI_PLAYER, true);
    ManagedPtr<Entity> refinery;
    for (int t = 0; t < 4000 && !refinery; ++t) {
        runner.Tick();
        for (const ManagedPtr<Entity>& building : player.buildings)
            if (building && building->m_props && building->m_props->typeId == RACE2_REFINERY &&
                building->m_constructionLeft == 0 && building->m_attached)
                refinery = building;
    }
    ASSERT_TRUE(refinery) << "the pattern's refinery stands on its field";
    const int refineryId = refinery->m_id;
    const auto standing = [&player] {
        int n = 0;
        for (const ManagedPtr<Entity>& building : player.buildings)
            n += building ? 1 : 0;
        return n;
    };
    const int buildings = standing();
    // Its field runs out: the field is gone.
    refinery->m_attached->DestroyEntity(*game.m_entityManager);
    runner.Tick();
    EXPECT_FALSE(game.m_entityManager->FindEntity(refineryId)) << "sold";
    EXPECT_EQ(buildings - 1, standing()) << "that refinery alone";
    // Nothing else is sold on the ticks after.
    for (int t = 0; t < 20; ++t)
        runner.Tick();
    EXPECT_GE(standing(), buildings - 1);
}

} // namespace
