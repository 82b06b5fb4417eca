#include "AIMatchFixture.h"

#include "Gameplay/AI/AI_ChangeEnemy.h"
#include "Gameplay/AI/AI_CombatMasterMind.h"
#include "Gameplay/AI/AI_FindRandomTarget.h"
#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Match/CMatchRandom.h"
#include "Gameplay/Core/Sync/CStateDump.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The army's leader and the choice of enemy, on a map of 64 x 64 tiles
// (12800 units a side, the origin in the middle). The actions under test
// are bound to the computer player but run by the test alone.
class AI_CombatMasterMindTest : public AIMatchTest {
protected:
    std::vector<std::string> Rows() const override { return std::vector<std::string>(64, std::string(64, '.')); }

    void TearDown() override {
        held.clear();
        actions.clear();
        AIMatchTest::TearDown();
    }
    ManagedPtr<Entity> Hold(const ManagedPtr<Entity>& e) {
        held.push_back(e);
        return e;
    }
    ManagedPtr<Entity> Unit(int typeId, int player, float x, float y, int code = AI_Executor::RESERVED_NONE) {
        ManagedPtr<Entity> e = Hold(Place(typeId, player, x, y));
        e->m_aiWord1 = code;
        return e;
    }
    template <class T>
    T* Bound(T* action) {
        action->Init(&Executor());
        actions.emplace_back(action);
        return action;
    }
    // The next run of the master mind, whatever its timer says.
    void RunNow(AI_CombatMasterMind& mind) {
        mind.m_timer = 0;
        EXPECT_EQ(AI_Action::RESULT_KEEP, mind.Run());
    }
    // Where the unit's attack-move or go-to leads; false without one.
    static bool Heading(const ManagedPtr<Entity>& unit, int type, quarn::core::vector2df& to) {
        const Action* order = unit->FindActionByType(type);
        return order && order->GetTargetPoint(to);
    }
    static float Distance(const quarn::core::vector2df& a, const quarn::core::vector2df& b) {
        return a.getDistanceFrom(b);
    }

    std::vector<ManagedPtr<Entity>> held;
    std::vector<std::unique_ptr<AI_Action>> actions;
};

// A point drawn within 500 of a centre lands on a tile centre near it: within
// 500 on both axes plus half a tile.
const float kAround = 500.f * 1.4143f + 150.f;

TEST_F(AI_CombatMasterMindTest, RunsAtRandomIntervalsAndAttacksOnlyWhileAWinIsExpectedWithMoreThan100Hp) {
    AI_Executor& ai = Executor();
    AI_CombatMasterMind* mind = Bound(new AI_CombatMasterMind);
    ManagedPtr<Entity> tank = Unit(T_TANK, AI, -1000.f, 0.f);
    ManagedPtr<Entity> worker = Unit(T_WORKER, AI, -1000.f, 400.f);
    ai.m_wouldWin = true;

    // One tank is 100 hit points: not enough. The run draws its pause.
    CMatchRandom expected(game->m_seed.GetSeed());
    EXPECT_EQ(AI_Action::RESULT_KEEP, mind->Run());
    EXPECT_EQ(expected.Below(2134), mind->m_timer);
    EXPECT_EQ(0, mind->m_phase);
    EXPECT_FALSE(tank->FindActionByType(ACTION_ATTACK_AREA));
    // While the pause lasts nothing is drawn and the tick's length is taken off.
    const int pause = mind->m_timer;
    ASSERT_GT(pause, 0);
    mind->Run();
    EXPECT_EQ(pause - TICK, mind->m_timer);
    EXPECT_EQ(expected.GetSeed(), game->m_seed.GetSeed());

    // With a second tank it attacks, but an enemy with nothing to aim at
    // leaves the free units where they are.
    ManagedPtr<Entity> second = Unit(T_TANK, AI, -1000.f, -400.f);
    ManagedPtr<Entity> busy = Unit(T_TANK, AI, -1200.f, 0.f);
    busy->m_blocked = 1;
    RunNow(*mind);
    EXPECT_EQ(1, mind->m_phase);
    EXPECT_EQ(AI_Executor::RESERVED_NONE, tank->m_aiWord1);
    EXPECT_FALSE(tank->FindActionByType(ACTION_ATTACK_AREA));

    // An enemy building: the free combat units attack-move to it and join
    // the attack group; workers and units in a blocking animation do not.
    ManagedPtr<Entity> target = Unit(T_FACTORY, 3, 3000.f, 0.f);
    RunNow(*mind);
    quarn::core::vector2df to;
    for (const ManagedPtr<Entity>& unit : {tank, second}) {
        ASSERT_TRUE(Heading(unit, ACTION_ATTACK_AREA, to));
        EXPECT_LT(Distance(to, target->GetPos2D()), 600.f) << "a free tile beside it";
        EXPECT_EQ(AI_Executor::RESERVED_ATTACKER, unit->m_aiWord1);
    }
    for (const ManagedPtr<Entity>& unit : {worker, busy}) {
        EXPECT_FALSE(unit->FindActionByType(ACTION_ATTACK_AREA));
        EXPECT_EQ(AI_Executor::RESERVED_NONE, unit->m_aiWord1);
    }

    // No win expected any more: the run after the last attack sends every
    // combat unit back next to its nearest building, once.
    ManagedPtr<Entity> nearBase = Unit(T_FACTORY, AI, -2000.f, 0.f);
    Unit(T_FACTORY, AI, -6000.f, -6000.f);
    ai.m_wouldWin = false;
    busy->m_blocked = 0;
    RunNow(*mind);
    EXPECT_EQ(0, mind->m_phase);
    for (const ManagedPtr<Entity>& unit : {tank, second, busy}) {
        ASSERT_TRUE(Heading(unit, ACTION_ATTACK_AREA, to));
        EXPECT_LT(Distance(to, nearBase->GetPos2D()), kAround);
        EXPECT_EQ(AI_Executor::RESERVED_ATTACKER, unit->m_aiWord1);
    }
    EXPECT_FALSE(worker->FindActionByType(ACTION_ATTACK_AREA));
    busy->ResetActions();
    RunNow(*mind);
    EXPECT_FALSE(busy->FindActionByType(ACTION_ATTACK_AREA)) << "a quiet run after a quiet run does nothing";

    // A win expected with 100 hit points or less: only the regroup.
    for (const ManagedPtr<Entity>& unit : {second, busy})
        unit->m_health = 0.f;
    ai.m_wouldWin = true;
    mind->m_phase = 1;
    tank->ResetActions();
    RunNow(*mind);
    EXPECT_EQ(0, mind->m_phase);
    ASSERT_TRUE(Heading(tank, ACTION_ATTACK_AREA, to));
    EXPECT_LT(Distance(to, nearBase->GetPos2D()), kAround);
}

TEST_F(AI_CombatMasterMindTest, ALeaderRetreatsFromSuperiorEnemiesAndTheGroupGathersRoundIt) {
    AI_Executor& ai = Executor();
    ai.m_wouldWin = true;
    AI_CombatMasterMind* mind = Bound(new AI_CombatMasterMind);
    const int group = AI_Executor::RESERVED_ATTACKER;
    ManagedPtr<Entity> front = Unit(T_TANK, AI, -1000.f, 0.f, group);
    // The others stand farther than 2800 behind it.
    ManagedPtr<Entity> free = Unit(T_TANK, AI, -4200.f, -400.f);
    ManagedPtr<Entity> rear = Unit(T_TANK, AI, -4200.f, 0.f, group);
    ManagedPtr<Entity> other = Unit(T_TANK, AI, -4200.f, 400.f, group);
    // Three enemy tanks just ahead of the front tank outweigh it.
    std::vector<ManagedPtr<Entity>> enemies;
    for (int i = 0; i < 3; ++i)
        enemies.push_back(Unit(T_TANK, 3, -400.f, float(i - 1) * 200.f));

    RunNow(*mind);
    ASSERT_EQ(front.get(), mind->m_unit.get()) << "the first group unit among superior enemies leads";
    EXPECT_EQ(FLT_MAX, mind->m_lastLeaderPos.X) << "no leader when the run began";
    // It walks 4000 straight away from the enemies' centre (-400, 0).
    quarn::core::vector2df to;
    ASSERT_TRUE(Heading(front, ACTION_GO_TO, to));
    EXPECT_LT(Distance(to, quarn::core::vector2df(-5000.f, 0.f)), 300.f);
    EXPECT_FALSE(front->FindActionByType(ACTION_ATTACK_AREA));
    EXPECT_EQ(group, front->m_aiWord1);
    // The free tank handled after the choice is sent round the new leader;
    // the group's others wait, since the leader had not been seen to move.
    ASSERT_TRUE(Heading(free, ACTION_ATTACK_AREA, to));
    EXPECT_LT(Distance(to, front->GetPos2D()), kAround);
    EXPECT_EQ(group, free->m_aiWord1);
    EXPECT_FALSE(rear->FindActionByType(ACTION_ATTACK_AREA));

    // The next run sees the leader "move" from nowhere: the whole group
    // gathers round it, and the leader, still outmatched, retreats again.
    front->ResetActions();
    RunNow(*mind);
    EXPECT_EQ(front->GetPos2D().X, mind->m_lastLeaderPos.X);
    ASSERT_TRUE(Heading(front, ACTION_GO_TO, to));
    for (const ManagedPtr<Entity>& unit : {free, rear, other}) {
        ASSERT_TRUE(Heading(unit, ACTION_ATTACK_AREA, to));
        EXPECT_LT(Distance(to, front->GetPos2D()), kAround);
    }
    // A leader that has not moved 800 since: the others are left to fight.
    rear->ResetActions();
    RunNow(*mind);
    EXPECT_FALSE(rear->FindActionByType(ACTION_ATTACK_AREA));

    // Once the balance turns the leader goes free and leads no more; the
    // next group unit to meet superior enemies takes over.
    for (const ManagedPtr<Entity>& enemy : enemies)
        game->m_entityManager->RemoveEntity(enemy->m_id);
    RunNow(*mind);
    EXPECT_FALSE(mind->m_unit);
    EXPECT_EQ(AI_Executor::RESERVED_NONE, front->m_aiWord1);
    // Four against the three within 2800 of the third.
    for (int i = 0; i < 4; ++i)
        enemies.push_back(Unit(T_TANK, 3, -4600.f + float(i) * 200.f, 3000.f));
    RunNow(*mind);
    EXPECT_EQ(other.get(), mind->m_unit.get()) << "the only one within 2800 of them";
    ASSERT_TRUE(Heading(other, ACTION_GO_TO, to));
    EXPECT_LT(to.Y, other->GetPos2D().Y - 3000.f) << "away from the enemies to its north";
}

TEST_F(AI_CombatMasterMindTest, AGroupUnitWithoutALeaderMovingAnswersItsAggressor) {
    AI_Executor& ai = Executor();
    ai.m_wouldWin = true;
    AI_CombatMasterMind* mind = Bound(new AI_CombatMasterMind);
    ManagedPtr<Entity> leader = Unit(T_TANK, AI, -1000.f, 0.f, AI_Executor::RESERVED_ATTACKER);
    ManagedPtr<Entity> fighter = Unit(T_TANK, AI, -4000.f, 0.f, AI_Executor::RESERVED_ATTACKER);
    ManagedPtr<Entity> shooter = Unit(T_GUNNER, 3, -5000.f, 3000.f);
    std::vector<ManagedPtr<Entity>> crowd;
    for (int i = 0; i < 2; ++i)
        crowd.push_back(Unit(T_TANK, 3, -600.f, float(i) * 200.f));
    RunNow(*mind);
    ASSERT_EQ(leader.get(), mind->m_unit.get());
    // The leader stood still since the last run: a group unit that was shot
    // at turns on its aggressor; while the aggressor link lasts only.
    RunNow(*mind);
    fighter->ResetActions();
    fighter->m_lastAggressor = shooter;
    fighter->m_aggressionTimer = 0;
    RunNow(*mind);
    EXPECT_FALSE(fighter->FindActionByType(ACTION_ATTACK_AREA)) << "the link has run out";
    fighter->m_lastAggressor = shooter;
    fighter->m_aggressionTimer = 1000;
    RunNow(*mind);
    quarn::core::vector2df to;
    ASSERT_TRUE(Heading(fighter, ACTION_ATTACK_AREA, to));
    EXPECT_LT(Distance(to, shooter->GetPos2D()), 300.f);
}

// The path to the match: a skirmish computer player, set up as a level's
// services set it up, sends its army across the map to the enemy's base,
// and its army's leader state reaches the match's state hash.
TEST_F(AI_CombatMasterMindTest, ASkirmishPlayersArmyMarchesOnTheEnemyInARunningMatch) {
    Unit(T_HQ, AI, -5000.f, -5000.f);
    std::vector<ManagedPtr<Entity>> army;
    for (int i = 0; i < 3; ++i)
        army.push_back(Unit(T_TANK, AI, -4600.f + float(i) * 200.f, -4600.f));
    ManagedPtr<Entity> base = Unit(T_FACTORY, 3, 5000.f, 5000.f);
    AI_Executor* ai = AI_Executor::Create(game, AI, 1, AI_Executor::TYPE_SKIRMISH, 0, -1);
    ASSERT_NE(nullptr, ai);
    game->m_aiExecutors[AI] = ai;
    ASSERT_EQ(3, ai->m_enemyId);
    ai->m_wouldWin = true;
    float start = 0.f;
    for (const ManagedPtr<Entity>& unit : army)
        start = std::max(start, unit->GetPos2D().getDistanceFrom(base->GetPos2D()));
    int t = 0;
    bool arrived = false;
    for (; t < 6000 && !arrived; ++t) {
        Tick();
        arrived = true;
        for (const ManagedPtr<Entity>& unit : army)
            arrived = arrived && unit->GetPos2D().getDistanceFrom(base->GetPos2D()) < 1000.f;
    }
    EXPECT_TRUE(arrived) << "after " << t << " ticks, from " << start << " away";
    AI_CombatMasterMind* mind = static_cast<AI_CombatMasterMind*>(ai->FindAction(AI_ACTION_COMBAT_MASTER_MIND, false));
    ASSERT_NE(nullptr, mind);
    EXPECT_EQ(1, mind->m_phase);
    const uint64_t hash = HashMatch(*game, IStateSink::VIEW_PEER);
    mind->m_timer += 1;
    EXPECT_NE(hash, HashMatch(*game, IStateSink::VIEW_PEER));
}

// What a loaded match needs to go on as the one never saved: the record
// and the continuation give back every field the state walk reports.
TEST_F(AI_CombatMasterMindTest, SaveAndLoadKeepTheLeaderPhaseTimerAndTarget) {
    AI_Executor& ai = Executor();
    ManagedPtr<Entity> leader = Unit(T_TANK, AI, -1000.f, 0.f, AI_Executor::RESERVED_ATTACKER);
    ManagedPtr<Entity> building = Unit(T_FACTORY, 3, 2000.f, 0.f);
    AI_CombatMasterMind* mind = new AI_CombatMasterMind;
    ai.AddAction(mind);
    AI_FindRandomTarget* finder = new AI_FindRandomTarget;
    ai.AddAction(finder);
    AI_ChangeEnemy* chooser = new AI_ChangeEnemy;
    ai.AddAction(chooser);
    mind->m_unit = leader;
    mind->m_phase = 1;
    mind->m_lastLeaderPos = quarn::core::vector2df(-1234.5f, 77.f);
    mind->m_timer = 1500;
    finder->Run();
    ASSERT_EQ(building.get(), finder->m_target.get());
    chooser->m_interval = 4321;

    const auto dump = [](const AI_Executor& executor) {
        CStateDump out;
        executor.VisitState(out);
        return out.GetText();
    };
    const std::string before = dump(ai);
    EXPECT_NE(std::string::npos, before.find("1500")) << before;
    const Bytes record = Saved([&](RTSStream& out) {
        ai.Save(out);
        ai.WriteContinuation(out);
    });
    std::unique_ptr<AI_Executor> loaded(AI_Executor::CreateForLoad(game, AI));
    ASSERT_TRUE(ReadBack(record, [&](RTSStream& in) {
        if (!loaded->Load(in))
            return false;
        loaded->PostLoadResolvePointers();
        return loaded->ReadContinuation(in);
    }));
    EXPECT_EQ(before, dump(*loaded));
    const AI_CombatMasterMind* copy =
        static_cast<const AI_CombatMasterMind*>(loaded->FindAction(AI_ACTION_COMBAT_MASTER_MIND, false));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(leader.get(), copy->m_unit.get());
    EXPECT_EQ(1500, copy->m_timer);
    // The same executor at another timer walks differently: the field counts.
    mind->m_timer = 1434;
    EXPECT_NE(before, dump(ai));
}

TEST_F(AI_CombatMasterMindTest, TheTargetIsTheFirstLivingBuildingElseAUnitKeptUntilItIsGone) {
    AI_Executor& ai = Executor();
    AI_FindRandomTarget* finder = Bound(new AI_FindRandomTarget);
    ASSERT_EQ(3, ai.m_enemyId);
    ManagedPtr<Entity> unit = Unit(T_TANK, 3, 1000.f, 0.f);
    finder->Run();
    EXPECT_EQ(unit.get(), finder->m_target.get()) << "no building: a unit";
    ManagedPtr<Entity> dead = Unit(T_FACTORY, 3, 3000.f, 0.f);
    ManagedPtr<Entity> first = Unit(T_FACTORY, 3, 2000.f, 0.f);
    ManagedPtr<Entity> later = Unit(T_FACTORY, 3, 1500.f, 0.f);
    finder->Run();
    EXPECT_EQ(unit.get(), finder->m_target.get()) << "kept while it lives";
    game->m_entityManager->RemoveEntity(unit->m_id);
    game->m_entityManager->RemoveEntity(dead->m_id);
    finder->Run();
    EXPECT_EQ(first.get(), finder->m_target.get()) << "the first living building of the list";
    game->m_entityManager->RemoveEntity(first->m_id);
    ai.m_enemyId = 0;
    finder->Run();
    EXPECT_FALSE(finder->m_target) << "no enemy, nothing chosen";
    ai.m_enemyId = 7;
    finder->Run();
    EXPECT_FALSE(finder->m_target) << "an enemy the match lacks";
    ai.m_enemyId = 3;
    finder->Run();
    EXPECT_EQ(later.get(), finder->m_target.get());
}

// Four players: the computer player 2 has three possible enemies.
class AI_ChangeEnemyTest : public AI_CombatMasterMindTest {
protected:
    int PlayerCount() const override { return 4; }
};

TEST_F(AI_ChangeEnemyTest, TheEnemyAlternatesBetweenTheFirstTwoEnemiesEveryThreeMinutes) {
    AI_Executor& ai = Executor();
    ASSERT_EQ(4, ai.m_enemyId) << "the last hostile player at the start";
    AI_ChangeEnemy* chooser = Bound(new AI_ChangeEnemy);
    // Player 4 is played by a computer as well: three minutes between switches.
    game->m_aiExecutors[4] = AI_Executor::Create(game, 4, 1, 0, 0, -1);
    std::vector<int> enemies, given;
    for (int ticks = 0; enemies.size() < 4 && ticks < 20000; ++ticks) {
        const int before = ai.m_enemyId;
        chooser->Run();
        if (ai.m_enemyId != before) {
            enemies.push_back(ai.m_enemyId);
            given.push_back(chooser->m_interval);
        }
    }
    EXPECT_EQ((std::vector<int>{1, 3, 1, 3}), enemies) << "player 4 is never taken again";
    // Three minutes after leaving the computer, six after each human (less
    // what the last tick overshot).
    ASSERT_EQ(4u, given.size());
    for (size_t i = 0; i < given.size(); ++i) {
        const int interval = i == 0 ? 180000 : 360000;
        EXPECT_LE(given[i], interval);
        EXPECT_GT(given[i], interval - TICK);
    }
}

TEST_F(AI_ChangeEnemyTest, OneEnemyIsNeverChangedAndTheDeviceDoesNotMatter) {
    AI_Executor& ai = Executor();
    for (int id : {1, 3})
        Player(id).AddRelation(*game, AI, RELATION_ALLIANCE);
    AI_ChangeEnemy* chooser = Bound(new AI_ChangeEnemy);
    ai.m_enemyId = 4;
    chooser->m_interval = TICK;
    chooser->Run();
    EXPECT_EQ(4, ai.m_enemyId);
    // A human enemy gets six minutes, whichever player is this device's own:
    // every peer of the match must count the same.
    for (int local : {1, 4}) {
        game->SetMainPlayerId(local, false);
        chooser->m_interval = TICK;
        chooser->Run();
        EXPECT_EQ(360000, chooser->m_interval) << "local player " << local;
    }
}

} // namespace
