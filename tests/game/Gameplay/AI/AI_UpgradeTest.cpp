#include "AICombatFixture.h"

#include "Gameplay/AI/AI_MasterMind.h"
#include "Gameplay/AI/AI_UpgradePopCap.h"
#include "Gameplay/AI/AI_UpgradeUnitTier.h"
#include "Gameplay/Core/Actions/ActionTrainingResearch.h"
#include "Gameplay/Core/Sync/MatchState.h"

namespace {

// Researches up to 59: the tier ones (53, 54) and the supply cap (27) at the
// headquarters for the cost of a garrison (150 + 50), custom upgrade 32 at
// the garrison; the supply cap has two levels, the second at a tank's cost
// (100 + 20).
class AI_UpgradeTest : public AICombatTest {
protected:
    int ResearchCount() const override { return 60; }
    void DescribeResearch(int index, kvtest::gdb::Research& research) override {
        if (index == 53 || index == 54 || index == 27)
            research.levelCosts[0] = int16_t(T_GARRISON);
        if (index == 27) {
            research.levelCount = 2;
            research.levelCosts[1] = int16_t(T_TANK);
        }
        if (index == 32)
            research.researcher = int16_t(T_GARRISON);
    }

    void SetUp() override {
        AICombatTest::SetUp();
        hq1 = Place(T_HQ, AI, 300.f, 300.f);
        hq2 = Place(T_HQ, AI, 1500.f, 300.f);
        Executor().m_strategy = -1;
    }
    void TearDown() override {
        hq1 = hq2 = ManagedPtr<Entity>();
        AICombatTest::TearDown();
    }

    // The research jobs queued at the building, in order.
    std::vector<int> Queued(const ManagedPtr<Entity>& building) {
        std::vector<int> jobs;
        const ActionTrainingResearch* queue = ActionTrainingResearch::From(
            building->FindTrainingResearchBehavior(*game, ActionTrainingResearch::JOB_RESEARCH, false));
        if (queue)
            for (const ActionTrainingResearch::JOB_TYPE& job : queue->GetQueue())
                if (job.kind == ActionTrainingResearch::JOB_RESEARCH)
                    jobs.push_back(job.index);
        return jobs;
    }

    ManagedPtr<Entity> hq1, hq2;
};

// Infantry, vehicle, air, then the race's own list, one step a run: a tier
// waits for its enabling building and for the money, is queued at every
// command centre and counted once for each, though a research runs in one
// queue at a time; the air tier waits for an airbase; the custom list
// advances once for each building that researches an entry.
TEST_F(AI_UpgradeTest, TierResearcherWalksTheTiersThenTheCustomList) {
    AI_Executor& ai = Executor();
    AI_UpgradeUnitTier tier;
    tier.Init(&ai);
    Building(T_FACTORY, AI, 900.f, 900.f);

    // Without a garrison the vehicle tier is never reached, however often.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, tier.Run());
    EXPECT_EQ(0, tier.m_infantryQueued + tier.m_vehicleQueued);
    EXPECT_TRUE(Queued(hq1).empty());

    const ManagedPtr<Entity> garrison = Building(T_GARRISON, AI, 900.f, 300.f);
    Player(AI).SetResourcesValue(149, 100, 0, 20);
    tier.Run();
    EXPECT_EQ(0, tier.m_infantryQueued) << "one short of its cost";
    EXPECT_EQ(150, tier.m_cost.minerals);
    EXPECT_EQ(50, tier.m_cost.energy);
    Player(AI).SetResourcesValue(1000, 1000, 0, 20);
    tier.Run();
    EXPECT_EQ(2, tier.m_infantryQueued) << "two command centres, whatever their queues answer";
    EXPECT_EQ((std::vector<int>{53}), Queued(hq1));
    EXPECT_TRUE(Queued(hq2).empty()) << "a research runs in one place at a time";
    EXPECT_EQ(1000 - 150, Player(AI).minerals) << "the queue paid";

    tier.Run();
    EXPECT_EQ(2, tier.m_vehicleQueued);
    EXPECT_EQ((std::vector<int>{53, 54}), Queued(hq1));

    ai.m_strategy = AI_Executor::AI_STRATEGY_UNITS;
    tier.Run();
    EXPECT_EQ(0, tier.m_airQueued) << "the tiers bit is off";
    ai.m_strategy = -1;
    // Race 1 has no airbase here: the air tier stays where it is.
    tier.Run();
    tier.Run();
    EXPECT_EQ(0, tier.m_airQueued);
    EXPECT_EQ(0, tier.m_customIndex);

    // Once research 54 is done the custom list starts: 24 at both
    // headquarters moves two entries on, past 32, to 34.
    Player(AI).StartResearch(*game, 54);
    Player(AI).CompleteResearch(*game, 54);
    tier.Run();
    EXPECT_EQ(2, tier.m_customIndex);
    EXPECT_EQ((std::vector<int>{53, 54, 24}), Queued(hq1));
    tier.m_customIndex = 1;
    tier.Run();
    EXPECT_EQ(2, tier.m_customIndex) << "32 at the one garrison";
    EXPECT_EQ((std::vector<int>{32}), Queued(garrison));
    tier.m_customIndex = AI_UpgradeUnitTier::CUSTOM_UPGRADES;
    EXPECT_EQ(0, tier.Run()) << "past the end: nothing more";
}

// The supply cap: queue level 1 once affordable, wait for the player's level
// to rise, queue level 2 at its own cost, wait, then nothing more.
TEST_F(AI_UpgradeTest, PopCapResearcherQueuesTwoLevelsAndWaitsForEach) {
    AI_Executor& ai = Executor();
    AI_UpgradePopCap cap;
    cap.Init(&ai);
    ai.m_strategy = AI_Executor::AI_STRATEGY_UNITS;
    cap.Run();
    EXPECT_TRUE(Queued(hq1).empty()) << "the supply-cap bit is off";

    ai.m_strategy = AI_Executor::AI_STRATEGY_POP_CAP;
    cap.Run();
    EXPECT_TRUE(cap.m_pending);
    EXPECT_EQ((std::vector<int>{27}), Queued(hq1));
    EXPECT_EQ(150, cap.m_cost.minerals);
    cap.Run();
    EXPECT_EQ(0, cap.m_level) << "waiting for the research";

    for (int i = 0; i < 200 && Player(AI).GetResearchLevel(27) < 1; ++i)
        Tick();
    ASSERT_EQ(1, Player(AI).GetResearchLevel(27)) << "the queue carried it out";
    cap.Run();
    EXPECT_EQ(1, cap.m_level);
    EXPECT_FALSE(cap.m_pending);
    cap.Run();
    EXPECT_TRUE(cap.m_pending);
    EXPECT_EQ(100, cap.m_cost.minerals) << "the second level's cost";
    for (int i = 0; i < 200 && Player(AI).GetResearchLevel(27) < 2; ++i)
        Tick();
    ASSERT_EQ(2, Player(AI).GetResearchLevel(27));
    cap.Run();
    EXPECT_EQ(2, cap.m_level);
    const int minerals = Player(AI).minerals;
    cap.Run();
    EXPECT_FALSE(cap.m_pending) << "level 2 is the last";
    EXPECT_EQ(minerals, Player(AI).minerals);

    ai.m_race = 0;
    AI_UpgradePopCap unknown;
    unknown.Init(&ai);
    unknown.Run();
    EXPECT_FALSE(unknown.m_pending) << "a race without a table researches nothing";
}

// The custom position is not in the record: it goes into the continuation
// block, so a loaded match goes on with the next entry; a negative position
// there is refused. The counters reach the state hash.
TEST_F(AI_UpgradeTest, TierResearcherKeepsItsCustomPositionThroughASave) {
    AI_Executor& ai = Executor();
    AI_UpgradeUnitTier* tier = new AI_UpgradeUnitTier;
    ai.AddAction(tier);
    tier->m_infantryQueued = 1, tier->m_vehicleQueued = 2, tier->m_airQueued = 3, tier->m_customIndex = 4;
    const uint64_t hash = HashMatch(*game, IStateSink::VIEW_PEER);
    tier->m_customIndex = 5;
    EXPECT_NE(hash, HashMatch(*game, IStateSink::VIEW_PEER));
    tier->m_customIndex = 4;

    const Bytes record = Saved([&](RTSStream& out) { ai.Save(out); });
    const Bytes continuation = Saved([&](RTSStream& out) { ai.WriteContinuation(out); });
    std::unique_ptr<AI_Executor> loaded(AI_Executor::CreateForLoad(game, AI));
    ASSERT_TRUE(ReadBack(record, [&](RTSStream& in) { return loaded->Load(in); }));
    const AI_UpgradeUnitTier* back =
        static_cast<const AI_UpgradeUnitTier*>(loaded->FindAction(AI_ACTION_UPGRADE_UNIT_TIER, false));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(3, back->m_airQueued);
    EXPECT_EQ(0, back->m_customIndex) << "the record alone starts the list again";
    EXPECT_TRUE(ReadBack(continuation, [&](RTSStream& in) { return loaded->ReadContinuation(in); }));
    EXPECT_EQ(4, back->m_customIndex);

    tier->m_customIndex = -1;
    const Bytes damaged = Saved([&](RTSStream& out) { ai.WriteContinuation(out); });
    EXPECT_FALSE(ReadBack(damaged, [&](RTSStream& in) { return loaded->ReadContinuation(in); }));
    EXPECT_EQ(4, back->m_customIndex) << "kept";
}

// The skirmish player in a running match: its master mind decides on the
// first tick from the battle it simulates, and the tier researcher follows
// the word it wrote; when the enemy grows strong enough to win, the next
// decision switches research off.
TEST_F(AI_UpgradeTest, SkirmishPlayerDecidesItsStrategyAndResearches) {
    delete game->m_aiExecutors[AI];
    game->m_aiExecutors[AI] = nullptr;
    Building(T_GARRISON, AI, 900.f, 300.f);
    for (int i = 0; i < 4; ++i)
        Unit(AI, 100.f, &gun, nullptr, T_TANK, EML_GROUND, 600.f + 60.f * float(i), 900.f);
    AI_Executor* ai = AI_Executor::Create(game, AI, 1, AI_Executor::TYPE_SKIRMISH, 0, -1);
    ASSERT_NE(nullptr, ai);
    game->m_aiExecutors[AI] = ai;
    ai->m_enemyId = ENEMY;
    ASSERT_EQ(-1, ai->m_strategy);

    Tick();
    EXPECT_TRUE(ai->m_wouldWin);
    EXPECT_NE(0, ai->m_strategy & AI_Executor::AI_STRATEGY_TIERS) << ai->m_strategy << ": a clear win researches";
    EXPECT_EQ((std::vector<int>{53}), Queued(hq1)) << "the infantry tier";
    const AI_UpgradeUnitTier* tier =
        static_cast<const AI_UpgradeUnitTier*>(ai->FindAction(AI_ACTION_UPGRADE_UNIT_TIER, false));
    ASSERT_NE(nullptr, tier);
    EXPECT_EQ(2, tier->m_infantryQueued);

    // An enemy army far away that would win.
    for (int i = 0; i < 3; ++i)
        Unit(ENEMY, 2000.f, &gun, nullptr, T_TANK, EML_GROUND, 5500.f, 5500.f + 60.f * float(i));
    const AI_MasterMind* mind = static_cast<const AI_MasterMind*>(ai->FindAction(AI_ACTION_MASTER_MIND, false));
    ASSERT_NE(nullptr, mind);
    for (int i = 0; i < 200 && ai->m_wouldWin; ++i)
        Tick();
    EXPECT_FALSE(ai->m_wouldWin) << "the next decision sees the defeat";
    EXPECT_EQ(0, ai->m_strategy & AI_Executor::AI_STRATEGY_TIERS);
    Building(T_FACTORY, AI, 900.f, 900.f);
    Tick(3);
    EXPECT_EQ(0, tier->m_vehicleQueued) << "no research while the word says so";
}

} // namespace
