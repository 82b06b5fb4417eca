#include "AIMatchFixture.h"

#include "Gameplay/AI/AI_ActionDefendArea.h"
#include "Gameplay/AI/AI_ScoutBase.h"
#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Match/CMatchRandom.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include <cmath>

namespace {

// The computer player (2) fights player 1; player 3 is hostile too.
class AI_DefenceScoutTest : public AIMatchTest {
protected:
    enum { ENEMY = 1 };

    void SetUp() override {
        AIMatchTest::SetUp();
        Executor().m_enemyId = ENEMY;
    }

    template <class TAction>
    TAction& Add(TAction* action) {
        Executor().AddAction(action);
        return *action;
    }

    // The point of the unit's go-to, when that is its current order, or of
    // its attack-move (under the guard it carries on top).
    static bool OrderPoint(const ManagedPtr<Entity>& e, int type, quarn::core::vector2df& point) {
        if (!e || (type == ACTION_GO_TO && e->GetActionType() != ACTION_GO_TO))
            return false;
        const Action* order = e->FindActionByType(type);
        return order && order->GetTargetPoint(point);
    }
    static float Distance(const quarn::core::vector2df& a, const Entity& b) {
        return std::sqrt((a.X - b.m_position.X) * (a.X - b.m_position.X) +
                         (a.Y - b.m_position.Y) * (a.Y - b.m_position.Y));
    }
    // Whether the unit's current order is an attack-move to the entity's spot.
    static bool SentTo(const ManagedPtr<Entity>& unit, const Entity& target) {
        quarn::core::vector2df point;
        return OrderPoint(unit, ACTION_ATTACK_AREA, point) && Distance(point, target) < 300.f;
    }
    // The map spans -3200 to 3200: the tests lay their scenes out on 0 to 6000.
    ManagedPtr<Entity> Put(int type, int player, float x, float y) { return Place(type, player, x - 3000.f, y - 3000.f); }
    void Hit(const ManagedPtr<Entity>& victim, const ManagedPtr<Entity>& attacker) {
        victim->SetLastAggressor(*game, attacker);
        ASSERT_LT(0, victim->m_aggressionTimer);
    }
};

// The fighters the defender sends: idle, free and not held by an animation;
// busy, reserved or held ones, and workers, keep what they do.
TEST_F(AI_DefenceScoutTest, AnAttackedBuildingSendsEveryIdleFreeFighterAndOnlyThose) {
    Add(new AI_ActionDefendArea);
    const ManagedPtr<Entity> factory = Put(T_FACTORY, AI, 1000.f, 1000.f);
    const ManagedPtr<Entity> attacker = Put(T_TANK, ENEMY, 3000.f, 3000.f);
    const ManagedPtr<Entity> idle = Put(T_TANK, AI, 1400.f, 1000.f);
    const ManagedPtr<Entity> idleGunner = Put(T_GUNNER, AI, 1400.f, 1400.f);
    const ManagedPtr<Entity> reserved = Put(T_TANK, AI, 1600.f, 1000.f);
    reserved->m_aiWord1 = AI_Executor::RESERVED_ATTACKER;
    const ManagedPtr<Entity> held = Put(T_TANK, AI, 1800.f, 1000.f);
    held->m_blocked = 1;
    const ManagedPtr<Entity> walking = Put(T_TANK, AI, 2000.f, 1000.f);
    ASSERT_TRUE(walking->IssueMoveAction(*game->m_entityManager, quarn::core::vector2df(-1000.f, -1000.f), true, nullptr));
    const ManagedPtr<Entity> worker = Put(T_WORKER, AI, 1200.f, 1200.f);

    Executor().Update();
    EXPECT_FALSE(SentTo(idle, *attacker)) << "nobody attacked yet";

    Hit(factory, attacker);
    Executor().Update();
    EXPECT_TRUE(SentTo(idle, *attacker));
    EXPECT_TRUE(SentTo(idleGunner, *attacker));
    EXPECT_FALSE(SentTo(reserved, *attacker));
    EXPECT_FALSE(SentTo(held, *attacker));
    EXPECT_EQ(ACTION_GO_TO, walking->GetActionType()) << "a fighter on its way is not idle";
    EXPECT_FALSE(SentTo(worker, *attacker));
    EXPECT_EQ(AI_Executor::RESERVED_NONE, idle->m_aiWord1) << "the defender claims nobody";

    // While the building's aggressor timer runs, the next tick sees the
    // fighters already on their way (not idle) and leaves their orders.
    const Action* order = idle->m_actions.front();
    Executor().Update();
    ASSERT_FALSE(idle->m_actions.empty());
    EXPECT_EQ(order, idle->m_actions.front());

    // Once the aggressor link has run out, nobody is sent.
    const ManagedPtr<Entity> late = Put(T_TANK, AI, 1400.f, 1800.f);
    factory->m_aggressionTimer = 0;
    Executor().Update();
    EXPECT_FALSE(late->FindActionByType(ACTION_ATTACK_AREA));
}

// The building scan answers the first attacked building and stops; the
// worker scan runs on every tick besides and answers the first attacked
// free worker, never a reserved one.
TEST_F(AI_DefenceScoutTest, TheFirstAttackedBuildingAndTheFirstAttackedFreeWorkerAreAnswered) {
    Add(new AI_ActionDefendArea);
    const struct {
        const char* what;
        bool firstBuilding, secondBuilding, reservedWorker, freeWorker;
        int expected; // index into attackers, -1 nobody sent
    } cases[] = {
        {"nothing attacked", false, false, false, false, -1},
        {"the first attacked building wins", true, true, false, true, 0},
        {"a later building when the first is left alone", false, true, false, false, 1},
        {"a free worker when no building is attacked", false, false, true, true, 3},
        {"a reserved worker is nobody's business", false, false, true, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> ids;
        for (const CHandleList* list : {&Player(AI).units, &Player(AI).buildings, &Player(ENEMY).units})
            for (const ManagedPtr<Entity>& e : *list)
                ids.push_back(e->GetId());
        for (int id : ids)
            game->m_entityManager->RemoveEntity(id);
        const ManagedPtr<Entity> buildings[] = {Put(T_FACTORY, AI, 1000.f, 1000.f),
                                                Put(T_GARRISON, AI, 1000.f, 3000.f)};
        const ManagedPtr<Entity> reservedWorker = Put(T_WORKER, AI, 1400.f, 1400.f);
        reservedWorker->m_aiWord1 = AI_Executor::RESERVED_BUILDER;
        const ManagedPtr<Entity> freeWorker = Put(T_WORKER, AI, 1600.f, 1400.f);
        const ManagedPtr<Entity> attackers[] = {
            Put(T_TANK, ENEMY, 5000.f, 1000.f), Put(T_TANK, ENEMY, 5000.f, 3000.f),
            Put(T_TANK, ENEMY, 5000.f, 5000.f), Put(T_TANK, ENEMY, 3000.f, 5000.f)};
        if (c.firstBuilding)
            Hit(buildings[0], attackers[0]);
        if (c.secondBuilding)
            Hit(buildings[1], attackers[1]);
        if (c.reservedWorker)
            Hit(reservedWorker, attackers[2]);
        if (c.freeWorker)
            Hit(freeWorker, attackers[3]);
        const ManagedPtr<Entity> fighter = Put(T_TANK, AI, 2000.f, 2000.f);
        Executor().Update();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(i == c.expected, SentTo(fighter, *attackers[i])) << "attacker " << i;
    }
}

// The scout's wait: one draw of the match's generator below max - min,
// counted down by the tick's length, tested before the subtraction; with the
// skirmish's bounds the draw (below 65536) never reaches the upper part.
TEST_F(AI_DefenceScoutTest, TheScoutWaitsItsDrawnDelayThenTakesTheFirstFreeWorker) {
    const struct {
        int minDelay, maxDelay;
        quarn::u32 seed;
    } cases[] = {
        {60000, 180000, 12345u},
        {60000, 180000, 0xFFFFFFFFu},
        {1000, 1500, 777u},
        {2000, 2000, 5u}, // no range: the wait is the shortest
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minDelay << " to " << c.maxDelay << " seed " << c.seed);
        Executor().ResetActions();
        for (const ManagedPtr<Entity>& e : Player(AI).units)
            e->m_aiWord1 = AI_Executor::RESERVED_BUILDER;
        AI_ScoutBase& scout = Add(new AI_ScoutBase(c.minDelay, c.maxDelay));
        game->m_seed.SetSeed(c.seed);
        CMatchRandom expected(c.seed);
        const int wait = c.minDelay + expected.Below(c.maxDelay - c.minDelay);

        Executor().Update();
        EXPECT_EQ(AI_ScoutBase::STATE_WAIT, scout.m_state);
        EXPECT_EQ(wait, scout.m_countdown);
        EXPECT_EQ(expected.GetSeed(), game->m_seed.GetSeed()) << "one draw";
        if (c.maxDelay == 180000) {
            EXPECT_LE(60000, wait);
            EXPECT_GT(60000 + 65536, wait);
        }
        // A reserved worker first in the list is passed over.
        const ManagedPtr<Entity> busy = Put(T_WORKER, AI, 1000.f, 1000.f);
        busy->m_aiWord1 = AI_Executor::RESERVED_GATHERER;
        const ManagedPtr<Entity> free = Put(T_WORKER, AI, 1200.f, 1000.f);
        int runs = 1;
        while (scout.m_state == AI_ScoutBase::STATE_WAIT && runs < 10000) {
            Executor().Update();
            ++runs;
        }
        // Runs: the draw, ceil(wait / 66) subtractions, and the one that sees 0 or less.
        EXPECT_EQ(1 + (wait + TICK - 1) / TICK + 1, runs);
        EXPECT_EQ(AI_ScoutBase::STATE_CHOOSE_SCOUT, scout.m_state);
        Executor().Update();
        EXPECT_EQ(AI_ScoutBase::STATE_FIND_MAIN_BUILDING, scout.m_state);
        EXPECT_EQ(free.get(), scout.m_unit.get());
        EXPECT_EQ(AI_Executor::RESERVED_SCOUT, free->m_aiWord1);
        EXPECT_EQ(AI_Executor::RESERVED_GATHERER, busy->m_aiWord1);
    }
}

// The scout's round: the first enemy main building by player and list
// order, then that player's gathering building farthest from its last
// headquarters, then the main buildings again; when its walk ends or is
// replaced it moves on; when it dies a new wait begins; with nothing to
// look at it stays.
TEST_F(AI_DefenceScoutTest, TheScoutVisitsTheMainBuildingThenTheOutermostGatheringAndStartsAgain) {
    AI_ScoutBase& scout = Add(new AI_ScoutBase(1000, 2000));
    const ManagedPtr<Entity> worker = Put(T_WORKER, AI, 1000.f, 1000.f);
    // Player 1 (index 0) comes first: its gathering building is no goal, its factory is.
    Put(T_REFINERY, ENEMY, 4400.f, 5000.f);
    const ManagedPtr<Entity> factory = Put(T_FACTORY, ENEMY, 5000.f, 3000.f);
    Put(T_HQ, ENEMY, 3000.f, 5000.f);
    const ManagedPtr<Entity> lastHq = Put(T_HQ, ENEMY, 5000.f, 5000.f);
    const ManagedPtr<Entity> nearRefinery = Put(T_REFINERY, ENEMY, 5000.f, 4200.f);
    const ManagedPtr<Entity> farRefinery = Put(T_REFINERY, ENEMY, 1800.f, 5000.f);
    Put(T_HQ, 3, 1000.f, 5000.f);

    scout.m_state = AI_ScoutBase::STATE_CHOOSE_SCOUT;
    Executor().Update();
    ASSERT_EQ(worker.get(), scout.m_unit.get());
    Executor().Update();
    quarn::core::vector2df point;
    ASSERT_TRUE(OrderPoint(worker, ACTION_GO_TO, point));
    EXPECT_GT(300.f, Distance(point, *factory));
    EXPECT_EQ(AI_ScoutBase::STATE_GO_TO_MAIN_BUILDING, scout.m_state);
    EXPECT_EQ(ENEMY, scout.m_scoutedPlayer);

    Executor().Update();
    EXPECT_EQ(AI_ScoutBase::STATE_GO_TO_MAIN_BUILDING, scout.m_state) << "it waits while it walks";
    worker->ResetActions();
    Executor().Update();
    EXPECT_EQ(AI_ScoutBase::STATE_FIND_GATHERING, scout.m_state) << "a walk that ended";
    Executor().Update();
    EXPECT_EQ(AI_ScoutBase::STATE_GO_TO_GATHERING, scout.m_state);
    ASSERT_TRUE(OrderPoint(worker, ACTION_GO_TO, point));
    EXPECT_GT(300.f, Distance(point, *farRefinery)) << "the one farthest from the last headquarters";
    (void)nearRefinery;
    (void)lastHq;

    // A replacing order that is not a go-to moves the scout on as well.
    worker->ResetActions();
    Executor().Update();
    EXPECT_EQ(AI_ScoutBase::STATE_AGAIN, scout.m_state);
    Executor().Update();
    EXPECT_EQ(AI_ScoutBase::STATE_FIND_MAIN_BUILDING, scout.m_state);

    // No main building left: the scout stays in the search, without orders.
    std::vector<int> goals;
    for (int player : {int(ENEMY), 3})
        for (const ManagedPtr<Entity>& e : Player(player).buildings)
            if (e->m_props->typeId != T_REFINERY)
                goals.push_back(e->GetId());
    for (int id : goals)
        game->m_entityManager->RemoveEntity(id);
    worker->ResetActions();
    Executor().Update();
    Executor().Update();
    EXPECT_EQ(AI_ScoutBase::STATE_FIND_MAIN_BUILDING, scout.m_state);
    EXPECT_EQ(-1, scout.m_scoutedPlayer);
    EXPECT_TRUE(worker->m_actions.empty());

    // The scout dies: a new wait, and its successor is another worker.
    game->m_entityManager->RemoveEntity(worker->GetId());
    Executor().Update();
    EXPECT_EQ(AI_ScoutBase::STATE_DRAW_WAIT, scout.m_state);
    Executor().Update();
    EXPECT_EQ(AI_ScoutBase::STATE_WAIT, scout.m_state);
    EXPECT_FALSE(scout.m_unit);
}

// The scout's fields reach the state hash, its record keeps them, and a
// record with a negative wait or a state outside the cycle is refused.
TEST_F(AI_DefenceScoutTest, TheScoutsFieldsAreHashedAndSaved) {
    AI_ScoutBase& scout = Add(new AI_ScoutBase(60000, 180000));
    const ManagedPtr<Entity> worker = Put(T_WORKER, AI, 1000.f, 1000.f);
    scout.m_unit = worker;
    scout.m_countdown = 4321, scout.m_state = AI_ScoutBase::STATE_GO_TO_GATHERING, scout.m_scoutedPlayer = ENEMY;
    const uint64_t before = HashMatch(*game);
    scout.m_countdown = 4320;
    EXPECT_NE(before, HashMatch(*game));
    scout.m_countdown = 4321;
    EXPECT_EQ(before, HashMatch(*game));

    const Bytes bytes = Saved([&](RTSStream& out) { WriteAIAction(out, &scout); });
    std::unique_ptr<AI_Action> loaded;
    ASSERT_TRUE(ReadBack(bytes, [&](RTSStream& in) {
        loaded.reset(ReadAIAction(in, Executor()));
        return loaded != nullptr;
    }));
    loaded->PostLoadResolvePointers();
    const AI_ScoutBase& copy = static_cast<const AI_ScoutBase&>(*loaded);
    EXPECT_EQ(worker.get(), copy.m_unit.get());
    EXPECT_EQ(60000, copy.m_minDelay);
    EXPECT_EQ(180000, copy.m_maxDelay);
    EXPECT_EQ(4321, copy.m_countdown);
    EXPECT_EQ(AI_ScoutBase::STATE_GO_TO_GATHERING, copy.m_state);
    EXPECT_EQ(ENEMY, copy.m_scoutedPlayer);

    const struct {
        const char* what;
        int minDelay, maxDelay, state;
    } damaged[] = {
        {"a negative shortest wait", -5, 180000, AI_ScoutBase::STATE_WAIT},
        {"a negative longest wait", 60000, -1, AI_ScoutBase::STATE_WAIT},
        {"a state before the cycle", 60000, 180000, -1},
        {"a state after it", 60000, 180000, AI_ScoutBase::E_STATE_COUNT},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        scout.m_minDelay = d.minDelay, scout.m_maxDelay = d.maxDelay, scout.m_state = d.state;
        const Bytes bad = Saved([&](RTSStream& out) { WriteAIAction(out, &scout); });
        EXPECT_FALSE(ReadBack(bad, [&](RTSStream& in) {
            std::unique_ptr<AI_Action> refused(ReadAIAction(in, Executor()));
            return refused != nullptr;
        }));
    }
}

// In a running match with the skirmish set-up the computer player answers
// an attack on its base with its fighters, and sends out a scout within the
// skirmish's wait.
TEST_F(AI_DefenceScoutTest, ASkirmishPlayerDefendsItsBaseAndScoutsTheEnemy) {
    delete game->m_aiExecutors[AI];
    game->m_aiExecutors[AI] = nullptr;
    Put(T_HQ, AI, 1000.f, 1000.f);
    const ManagedPtr<Entity> factory = Put(T_FACTORY, AI, 1800.f, 1000.f);
    std::vector<ManagedPtr<Entity>> workers;
    for (int i = 0; i < 6; ++i)
        workers.push_back(Put(T_WORKER, AI, 1000.f + 150.f * float(i), 1600.f));
    const ManagedPtr<Entity> fighter = Put(T_TANK, AI, 1400.f, 2000.f);
    Put(T_HQ, ENEMY, 5400.f, 5400.f);
    const ManagedPtr<Entity> attacker = Put(T_GUNNER, ENEMY, 3400.f, 1000.f);
    game->m_aiExecutors[AI] = AI_Executor::Create(game, AI, 0, AI_Executor::TYPE_SKIRMISH, 0, -1);
    ASSERT_NE(nullptr, game->m_aiExecutors[AI]);
    Executor().m_enemyId = ENEMY;

    Tick();
    Hit(factory, attacker);
    Tick();
    EXPECT_TRUE(SentTo(fighter, *attacker));

    // 60000 + at most 65535 ms of waiting, and the state changes.
    const int ticks = (60000 + 65536) / TICK + 10;
    ManagedPtr<Entity> scout;
    for (int i = 0; i < ticks && !scout; ++i) {
        Tick();
        for (const ManagedPtr<Entity>& e : workers)
            if (e && e->m_aiWord1 == AI_Executor::RESERVED_SCOUT && e->GetActionType() == ACTION_GO_TO)
                scout = e;
    }
    ASSERT_TRUE(scout) << "no worker went scouting";
    quarn::core::vector2df point;
    ASSERT_TRUE(OrderPoint(scout, ACTION_GO_TO, point));
    EXPECT_LT(1000.f, point.X) << "towards the enemy headquarters";
    EXPECT_LT(1000.f, point.Y);
}

} // namespace
