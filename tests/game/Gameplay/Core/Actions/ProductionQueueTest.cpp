/*
 * Checks the production queue of a building and the research state behind it, in a match with
 * known prices and job times. A queue is attached to a placed building and started, jobs enter
 * through AddToQueue, and ticks of 66 ms work on the front job; the tests then read the queue, the
 * player's money, counts and supply, and the units that came out. Payment and the unit count
 * happen on queueing while supply is taken on delivery, so a refused, cancelled or undeliverable
 * job must leave these in step. The second fixture calls EntityResearch directly, without a queue,
 * to check locks, levels, limits and which state belongs to the building and which to its player.
 */
#include "../Commands/ProductionMatchFixture.h"

#include "Gameplay/Core/Players/BoolWithReason.h"
#include "Gameplay/Core/Sync/CStateHash.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include <functional>

#include <vector>

namespace {

using quarn::core::vector3df;

class ProductionQueueTest : public ProductionMatchTest {
protected:
    // The default x leaves room for a second factory at 800, so one player can run two queues side
    // by side.
    ManagedPtr<Entity> Factory(int player = 1, float x = -800.f) { return Place(T_FACTORY, player, x, 0.f); }
};

// Payment happens on queueing: with a tank at 100 minerals and 20 energy, five jobs leave 500 and
// 900 before a single tick has run. The sixth call returns 0 and must not touch either sum.
TEST_F(ProductionQueueTest, SixthJobIsRefusedAndOnlyFiveArePaid) {
    ManagedPtr<Entity> factory = Factory();
    ActionTrainingResearch* queue = MakeQueue(factory, ActionTrainingResearch::JOB_UNIT);
    ASSERT_NE(nullptr, queue);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(1, queue->AddToQueue(T_TANK, ActionTrainingResearch::JOB_UNIT)) << i;
    EXPECT_EQ(0, queue->AddToQueue(T_TANK, ActionTrainingResearch::JOB_UNIT));
    EXPECT_EQ(5, queue->size(ActionTrainingResearch::JOB_BOTH));
    EXPECT_EQ(1000 - 5 * 100, Player(1).minerals);
    EXPECT_EQ(1000 - 5 * 20, Player(1).energy);
    // Five counted against the limit; supply is taken when a unit comes out.
    EXPECT_EQ(5, Player(1).counted[T_TANK]);
    EXPECT_EQ(0, Player(1).supplyUsed);
    // Each unit job reserved its own id.
    EXPECT_NE(queue->GetQueue()[0].id, queue->GetQueue()[1].id);
}

TEST_F(ProductionQueueTest, ProgressAndOvershootCarryOver) {
    ManagedPtr<Entity> factory = Factory();
    ActionTrainingResearch* queue = MakeQueue(factory, ActionTrainingResearch::JOB_UNIT);
    ASSERT_NE(nullptr, queue);
    // An empty queue has no front job to measure, so it reports -1 rather than 0, which would read
    // as a job just begun.
    EXPECT_EQ(-1, queue->CompletionPercent());
    ASSERT_EQ(1, queue->AddToQueue(T_TANK, ActionTrainingResearch::JOB_UNIT));
    Tick();
    // 100 + (-100 x 9934) / 10000, the quotient truncated toward zero.
    EXPECT_EQ(1, queue->CompletionPercent());

    // The tank keeps running in the first factory. It needs 10000 ms, so it cannot come out during
    // the 16 ticks below and disturb the supply check.
    ManagedPtr<Entity> other = Factory(1, 800.f);
    ActionTrainingResearch* packbots = MakeQueue(other, ActionTrainingResearch::JOB_UNIT);
    ASSERT_EQ(1, packbots->AddToQueue(T_PACKBOT, ActionTrainingResearch::JOB_UNIT));
    ASSERT_EQ(1, packbots->AddToQueue(T_PACKBOT, ActionTrainingResearch::JOB_UNIT));
    // Job length in ms: queued work + one per job, minus what was done.
    EXPECT_EQ(2 * 1000 + 2, packbots->ComputeQueueLengthMs(ActionTrainingResearch::JOB_BOTH));
    Tick(16); // 1056 ms: the first worker is out 56 ms early for the second
    EXPECT_EQ(1u, UnitsOf(1, T_PACKBOT).size());
    EXPECT_EQ(1, packbots->size(ActionTrainingResearch::JOB_UNIT));
    EXPECT_EQ(1000, packbots->GetJobTime());
    // Time left over from a finished job goes to the next one: 16 x 66 = 1056 ms, minus 1000 for
    // the first, leaves 56 ms already spent on the second. GetJobTime stays at the full length, so
    // progress is measured against 1000.
    EXPECT_EQ(1000 - 56, packbots->GetTimeLeft());
    // One packbot has come out and takes 1 supply; the second packbot and the tank, still queued,
    // take none.
    EXPECT_EQ(1, Player(1).supplyUsed);
}

TEST_F(ProductionQueueTest, CancellingRefundsAndStartsTheNextJobAfresh) {
    ManagedPtr<Entity> factory = Factory();
    ActionTrainingResearch* queue = MakeQueue(factory, ActionTrainingResearch::JOB_UNIT);
    ASSERT_EQ(1, queue->AddToQueue(T_TANK, ActionTrainingResearch::JOB_UNIT));
    ASSERT_EQ(1, queue->AddToQueue(T_PACKBOT, ActionTrainingResearch::JOB_UNIT));
    // Three ticks put 198 ms into the tank. That time must be lost with the cancelled job and not
    // carried over as an overshoot would be, so the packbot behind it starts with its full 1000
    // ms.
    Tick(3);
    queue->RemoveFromQueue(queue->GetQueue().front().id, ActionTrainingResearch::JOB_UNIT);
    // The tank's 100 minerals and 20 energy come back in full despite the work done; only the
    // packbot's 50 minerals stay paid.
    EXPECT_EQ(1000 - 50, Player(1).minerals);
    EXPECT_EQ(1000, Player(1).energy);
    EXPECT_EQ(1000, queue->GetTimeLeft());
    EXPECT_EQ(1000, queue->GetJobTime());
    // The cancelled tank no longer counts against its limit.
    EXPECT_EQ(0, Player(1).counted[T_TANK]);
    EXPECT_EQ(1, Player(1).counted[T_PACKBOT]);
    // An id nobody queued changes nothing.
    queue->RemoveFromQueue(12345, ActionTrainingResearch::JOB_UNIT);
    EXPECT_EQ(1, queue->size(ActionTrainingResearch::JOB_UNIT));
}

TEST_F(ProductionQueueTest, AUnitJobWaitsForSupplyAndResearchBehindItWaitsToo) {
    ManagedPtr<Entity> lab = Place(T_LAB, 1, -800.f, 0.f);
    // One combined queue: a unit job in front of a research.
    ActionTrainingResearch* queue = new ActionTrainingResearch(ActionTrainingResearch::JOB_BOTH);
    // The behavior is pushed before Start, so the queue has its building when it starts. The test
    // does not delete the queue, since the building holds it from here on.
    lab->PushBehavior(queue);
    queue->Start();
    ASSERT_EQ(1, queue->AddToQueue(T_TANK, ActionTrainingResearch::JOB_UNIT));
    ASSERT_EQ(1, queue->AddToQueue(R_LAB_A, ActionTrainingResearch::JOB_RESEARCH));
    // The cap drops only after both jobs are queued, so what is checked is the wait at the front
    // of the queue and not a refusal on adding.
    Player(1).supplyCap = 1;
    // 200 ticks are 13200 ms, more than the tank's 10000, yet the time left must not move: a job
    // blocked by supply does not count down.
    Tick(200);
    EXPECT_EQ(10000, queue->GetTimeLeft());
    EXPECT_TRUE(UnitsOf(1, T_TANK).empty());
    // A research counts as running from the moment it is queued, even while a unit job in front
    // holds it up.
    EXPECT_EQ(1, queue->GetResearch()->IsResearching(R_LAB_A));
    Player(1).supplyCap = 20;
    // The tank needs 152 ticks (152 x 66 = 10032 ms, as 151 give only 9966). The remaining 46
    // ticks, 3036 ms, are for the research behind it.
    Tick(152 + 46);
    EXPECT_EQ(1u, UnitsOf(1, T_TANK).size());
    EXPECT_EQ(1, queue->GetResearch()->IsResearchCompleted(R_LAB_A));
}

TEST_F(ProductionQueueTest, RefusalsPayNothing) {
    ManagedPtr<Entity> factory = Factory();
    ActionTrainingResearch* queue = MakeQueue(factory, ActionTrainingResearch::JOB_UNIT);
    struct SCase {
        const char* what;
        int row;
        int kind;
    } const cases[] = {
        // An index a job's byte cannot hold would name another template.
        {"index beyond a byte", 256 + T_TANK, ActionTrainingResearch::JOB_UNIT},
        {"negative index", -1, ActionTrainingResearch::JOB_UNIT},
        {"no such template", 200, ActionTrainingResearch::JOB_UNIT},
        {"research in a training queue", R_LAB_A, ActionTrainingResearch::JOB_RESEARCH},
        {"unknown kind", T_TANK, 4},
    };
    // The cases share one queue and one player, so a case that slipped through would also upset
    // the totals checked by the cases after it.
    for (const SCase& c : cases) {
        EXPECT_EQ(0, queue->AddToQueue(c.row, c.kind)) << c.what;
        EXPECT_EQ(1000, Player(1).minerals) << c.what;
        EXPECT_EQ(0, queue->size(ActionTrainingResearch::JOB_BOTH)) << c.what;
    }
    // One mineral short of the tank's price. The refusal must come before the unit is counted, or
    // the player's limit would fill up with tanks that were never queued.
    Player(1).minerals = 99;
    EXPECT_EQ(0, queue->AddToQueue(T_TANK, ActionTrainingResearch::JOB_UNIT));
    EXPECT_EQ(0, Player(1).counted[T_TANK]);
}

// A job keeps its template in a byte: a template beyond 255 that exists
// must be refused, not trained as the template its low byte names.
TEST_F(ProductionQueueTest, TemplatesBeyondAByteAreRefused) {
    namespace gdb = kvtest::gdb;
    // Fills the indices from the end of the fixture's templates up to 255 + TEMPLATE_COUNT, so
    // that 256 + T_TANK names a real template. Each one borrows the tank's build stats and gets
    // its own unique id.
    for (int t = TEMPLATE_COUNT; t < 256 + TEMPLATE_COUNT; ++t) {
        gdb::Unit u;
        u.typeId = t, u.hitPoints = 10, u.buildStats = T_TANK, u.uniqueId = UNIQUE_BASE + t;
        const std::vector<uint8_t> payload = kvtest::GameDbWriter::payload(u);
        ASSERT_EQ(GDB_STORED,
                  game->GetDatabase()->LoadTemplateInstance(gdb::UNIT, payload.data(), int(payload.size())));
    }
    ManagedPtr<Entity> factory = Factory();
    ActionTrainingResearch* queue = MakeQueue(factory, ActionTrainingResearch::JOB_UNIT);
    // The player's own check accepts this template, so the 0 returned below can only come from the
    // queue's byte limit and not from a missing template or requirement.
    ASSERT_TRUE(Player(1).CanBuildUnit(*game, 256 + T_TANK).IsOk());
    EXPECT_EQ(0, queue->AddToQueue(256 + T_TANK, ActionTrainingResearch::JOB_UNIT));
    EXPECT_EQ(0, queue->size(ActionTrainingResearch::JOB_BOTH));
    EXPECT_EQ(1000, Player(1).minerals);
}

// A unit that finds no room to come out is not paid for, counted or fed.
TEST_F(ProductionQueueTest, AUnitWithNoRoomGivesEverythingBack) {
    ManagedPtr<Entity> factory = Factory();
    ActionTrainingResearch* queue = MakeQueue(factory, ActionTrainingResearch::JOB_UNIT);
    ASSERT_EQ(1, queue->AddToQueue(T_PACKBOT, ActionTrainingResearch::JOB_UNIT));
    // Burned after the factory stands and the job is paid, so neither of those fails; only the
    // exit of the finished unit does.
    game->m_terrain->BurnRectangle(vector3df(-3200.f, -3200.f, 0.f), vector3df(3200.f, 3200.f, 0.f), true);
    // 1056 ms, just past the packbot's 1000, so the job finishes and tries to place its unit once.
    Tick(16);
    EXPECT_TRUE(UnitsOf(1, T_PACKBOT).empty());
    EXPECT_EQ(0, queue->size(ActionTrainingResearch::JOB_BOTH));
    EXPECT_EQ(1000, Player(1).minerals);
    EXPECT_EQ(0, Player(1).counted[T_PACKBOT]);
    EXPECT_EQ(0, Player(1).supplyUsed);
}

// Losing the building differs from cancelling: the money stays spent. The player's records must
// still be cleaned, or the research would stay in progress for good and the tank would go on using
// up its limit.
TEST_F(ProductionQueueTest, DestroyedBuildingCancelsResearchWithoutRefundAndUncountsUnits) {
    ManagedPtr<Entity> lab = Place(T_LAB, 1, -800.f, 0.f);
    ActionTrainingResearch* queue = new ActionTrainingResearch(ActionTrainingResearch::JOB_BOTH);
    lab->PushBehavior(queue);
    queue->Start();
    ASSERT_EQ(1, queue->AddToQueue(R_PLAYER, ActionTrainingResearch::JOB_RESEARCH));
    ASSERT_EQ(1, queue->AddToQueue(T_TANK, ActionTrainingResearch::JOB_UNIT));
    EXPECT_TRUE(Player(1).IsResearchInProgress(R_PLAYER));
    // Taken after both jobs are paid, so an equal value after the destruction means nothing was
    // refunded.
    const int minerals = Player(1).minerals;
    lab->DestroyEntity(*game->m_entityManager);
    EXPECT_FALSE(Player(1).IsResearchInProgress(R_PLAYER));
    EXPECT_EQ(minerals, Player(1).minerals);
    EXPECT_EQ(0, Player(1).counted[T_TANK]);
}

TEST_F(ProductionQueueTest, SavedQueueReadsBackWithItsResearchState) {
    ManagedPtr<Entity> lab = Place(T_LAB, 1, -800.f, 0.f);
    ActionTrainingResearch* queue = MakeQueue(lab, ActionTrainingResearch::JOB_RESEARCH);
    ASSERT_EQ(1, queue->AddToQueue(R_LAB_A, ActionTrainingResearch::JOB_RESEARCH));
    ASSERT_EQ(1, queue->AddToQueue(R_PLAYER, ActionTrainingResearch::JOB_RESEARCH));
    *queue->GetResearch()->FindUserData(R_LAB_B) = 77;
    Tick(3);

    // Saved through the base type, as the reader gets back an Action pointer and From then turns
    // it into the queue type.
    const Bytes bytes = Saved([&](RTSStream& out) { out << static_cast<const Action*>(queue); });
    Action* read = nullptr;
    ASSERT_TRUE(ReadBack(bytes, [&](RTSStream& in) { in >> read; }));
    ActionTrainingResearch* copy = ActionTrainingResearch::From(read);
    ASSERT_NE(nullptr, copy);
    // Resolving pointers comes after loading and before the research's building is compared with
    // the lab below.
    copy->PostLoadResolvePointers(*game->m_entityManager);
    EXPECT_EQ(queue->GetTimeLeft(), copy->GetTimeLeft());
    EXPECT_EQ(queue->GetJobTime(), copy->GetJobTime());
    EXPECT_EQ(1, copy->GetPlayerId());
    EXPECT_EQ(ActionTrainingResearch::JOB_RESEARCH, copy->GetJobMask());
    ASSERT_EQ(2u, copy->GetQueue().size());
    // A research job uses its research index as its id, unlike a unit job, which reserves a fresh
    // one.
    EXPECT_EQ(R_PLAYER, copy->GetQueue()[1].id);
    ASSERT_NE(nullptr, copy->GetResearch());
    EXPECT_TRUE(copy->GetResearch()->GetBuilding().SharesSlot(lab));
    EXPECT_EQ(1, copy->GetResearch()->IsResearching(R_LAB_A));
    EXPECT_EQ(77, *copy->GetResearch()->FindUserData(R_LAB_B));
    // The loaded queue was never pushed onto an entity, so the test owns it; copy points to the
    // same object and is dead after this.
    delete read;

    // A saved queue with more jobs than it can hold is refused.
    const Bytes bad = Saved([](RTSStream& out) {
        // Written by hand in the order and widths of a saved queue, ending in a job count of 9
        // against a limit of 5. If the format changes, this must change too, or the stream would
        // be refused for some other reason.
        out << quarn::u32(ACTION_TRAINING_RESEARCH) << quarn::s32(0) << quarn::s32(0) << 0.f << 0.f << quarn::u32(0);
        out << quarn::s32(0) << quarn::s32(0) << quarn::s32(1) << quarn::s32(2) << quarn::u16(9);
    });
    Action* refused = nullptr;
    EXPECT_FALSE(ReadBack(bad, [&](RTSStream& in) { in >> refused; }));
    EXPECT_EQ(nullptr, refused);
}

// Every field the queue keeps is simulation: each change reaches the peer
// view of the match's hash.
TEST_F(ProductionQueueTest, QueueAndResearchStateFeedThePeerHash) {
    ManagedPtr<Entity> lab = Place(T_LAB, 1, -800.f, 0.f);
    ActionTrainingResearch* queue = new ActionTrainingResearch(ActionTrainingResearch::JOB_BOTH);
    lab->PushBehavior(queue);
    queue->Start();
    // Hashes the whole match afresh on each call, so a difference between two calls comes from
    // what was changed in between.
    auto peerHash = [this]() {
        CStateHash hash(IStateSink::VIEW_PEER);
        VisitMatch(hash, *game);
        return hash.Value();
    };
    struct SCase {
        const char* what;
        std::function<void()> change;
    } const cases[] = {
        {"a unit job", [&] { queue->AddToQueue(T_TANK, ActionTrainingResearch::JOB_UNIT); }},
        {"a research job", [&] { queue->AddToQueue(R_LAB_A, ActionTrainingResearch::JOB_RESEARCH); }},
        {"time spent", [&] { queue->Run(TICK); }},
        {"an upgrade's user slot", [&] { *queue->GetResearch()->FindUserData(R_LAB_B) = 3; }},
        {"a stored worker", [&] { lab->StoredWorkerHealth().push_back(60); }},
    };
    // The changes build on each other, so their order matters: time can only be spent because a
    // unit job was queued first. That step runs the queue alone instead of ticking the match,
    // which would alter the hash through other state as well.
    for (const SCase& c : cases) {
        const uint64_t before = peerHash();
        c.change();
        EXPECT_NE(before, peerHash()) << c.what;
    }
}

// --- The research state of buildings.

class BuildingResearchTest : public ProductionMatchTest {};

// For "and" the first failure wins, so limit with locked gives limit. For "or" one success is
// enough, and with two failures the right one is kept, giving locked.
TEST_F(BuildingResearchTest, ReasonsCombine) {
    const BoolWithReason ok{0, 0}, limit{1, -1}, locked{7, 0};
    struct SCase {
        BoolWithReason left, right, andResult, orResult;
    } const cases[] = {
        {ok, ok, ok, ok},
        {ok, limit, limit, ok},
        {limit, ok, limit, ok},
        {limit, locked, limit, locked},
    };
    for (const SCase& c : cases) {
        // Both operators change their left side, so each works on its own copy.
        BoolWithReason a = c.left, o = c.left;
        EXPECT_EQ(c.andResult, a &= c.right);
        EXPECT_EQ(c.orResult, o |= c.right);
    }
}

TEST_F(BuildingResearchTest, PartnerLocksUntilCancelledAndForGoodOnceCompleted) {
    ManagedPtr<Entity> lab = Place(T_LAB, 1, -800.f, 0.f);
    // Stands alone without a queue, so starting, cancelling and completing are direct calls and
    // take no time.
    EntityResearch research(lab);
    EXPECT_EQ(3u, research.GetLocalUpgrades().size() + 1); // 1 and 2 here; 0 is the gathering building's
    EXPECT_TRUE(research.CanResearchItem(R_LAB_B).IsOk());
    ASSERT_TRUE(research.StartResearch(R_LAB_A));
    EXPECT_EQ((BoolWithReason{BoolWithReason::E_LOCKED, 0}), research.CanResearchItem(R_LAB_B));
    EXPECT_EQ((BoolWithReason{BoolWithReason::E_IN_PROGRESS, R_LAB_A}), research.CanResearchItem(R_LAB_A));
    EXPECT_FALSE(research.StartResearch(R_LAB_B));
    research.CancelResearch(R_LAB_A);
    EXPECT_TRUE(research.CanResearchItem(R_LAB_B).IsOk());
    ASSERT_TRUE(research.StartResearch(R_LAB_A));
    research.CompleteResearch(R_LAB_A);
    EXPECT_EQ(1, research.IsResearchCompleted(R_LAB_A));
    EXPECT_EQ(0, research.IsResearching(R_LAB_A));
    EXPECT_EQ((BoolWithReason{BoolWithReason::E_LOCKED, 0}), research.CanResearchItem(R_LAB_B));
    // Two upgrades here: no upgrade level is gained.
    EXPECT_EQ(0, lab->m_gatherCapacity);
    // The gathering building's upgrade is not this building's.
    EXPECT_EQ((BoolWithReason{BoolWithReason::E_NOT_OFFERED, 0}), research.CanResearchItem(R_GATHER_UPGRADE));
    // An upgrade not offered here has no user slot, so callers must expect null before they read
    // or write it.
    EXPECT_EQ(nullptr, research.FindUserData(R_GATHER_UPGRADE));
}

TEST_F(BuildingResearchTest, OnlyUpgradeRaisesTheBuildingLevelAndMaxLevelStops) {
    ManagedPtr<Entity> refinery = Place(T_GATHERING, 1, 800.f, 0.f);
    EntityResearch research(refinery);
    for (int level = 1; level <= 3; ++level) {
        ASSERT_TRUE(research.StartResearch(R_GATHER_UPGRADE)) << level;
        // Reports the level being worked on, not a plain yes: 1, then 2, then 3.
        EXPECT_EQ(level, research.IsResearching(R_GATHER_UPGRADE));
        research.CompleteResearch(R_GATHER_UPGRADE);
        EXPECT_EQ(level, refinery->m_gatherCapacity);
    }
    EXPECT_EQ((BoolWithReason{BoolWithReason::E_ALL_LEVELS_DONE, 3}), research.CanResearchItem(R_GATHER_UPGRADE));
    // Completing what is not running changes nothing, but still reports.
    host.events.clear();
    research.CompleteResearch(R_GATHER_UPGRADE);
    EXPECT_EQ(3, research.IsResearchCompleted(R_GATHER_UPGRADE));
    EXPECT_EQ(3, refinery->m_gatherCapacity);
    // The log was cleared just before, so this one entry comes from the repeated completion.
    EXPECT_EQ((std::vector<std::string>{"research achievement 0"}), host.events);
}

TEST_F(BuildingResearchTest, NegativeLimitComesAfterRunningAndMaxLevel) {
    ManagedPtr<Entity> lab = Place(T_LAB, 1, -800.f, 0.f);
    EntityResearch research(lab);
    // Started while the limit still allows it, because a negative limit would refuse the start.
    ASSERT_TRUE(research.StartResearch(R_LAB_B));
    game->GetDatabase()->Tech().GetResearch(R_LAB_B)->limit = -1;
    game->GetDatabase()->Tech().GetResearch(R_LAB_A)->limit = -1;
    // Both reasons apply now, and the running research is reported before the limit.
    EXPECT_EQ(BoolWithReason::E_IN_PROGRESS, research.CanResearchItem(R_LAB_B).type);
    research.CancelResearch(R_LAB_B);
    EXPECT_EQ((BoolWithReason{BoolWithReason::E_LIMIT, -1}), research.CanResearchItem(R_LAB_B));
    // Its partner was cancelled above, so no lock is left and the limit alone refuses this one.
    EXPECT_FALSE(research.StartResearch(R_LAB_A));
}

TEST_F(BuildingResearchTest, PlayerResearchGoesThroughTheOwner) {
    ManagedPtr<Entity> lab = Place(T_LAB, 1, -800.f, 0.f);
    ManagedPtr<Entity> factory = Place(T_FACTORY, 1, 800.f, 0.f);
    EntityResearch here(lab), there(factory);
    EXPECT_TRUE(there.GetLocalUpgrades().empty());
    ASSERT_TRUE(here.StartResearch(R_PLAYER));
    EXPECT_TRUE(Player(1).IsResearchInProgress(R_PLAYER));
    // Any building of the player sees the same state.
    EXPECT_EQ(1, there.IsResearching(R_PLAYER));
    EXPECT_EQ(BoolWithReason::E_IN_PROGRESS, there.CanResearchItem(R_PLAYER).type);
    // Player research keeps no slot in a building, so there is no user data to find even while it
    // runs.
    EXPECT_EQ(nullptr, there.FindUserData(R_PLAYER));
    // Completed through a different building than the one that started it; both only pass the call
    // on to their owner.
    there.CompleteResearch(R_PLAYER);
    EXPECT_EQ(1, Player(1).GetResearchLevel(R_PLAYER));
    EXPECT_EQ(1, here.IsResearchCompleted(R_PLAYER));
}

TEST_F(BuildingResearchTest, EmptyStateSavesFlagPlayerHandleAndEndMarker) {
    ManagedPtr<Entity> factory = Place(T_FACTORY, 2, 800.f, 0.f);
    EntityResearch research(factory);
    const Bytes saved = Saved([&](RTSStream& out) { out << static_cast<const EntityResearch*>(&research); });
    // Eleven bytes: 1 for the flag that an object follows, 4 for the player, 4 for the building's
    // id and 2 for the -1 that ends the list of upgrades.
    const Bytes expected = Saved([&](RTSStream& out) {
        out << quarn::u8(1) << quarn::s32(2) << quarn::s32(factory->m_id) << quarn::s16(-1);
    });
    EXPECT_EQ(expected, saved);

    const Bytes none = Saved([](RTSStream& out) { out << static_cast<const EntityResearch*>(nullptr); });
    EXPECT_EQ(Bytes(1, 0), none);
    // Starts out pointing at a live object, so null afterwards proves that the reader set it and
    // did not just leave it alone.
    EntityResearch* read = &research;
    EXPECT_TRUE(ReadBack(none, [&](RTSStream& in) { in >> read; }));
    EXPECT_EQ(nullptr, read);
}

} // namespace
