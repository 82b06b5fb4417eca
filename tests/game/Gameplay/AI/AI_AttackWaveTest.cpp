/*
 * Follows attack waves of the computer player from gathering to their end. A wave waits for enough
 * free fighters, claims them through m_aiWord1, asks the target finder for a target and plans a
 * route, then alternates between giving an order and marching, with a fall-back when it is
 * outmatched. Way points are stored from the target back to the group, so advancing lowers the
 * index and retreating raises it. Recruiting also adds a successor wave to the same executor,
 * which competes for the same units. Some tests set a wave's state by hand and call Run(), others
 * let Tick() drive the whole match.
 */
#include "AIMatchFixture.h"

#include "Gameplay/AI/AI_ActionRandomAttack.h"
#include "Gameplay/AI/AI_FindRandomTarget.h"
#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Match/CMatchRandom.h"

#include <algorithm>

namespace {

// Attack waves of the computer player 2 against player 3, on a map of
// 64 x 64 tiles (12800 units a side, the origin in the middle).
class AI_AttackWaveTest : public AIMatchTest {
protected:
    // Open ground everywhere, so a route can fail only where a derived fixture adds a wall.
    std::vector<std::string> Rows() const override { return std::vector<std::string>(64, std::string(64, '.')); }

    void TearDown() override {
        // Drops the handles before the base fixture takes the match down.
        held.clear();
        AIMatchTest::TearDown();
    }
    // The code lands in m_aiWord1, which says who has claimed the unit. RESERVED_NONE leaves it
    // free for recruiting; tests that skip recruiting pass RESERVED_ATTACKER themselves.
    ManagedPtr<Entity> Unit(int typeId, int player, float x, float y, int code = AI_Executor::RESERVED_NONE) {
        ManagedPtr<Entity> e = Place(typeId, player, x, y);
        e->m_aiWord1 = code;
        held.push_back(e);
        return e;
    }
    // unitCount is the number of free fighters the wave waits for. The wave joins the executor's
    // list, so Tick() runs it as well as a direct Run().
    AI_ActionRandomAttack* Wave(int unitCount) {
        AI_ActionRandomAttack* wave = new AI_ActionRandomAttack;
        wave->m_unitCount = unitCount;
        Executor().AddAction(wave);
        return wave;
    }
    // Keeps the order of the executor's list: once a wave has recruited, its successor is at index
    // 0 and the wave itself at index 1.
    std::vector<AI_ActionRandomAttack*> Waves() {
        std::vector<AI_ActionRandomAttack*> waves;
        for (AI_Action* action : Executor().GetActions())
            if (action->GetType() == AI_ACTION_RANDOM_ATTACK)
                waves.push_back(static_cast<AI_ActionRandomAttack*>(action));
        return waves;
    }
    // A wave on a route of three way points along the x axis, at the middle one.
    AI_ActionRandomAttack* Marching(const std::vector<ManagedPtr<Entity>>& group, int state) {
        AI_ActionRandomAttack* wave = Wave(0);
        // Index 0 is the target's end at 3000 and index 2 the starting end at -3000. From the
        // middle, advancing leads to 0 and falling back to 2.
        wave->m_waypoints = {{3000.f, 0.f}, {0.f, 0.f}, {-3000.f, 0.f}};
        wave->m_waypointIndex = 1;
        wave->m_state = state;
        wave->m_units.assign(group.begin(), group.end());
        return wave;
    }

    std::vector<ManagedPtr<Entity>> held;
};

TEST_F(AI_AttackWaveTest, AWaveRecruitsEveryFreeFighterAndAddsItsSuccessor) {
    AI_ActionRandomAttack* wave = Wave(5);
    std::vector<ManagedPtr<Entity>> fighters;
    for (int i = 0; i < 4; ++i)
        fighters.push_back(Unit(T_TANK, AI, -2000.f, float(i) * 200.f));
    // Neither of these two may be counted or claimed: a worker is no fighter, and the gunner
    // already belongs to the defence.
    ManagedPtr<Entity> worker = Unit(T_WORKER, AI, -2400.f, 0.f);
    ManagedPtr<Entity> defender = Unit(T_GUNNER, AI, -2400.f, 400.f, AI_Executor::RESERVED_DEFENDER);
    EXPECT_EQ(AI_Action::RESULT_KEEP, wave->Run());
    EXPECT_EQ(AI_ActionRandomAttack::STATE_GATHER, wave->m_state) << "four free fighters of five";
    for (int i = 0; i < 3; ++i)
        fighters.push_back(Unit(T_GUNNER, AI, -1800.f, float(i) * 200.f));
    // With seven free fighters the wave only changes state here; the units are claimed in the next
    // run.
    wave->Run();
    EXPECT_EQ(AI_ActionRandomAttack::STATE_RECRUIT, wave->m_state);

    // A second generator started from the match's current seed foretells the draw of the next run.
    // It must be made directly before that run, as any draw in between would put the two out of
    // step.
    CMatchRandom expected(game->m_seed.GetSeed());
    wave->Run();
    EXPECT_EQ(AI_ActionRandomAttack::STATE_PLAN, wave->m_state);
    ASSERT_EQ(7u, wave->m_units.size()) << "all free fighters, more than needed";
    for (const ManagedPtr<Entity>& unit : fighters)
        EXPECT_EQ(AI_Executor::RESERVED_ATTACKER, unit->m_aiWord1);
    EXPECT_EQ(AI_Executor::RESERVED_NONE, worker->m_aiWord1);
    EXPECT_EQ(AI_Executor::RESERVED_DEFENDER, defender->m_aiWord1);
    // The successor, in front of the list, needs 5, 6 or 7 by one draw below 3.
    const std::vector<AI_ActionRandomAttack*> waves = Waves();
    ASSERT_EQ(2u, waves.size());
    ASSERT_EQ(wave, waves[1]);
    EXPECT_EQ(5 + expected.Below(3), waves[0]->m_unitCount);
    EXPECT_EQ(expected.GetSeed(), game->m_seed.GetSeed()) << "the only draw";
    EXPECT_EQ(AI_ActionRandomAttack::STATE_GATHER, waves[0]->m_state);
    EXPECT_TRUE(waves[0]->m_waypoints.empty());
    EXPECT_TRUE(waves[0]->m_units.empty());

    // Without a target finder, or while it has no target, the wave waits.
    wave->Run();
    EXPECT_EQ(AI_ActionRandomAttack::STATE_PLAN, wave->m_state);
    // The finder is added but never run, so it has no target to offer and the wave stays in its
    // planning state.
    Executor().AddAction(new AI_FindRandomTarget);
    wave->Run();
    EXPECT_EQ(AI_ActionRandomAttack::STATE_PLAN, wave->m_state);
}

// The skirmish's path for waves: a computer player holding one, its target
// finder and fighters, in a running match.
TEST_F(AI_AttackWaveTest, TheWaveMarchesWayPointByWayPointToTheTargetAndReleasesItsUnits) {
    ManagedPtr<Entity> target = Unit(T_FACTORY, 3, 5000.f, 5000.f);
    std::vector<ManagedPtr<Entity>> group;
    for (int i = 0; i < 3; ++i)
        group.push_back(Unit(T_TANK, AI, -5000.f + float(i) * 200.f, -5000.f));
    Executor().AddAction(new AI_FindRandomTarget);
    AI_ActionRandomAttack* wave = Wave(3);
    Tick(3); // gather, recruit, plan (the finder runs first)
    ASSERT_EQ(AI_ActionRandomAttack::STATE_ADVANCE, wave->m_state);
    // The route: from the spot at the target to the group's first unit.
    ASSERT_GE(wave->m_waypoints.size(), 3u) << "a way point every 50 route nodes";
    EXPECT_LT(wave->m_waypoints.front().getDistanceFrom(target->GetPos2D()), 300.f);
    EXPECT_LT(wave->m_waypoints.back().getDistanceFrom(group[0]->GetPos2D()), 300.f);
    // The march starts at the last index, the way point nearest the group.
    EXPECT_EQ(int(wave->m_waypoints.size()) - 1, wave->m_waypointIndex);
    // Keep the successor out of the way: it would take the units back.
    Waves()[0]->m_unitCount = 1000;

    std::vector<int> indices;
    // The list is checked before wave is read, because an ended wave is no longer in it and its
    // pointer must not be used. Each index is noted once, however many ticks it lasts, and the
    // limit of 20000 ticks stops a stuck wave from hanging the test.
    for (int t = 0; t < 20000 && Waves().size() == 2; ++t) {
        if (indices.empty() || indices.back() != wave->m_waypointIndex)
            indices.push_back(wave->m_waypointIndex);
        Tick();
    }
    ASSERT_EQ(1u, Waves().size()) << "the wave has ended";
    // Builds the expected countdown: three noted indices give {2, 1, 0}. A skipped way point, a
    // step back or an end before index 0 would all break the match.
    std::vector<int> down(indices.size());
    for (size_t i = 0; i < down.size(); ++i)
        down[i] = int(indices.size() - 1 - i);
    EXPECT_EQ(down, indices) << "one way point at a time towards the target";
    for (const ManagedPtr<Entity>& unit : group) {
        EXPECT_EQ(AI_Executor::RESERVED_NONE, unit->m_aiWord1);
        EXPECT_LT(unit->GetPos2D().getDistanceFrom(target->GetPos2D()), 1200.f);
    }
}

TEST_F(AI_AttackWaveTest, OutmatchedTheGroupFallsBackOneWayPointThenAdvancesAgain) {
    ManagedPtr<Entity> tank = Unit(T_TANK, AI, 2000.f, 0.f, AI_Executor::RESERVED_ATTACKER);
    ManagedPtr<Entity> shooter = Unit(T_GUNNER, 3, 2400.f, 0.f);
    for (int i = 0; i < 2; ++i)
        Unit(T_TANK, 3, 2400.f, 200.f + float(i) * 200.f);
    AI_ActionRandomAttack* wave = Marching({tank}, AI_ActionRandomAttack::STATE_ADVANCE);
    // Gives the tank its attack-move to way point 1 at the origin and turns to marching, where
    // arrival and retreat are checked.
    wave->Run();
    ASSERT_EQ(AI_ActionRandomAttack::STATE_MARCH, wave->m_state);
    ASSERT_TRUE(tank->FindActionByType(ACTION_ATTACK_AREA));
    // Not attacked: the balance is not looked at, and the tank is on its way.
    wave->Run();
    EXPECT_EQ(AI_ActionRandomAttack::STATE_MARCH, wave->m_state);
    EXPECT_EQ(1, wave->m_waypointIndex);
    // Shot at among superior enemies: back to the way point behind, walking.
    tank->m_lastAggressor = shooter;
    tank->m_aggressionTimer = 1000;
    // The attack is staged through the two fields above, so no fight has to be run. One tank faces
    // a gunner and two tanks, so the wave retreats and its index rises from 1 to 2.
    wave->Run();
    EXPECT_EQ(AI_ActionRandomAttack::STATE_FALL_BACK, wave->m_state);
    EXPECT_EQ(2, wave->m_waypointIndex);
    quarn::core::vector2df to;
    // The retreat uses a plain walk, not the attack-move of the advance. The tolerance of 300
    // allows the unit a spot near the way point.
    const Action* walk = tank->FindActionByType(ACTION_GO_TO);
    ASSERT_NE(nullptr, walk);
    ASSERT_TRUE(walk->GetTargetPoint(to));
    EXPECT_LT(to.getDistanceFrom(quarn::core::vector2df(-3000.f, 0.f)), 300.f);
    wave->Run();
    EXPECT_EQ(AI_ActionRandomAttack::STATE_FALL_BACK, wave->m_state) << "still walking back";
    // Takes the walk away without moving the tank, which is still at 2000: having no order is
    // enough to count as arrived.
    tank->ResetActions();
    wave->Run();
    EXPECT_EQ(AI_ActionRandomAttack::STATE_ADVANCE, wave->m_state) << "a unit without a walk has arrived";

    // Arrived at the last way point and outmatched there: the arrival steps
    // on, the fall-back has nowhere further to go.
    wave->Run();
    ASSERT_EQ(AI_ActionRandomAttack::STATE_MARCH, wave->m_state);
    // Puts the tank on way point 2, the last of three, so there is none behind it to fall back to.
    tank->m_position = quarn::core::vector3df(-3000.f, 0.f, 0.f);
    for (int i = 0; i < 3; ++i)
        Unit(T_TANK, 3, -2800.f, float(i) * 200.f);
    tank->m_lastAggressor = shooter;
    tank->m_aggressionTimer = 1000;
    // Makes sure the retreat condition really holds. The step from index 2 to 1 below then shows
    // that arrival comes first, and not that the threat was missing.
    ASSERT_TRUE(wave->CheckRetreat());
    wave->Run();
    EXPECT_EQ(1, wave->m_waypointIndex);
    EXPECT_EQ(AI_ActionRandomAttack::STATE_ADVANCE, wave->m_state);
}

TEST_F(AI_AttackWaveTest, ArrivalCountsUnitsThatAreNoLongerOnTheirWayAndAnEmptyGroupEnds) {
    ManagedPtr<Entity> tank = Unit(T_TANK, AI, -3000.f, 0.f, AI_Executor::RESERVED_ATTACKER);
    AI_ActionRandomAttack* wave = Marching({tank}, AI_ActionRandomAttack::STATE_ADVANCE);
    wave->Run();
    // Distances are measured to way point 1 at the origin, so an X of -2000 is 2000 away and -700
    // lies inside the limit of 800.
    tank->m_position.X = -2000.f;
    EXPECT_FALSE(wave->CheckGroupOrder(true)) << "2000 away, its attack-move walking";
    tank->m_position.X = -700.f;
    EXPECT_TRUE(wave->CheckGroupOrder(true)) << "within 800";
    tank->m_position.X = -2000.f;
    tank->ResetActions();
    EXPECT_TRUE(wave->CheckGroupOrder(true)) << "stuck far away without an order";
    EXPECT_TRUE(wave->CheckGroupOrder(false));

    // All its units gone, the group has always arrived: the wave steps down
    // one way point every second run and ends.
    game->m_entityManager->RemoveEntity(tank->m_id);
    // Back to a known state, so that the sequence of results below can be counted from index 1.
    wave->m_state = AI_ActionRandomAttack::STATE_ADVANCE;
    std::vector<int> results;
    for (int i = 0; i < 10 && (results.empty() || results.back() == AI_Action::RESULT_KEEP); ++i)
        results.push_back(wave->Run());
    // The first run gives the order for index 1, the second finds the group arrived and steps to
    // 0, the third gives the order for 0, and the fourth arrives there and returns RESULT_DONE,
    // which is 1. The loop stops at that result, and its limit of ten runs catches a wave that
    // never ends.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 1}), results);
    // The wave was run directly and not by the executor, so the test takes the finished action out
    // of the list itself.
    Executor().FindAction(AI_ACTION_RANDOM_ATTACK, true);
}

// A wall across the map, one tile wide, with no gap.
class AI_AttackWaveWallTest : public AI_AttackWaveTest {
protected:
    std::vector<std::string> Rows() const override {
        std::vector<std::string> rows(64, std::string(64, '.'));
        for (std::string& row : rows)
            row[40] = '#';
        return rows;
    }
};

TEST_F(AI_AttackWaveWallTest, NoRouteToTheTargetEndsTheWaveWithItsUnitsStillClaimed) {
    // Tiles are 200 units wide, so column 40 lies 8 tiles or 1600 units from the middle, between
    // the tank at -3000 and the target at 5000.
    ManagedPtr<Entity> target = Unit(T_FACTORY, 3, 5000.f, 0.f);
    ManagedPtr<Entity> tank = Unit(T_TANK, AI, -3000.f, 0.f);
    AI_FindRandomTarget* finder = new AI_FindRandomTarget;
    Executor().AddAction(finder);
    // Run by hand before the wave, because planning needs a target and no Tick() runs the finder
    // here.
    finder->Run();
    AI_ActionRandomAttack* wave = Wave(1);
    // Three runs take the wave through gathering, recruiting and planning; its single tank is
    // enough for a count of 1.
    wave->Run();
    wave->Run();
    wave->Run();
    EXPECT_TRUE(wave->m_waypoints.empty());
    // The starting index is the number of way points minus one, which makes -1 for an empty route.
    // The next run meets that index and ends the wave.
    EXPECT_EQ(-1, wave->m_waypointIndex);
    EXPECT_EQ(AI_ActionRandomAttack::STATE_ADVANCE, wave->m_state);
    EXPECT_EQ(AI_Action::RESULT_DONE, wave->Run());
    EXPECT_EQ(AI_Executor::RESERVED_ATTACKER, tank->m_aiWord1);
}

TEST_F(AI_AttackWaveTest, TheRecordKeepsTheRouteAndRefusesAnIndexOutsideIt) {
    ManagedPtr<Entity> tank = Unit(T_TANK, AI, -3000.f, 0.f, AI_Executor::RESERVED_ATTACKER);
    AI_ActionRandomAttack* wave = Marching({tank}, AI_ActionRandomAttack::STATE_FALL_BACK);
    // Count, index and state all differ from those of a new wave, so a field lost in the record
    // would show up in the copy.
    wave->m_unitCount = 6;
    const Bytes record = Saved([&](RTSStream& out) { WriteAIAction(out, wave); });
    AI_Executor& ai = Executor();
    AI_Action* read = nullptr;
    ASSERT_TRUE(ReadBack(record, [&](RTSStream& in) { return (read = ReadAIAction(in, ai)) != nullptr; }));
    // The action read back is not added to the executor, so the test has to delete it.
    std::unique_ptr<AI_Action> owned(read);
    // Has to run before m_units is looked at: it turns what the record holds about the units into
    // the entities of this match.
    read->PostLoadResolvePointers();
    const AI_ActionRandomAttack* copy = static_cast<const AI_ActionRandomAttack*>(read);
    EXPECT_EQ(6, copy->m_unitCount);
    EXPECT_EQ(1, copy->m_waypointIndex);
    EXPECT_EQ(AI_ActionRandomAttack::STATE_FALL_BACK, copy->m_state);
    EXPECT_EQ(wave->m_waypoints, copy->m_waypoints);
    ASSERT_EQ(1u, copy->m_units.size());
    EXPECT_EQ(tank.get(), copy->m_units.front().get());

    // A new wave's 0 and an empty route's -1 pass without way points.
    const struct {
        int index;
        size_t points;
        bool good;
    } cases[] = {{0, 0, true}, {-1, 0, true}, {2, 3, true}, {1, 0, false}, {3, 3, false}, {-2, 3, false}};
    // With three way points, 2 is the last good index and 3 the first one past the end. Without
    // way points 1 is refused, though 0 and -1 pass.
    for (const auto& c : cases) {
        // Only the number of points matters for the check, so they all get the same coordinates.
        wave->m_waypoints.assign(c.points, quarn::core::vector2df(1.f, 2.f));
        wave->m_waypointIndex = c.index;
        const Bytes bytes = Saved([&](RTSStream& out) { WriteAIAction(out, wave); });
        AI_Action* back = nullptr;
        const bool ok = ReadBack(bytes, [&](RTSStream& in) { return (back = ReadAIAction(in, ai)) != nullptr; });
        // A refused record leaves back null, and deleting null does nothing, so good and bad cases
        // share this line.
        delete back;
        EXPECT_EQ(c.good, ok) << "index " << c.index << " of " << c.points;
    }
}

} // namespace
