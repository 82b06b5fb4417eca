#include "ActionMatchFixture.h"

#include "support/TempDataDir.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionFollow.h"
#include "Gameplay/Core/Actions/ActionGoTo.h"
#include "Gameplay/Core/Actions/ActionNoCollisionMove.h"
#include "Gameplay/Core/Actions/ActionPatrol.h"
#include "Gameplay/Core/Match/CMatchRandom.h"
#include "Gameplay/Core/Match/IMatchHost.h"

#include "Application/Data/RTSStream.h"

#include <gtest/gtest.h>

#include <vector>

using quarn::core::vector2df;

namespace {

class MovementOrderTest : public ActionMatchTest {
protected:
    // Ticks until the unit's stack is back to its idle order (at most limit);
    // -1 when it never is.
    int TicksUntilIdle(const ManagedPtr<Entity>& unit, int limit) {
        for (int t = 1; t <= limit; ++t) {
            Tick();
            if (!unit || IsBackToIdle(unit))
                return t;
        }
        return -1;
    }
    static bool Near(const vector2df& a, const vector2df& b, float reach = 1.f) {
        return a.getDistanceFromSQ(b) <= reach * reach;
    }
    ActionGoTo* TopGoTo(const ManagedPtr<Entity>& unit) {
        return unit->m_actions.empty() ? nullptr : dynamic_cast<ActionGoTo*>(unit->m_actions.front());
    }
};

// A go-to walks round a wall to its destination, lands on it exactly, pops
// and leaves the unit idle with its speed back to 0.
TEST_F(MovementOrderTest, GoToWalksAroundAWallAndEnds) {
    BuildGrid({"................",
               "................",
               "................",
               "........#.......",
               "........#.......",
               "........#.......",
               "........#.......",
               "........#.......",
               "................",
               "................",
               "................",
               "................",
               "................",
               "................",
               "................",
               "................"});
    const ManagedPtr<Entity> unit = Spawn(At(4, 5));
    MoveTo(unit, At(12, 5));
    ASSERT_NE(nullptr, TopGoTo(unit));
    EXPECT_EQ(66, TopGoTo(unit)->GetStep());
    const int ticks = TicksUntilIdle(unit, 300);
    ASSERT_GT(ticks, 0);
    EXPECT_GT(ticks, 8 * 200 / 66) << "a detour, not a straight line";
    EXPECT_EQ(At(12, 5).X, unit->m_position.X);
    EXPECT_EQ(At(12, 5).Y, unit->m_position.Y);
    EXPECT_EQ(0.f, unit->m_speed);
}

// A step that ends exactly on the way point (|w - p|^2 == s^2) arrives;
// one unit further it stops a step short.
TEST_F(MovementOrderTest, ArrivalIsAtTheSquaredStep) {
    BuildOpenGrid();
    struct Case {
        float offset;
        bool arrives;
    } cases[] = {{66.f, true}, {65.f, true}, {67.f, false}};
    for (const Case& c : cases) {
        const vector2df goal = At(5, 5);
        const ManagedPtr<Entity> unit = Spawn(vector2df(goal.X - c.offset, goal.Y));
        MoveTo(unit, goal);
        Tick();
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(c.arrives ? goal.X : goal.X - c.offset + 66.f, unit->m_position.X);
        // The order ends on the tick that finds no way point left.
        Tick();
        EXPECT_EQ(c.arrives, IsBackToIdle(unit));
        game->m_entityManager->RemoveEntity(unit->m_id);
        game->m_unitSnapshotCount = 0;
    }
}

// Of twenty units ordered at once by one player, fifteen plan in the first
// tick and the other five in the next; another player's budget is its own.
TEST_F(MovementOrderTest, FirstPlansShareAPerPlayerBudget) {
    BuildOpenGrid();
    std::vector<ManagedPtr<Entity>> units;
    for (int i = 0; i < 20; ++i)
        units.push_back(Spawn(At(2 + i % 10, 2 + i / 10)));
    const ManagedPtr<Entity> rival = Spawn(At(2, 6), 2);
    for (size_t i = 0; i < units.size(); ++i)
        MoveTo(units[i], At(2 + int(i % 10), 13));
    MoveTo(rival, At(12, 6));
    auto planned = [&]() {
        int n = 0;
        for (const ManagedPtr<Entity>& u : units)
            n += TopGoTo(u) && TopGoTo(u)->IsPlanned();
        return n;
    };
    Tick();
    EXPECT_EQ(15, planned());
    EXPECT_EQ(15, Player(1).pathPlans);
    EXPECT_TRUE(TopGoTo(rival)->IsPlanned());
    Tick();
    EXPECT_EQ(20, planned());
    EXPECT_EQ(5, Player(1).pathPlans);
}

// A unit whose last way point is taken by another unit stops short and
// ends its order instead of pushing in.
TEST_F(MovementOrderTest, OccupiedDestinationStopsTheWalk) {
    BuildOpenGrid();
    const ManagedPtr<Entity> sitter = Spawn(At(8, 5));
    // 140 units from the sitter's centre lies inside its collision box; the
    // walker starts 60 units before that, outside it.
    const vector2df goal(sitter->m_position.X - 140.f, sitter->m_position.Y);
    const vector2df start(goal.X - 60.f, goal.Y);
    const ManagedPtr<Entity> walker = Spawn(start);
    MoveTo(walker, goal);
    Tick();
    EXPECT_TRUE(IsBackToIdle(walker));
    EXPECT_EQ(start.X, walker->m_position.X);
    EXPECT_EQ(At(8, 5).X, sitter->m_position.X);
}

// A unit boxed in by a ring of eight others 180 away, all ordered 1600 east
// on one tick, has no detour on its first step (it steps before the ring
// does). Units of its own player that walk clear the way, so it waits and
// goes; a still ring, or one of the other player, ends its order at once as
// before; friends whose walks never step make it give up after a bounded
// wait.
TEST_F(MovementOrderTest, ABoxedInUnitWaitsOnlyForWalkingFriends) {
    struct SCase {
        const char* what;
        int ringOwner;
        bool ringWalks;
        float ringSpeed;
        bool setsOff;
    };
    const SCase cases[] = {
        {"walking friends", 1, true, 1.f, true},
        {"still friends", 1, false, 1.f, false},
        {"walking enemies", 2, true, 1.f, false},
        {"friends whose walks never step", 1, true, 0.f, false},
    };
    // The ring's template outlives each case's match.
    MovementProps still;
    UnitProps ringProps;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        BuildOpenGrid();
        still = movement;
        still.maxSpeed = c.ringSpeed;
        ringProps = walker;
        ringProps.movement = &still;
        const vector2df start = At(3, 8);
        const vector2df east(1600.f, 0.f);
        const ManagedPtr<Entity> boxed = Spawn(start);
        std::vector<ManagedPtr<Entity>> ring;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (dx != 0 || dy != 0)
                    ring.push_back(Spawn(vector2df(start.X + 180.f * float(dx), start.Y + 180.f * float(dy)),
                                         c.ringOwner, 1u << EEK_UNIT, &ringProps));
        MoveTo(boxed, start + east);
        for (const ManagedPtr<Entity>& unit : ring)
            if (c.ringWalks)
                MoveTo(unit, unit->GetPos2D() + east);
        Tick();
        const bool gaveUpAtOnce = IsBackToIdle(boxed);
        EXPECT_EQ(c.ringOwner == 2 || !c.ringWalks, gaveUpAtOnce);
        const int ticks = gaveUpAtOnce ? 1 : TicksUntilIdle(boxed, 300);
        EXPECT_GT(ticks, 0) << "the wait is bounded";
        if (c.setsOff)
            EXPECT_TRUE(Near(boxed->GetPos2D(), start + east, 100.f));
        else
            EXPECT_EQ(start.X, boxed->m_position.X);
    }
}

// The periodic re-plan waits for more than ten steps made without standing
// still: with a re-plan timer that runs out within the first ticks, the
// first re-plan comes on the tick that begins with eleven steps made.
TEST_F(MovementOrderTest, ReplanWaitsForMoreThanTenSteps) {
    BuildOpenGrid(32);
    // A seed whose first draw (the first plan's re-plan timer) is short.
    quarn::u32 seed = 1;
    for (;; ++seed) {
        CMatchRandom probe(seed);
        if (probe.Below(ActionGoTo::FIRST_REPLAN_DELAY) < 150)
            break;
    }
    game->m_seed.SetSeed(seed);
    const ManagedPtr<Entity> unit = Spawn(At(2, 16));
    MoveTo(unit, At(29, 16));
    int firstReplanSteps = -1;
    for (int t = 0; t < 40 && firstReplanSteps < 0; ++t) {
        const int before = TopGoTo(unit)->GetStepCount();
        Tick();
        if (Player(1).pathReplans > 0)
            firstReplanSteps = before;
    }
    EXPECT_EQ(11, firstReplanSteps);
}

// Every search and step test puts the blocked matrix back: a building's
// tiles are blocked again after the first plan took it off the grid, and a
// loaded go-to, whose plan was not saved, plans afresh on its first tick.
TEST_F(MovementOrderTest, GridIsRestoredAndLoadedGoToReplans) {
    BuildOpenGrid();
    kvtest::TempDataDir dir;
    SEntitySpawn spawn;
    spawn.kinds = 1u << EEK_BUILDING;
    spawn.ownerId = 2;
    spawn.position = quarn::core::vector3df(At(8, 8).X, At(8, 8).Y, 0.f);
    spawn.halfSize = 100;
    const ManagedPtr<Entity> building = game->m_entityManager->CreateEntity(0, spawn);
    terrain->BurnTerrainUnderUnit(building, true);
    ASSERT_FALSE(terrain->CheckTileEmptyFromPos(At(8, 8).X, At(8, 8).Y));

    const ManagedPtr<Entity> unit = Spawn(At(2, 8));
    MoveTo(unit, At(14, 8));
    Tick(5);
    EXPECT_FALSE(terrain->CheckTileEmptyFromPos(At(8, 8).X, At(8, 8).Y));
    ASSERT_TRUE(TopGoTo(unit) && TopGoTo(unit)->IsPlanned());

    {
        RTSStream out(RTSStream::MODE_WRITE, "goto.svd");
        out << static_cast<const Action*>(TopGoTo(unit));
        ASSERT_TRUE(out.Close());
    }
    unit->ResetActions();
    Action* loaded = nullptr;
    {
        RTSStream in(RTSStream::MODE_READ, "goto.svd");
        in >> loaded;
    }
    ASSERT_NE(nullptr, loaded);
    loaded->PostLoadResolvePointers(*game->m_entityManager);
    unit->PushAction(loaded);
    EXPECT_FALSE(TopGoTo(unit)->IsPlanned());
    Tick();
    EXPECT_TRUE(TopGoTo(unit)->IsPlanned());
    EXPECT_EQ(1, Player(1).pathPlans);
    EXPECT_GT(TicksUntilIdle(unit, 300), 0);
    EXPECT_TRUE(Near(unit->GetPos2D(), At(14, 8), 150.f));
    EXPECT_FALSE(terrain->CheckTileEmptyFromPos(At(8, 8).X, At(8, 8).Y));
}

// A flyer's straight move passes over a wall (and over a unit standing in
// the way) and lands on its point.
TEST_F(MovementOrderTest, NoCollisionMoveIgnoresWallsAndUnits) {
    std::vector<std::string> rows(16, std::string(16, '.'));
    for (std::string& row : rows)
        row[8] = '#';
    BuildGrid(rows);
    MovementProps flight = movement;
    flight.layer = EML_AIR;
    UnitProps flyer = walker;
    flyer.movement = &flight;
    const ManagedPtr<Entity> unit = Spawn(At(3, 6), 1, 1u << EEK_UNIT, &flyer);
    Spawn(At(6, 6));
    MoveTo(unit, At(13, 6));
    ASSERT_EQ(ACTION_NO_COLLISION_MOVE, unit->GetActionType());
    bool overWall = false;
    for (int t = 0; t < 100 && !IsBackToIdle(unit); ++t) {
        Tick();
        overWall |= !terrain->CheckTileEmptyFromPos(unit->m_position.X, unit->m_position.Y);
    }
    EXPECT_TRUE(overWall);
    EXPECT_EQ(At(13, 6).X, unit->m_position.X);
    EXPECT_EQ(At(13, 6).Y, unit->m_position.Y);
}

// A point patrol walks out and home again for as long as it is left alone.
TEST_F(MovementOrderTest, PointPatrolGoesBackAndForth) {
    BuildOpenGrid();
    const ManagedPtr<Entity> unit = Spawn(At(3, 3));
    ActionPatrol* patrol = new ActionPatrol(At(10, 3));
    unit->PushAction(patrol);
    patrol->Start(0);
    std::vector<char> visits;
    for (int t = 0; t < 200; ++t) {
        Tick();
        const char at = Near(unit->GetPos2D(), At(10, 3), 120.f) ? 'F' : Near(unit->GetPos2D(), At(3, 3), 120.f) ? 'H' : 0;
        if (at && (visits.empty() || visits.back() != at))
            visits.push_back(at);
    }
    ASSERT_GE(visits.size(), 4u);
    EXPECT_EQ((std::vector<char>{'H', 'F', 'H', 'F'}), std::vector<char>(visits.begin(), visits.begin() + 4));
    EXPECT_EQ(patrol, unit->FindActionByType(ACTION_PATROL));
}

// A walled-off point ends the patrol on its first run; a loaded one walks,
// since whether the point was reachable is not saved.
TEST_F(MovementOrderTest, UnreachablePatrolEndsButALoadedOneWalks) {
    BuildGrid({"................",
               "................",
               "...........###..",
               "...........#.#..",
               "...........###..",
               "................",
               "................",
               "................",
               "................",
               "................",
               "................",
               "................",
               "................",
               "................",
               "................",
               "................"});
    kvtest::TempDataDir dir;
    const ManagedPtr<Entity> unit = Spawn(At(3, 3));
    ActionPatrol* patrol = new ActionPatrol(At(12, 3));
    unit->PushAction(patrol);
    patrol->Start(0);
    ASSERT_TRUE(patrol->IsUnreachable());
    {
        RTSStream out(RTSStream::MODE_WRITE, "patrol.svd");
        out << static_cast<const Action*>(patrol);
        ASSERT_TRUE(out.Close());
    }
    Tick();
    EXPECT_TRUE(IsBackToIdle(unit));

    Action* loaded = nullptr;
    {
        RTSStream in(RTSStream::MODE_READ, "patrol.svd");
        in >> loaded;
    }
    ASSERT_NE(nullptr, loaded);
    loaded->PostLoadResolvePointers(*game->m_entityManager);
    unit->ResetActions();
    unit->PushAction(loaded);
    Tick();
    // The leg is an attack-move (its guard on top) that walks.
    EXPECT_EQ(ACTION_AGGRESSIVE, unit->GetActionType());
    Action* leg = unit->GetActionBelowMe(unit->m_actions.front());
    ASSERT_NE(nullptr, leg);
    EXPECT_EQ(ACTION_ATTACK_AREA, leg->GetType());
    ASSERT_NE(nullptr, leg->GetSubAction());
    EXPECT_EQ(ACTION_GO_TO, leg->GetSubAction()->GetType());
    EXPECT_EQ(loaded, unit->GetActionBelowMe(leg));
}

// A way-point patrol walks the chain leg by leg (straight legs in mode 1)
// and ends where the chain ends.
TEST_F(MovementOrderTest, WayPointPatrolWalksTheChainAndEnds) {
    BuildOpenGrid();
    const vector2df a = At(6, 3), b = At(6, 9), c = At(11, 9);
    host.wayPoints = {{1, a.X, a.Y, 0.f, 2}, {2, b.X, b.Y, 0.f, 3}, {3, c.X, c.Y, 0.f, 0}};
    const ManagedPtr<Entity> unit = Spawn(At(2, 3));
    ActionPatrol* patrol = new ActionPatrol(host.wayPoints[0]);
    unit->PushAction(patrol);
    patrol->Start(ActionPatrol::MODE_NO_COLLISION);
    EXPECT_EQ(ACTION_NO_COLLISION_MOVE, unit->GetActionType());
    std::vector<int> reached;
    for (int t = 0; t < 200 && !IsBackToIdle(unit); ++t) {
        Tick();
        for (int i = 0; i < 3; ++i) {
            const vector2df& p = i == 0 ? a : i == 1 ? b : c;
            if (unit->GetPos2D().X == p.X && unit->GetPos2D().Y == p.Y && (reached.empty() || reached.back() != i + 1))
                reached.push_back(i + 1);
        }
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3}), reached);
    EXPECT_TRUE(IsBackToIdle(unit));
    EXPECT_EQ(nullptr, unit->FindActionByType(ACTION_PATROL));
}

class FollowTest : public MovementOrderTest {
protected:
    void SetUp() override {
        MovementOrderTest::SetUp();
        BuildOpenGrid();
    }
    // A finished building of the kind on a source it feeds on.
    ManagedPtr<Entity> Building(E_ENTITY_KIND kind, E_ENTITY_KIND source, int level) {
        SEntitySpawn spawn;
        spawn.kinds = 1u << source;
        spawn.position = quarn::core::vector3df(At(10, 10).X, At(10, 10).Y, 0.f);
        spawn.halfSize = 100;
        m_source = game->m_entityManager->CreateEntity(0, spawn);
        spawn.kinds = (1u << EEK_BUILDING) | (1u << kind);
        spawn.ownerId = 1;
        const ManagedPtr<Entity> building = game->m_entityManager->CreateEntity(0, spawn);
        building->m_gatherCapacity = level;
        return building;
    }
    ActionFollow* Follow(const ManagedPtr<Entity>& unit, const ManagedPtr<Entity>& target) {
        SActionRequest request;
        request.type = ACTION_FOLLOW;
        request.value = target->m_id;
        Action* follow = Action::Create(request);
        unit->PushAction(follow);
        follow->Start();
        return static_cast<ActionFollow*>(follow);
    }
    ManagedPtr<Entity> m_source;
};

// A worker following its gathering or energy building goes inside while
// there is room (2 x level + 3, level + 2) and leaves the game; when full
// it stays beside the building with its follow running.
TEST_F(FollowTest, WorkerEntersABuildingWithRoom) {
    struct Case {
        E_ENTITY_KIND kind;
        E_ENTITY_KIND source;
        int level;
        int workersInside;
        bool enters;
    } cases[] = {
        {EEK_GATHERING_BUILDING, EEK_RESOURCE, 0, 2, true},
        {EEK_GATHERING_BUILDING, EEK_RESOURCE, 0, 3, false},
        {EEK_GATHERING_BUILDING, EEK_RESOURCE, 2, 6, true},
        {EEK_GATHERING_BUILDING, EEK_RESOURCE, 2, 7, false},
        {EEK_ENERGY_BUILDING, EEK_ENERGY_RESOURCE, 0, 1, true},
        {EEK_ENERGY_BUILDING, EEK_ENERGY_RESOURCE, 0, 2, false},
        {EEK_ENERGY_BUILDING, EEK_ENERGY_RESOURCE, 3, 4, true},
        {EEK_ENERGY_BUILDING, EEK_ENERGY_RESOURCE, 3, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " level " << c.level << " inside " << c.workersInside);
        const ManagedPtr<Entity> building = Building(c.kind, c.source, c.level);
        ASSERT_TRUE(building->HasAttachedMineral());
        building->m_storedWorkerHealth.assign(size_t(c.workersInside), 50);
        const ManagedPtr<Entity> worker = Spawn(At(3, 10), 1, (1u << EEK_UNIT) | (1u << EEK_WORKER));
        const int id = worker->m_id;
        ActionFollow* follow = Follow(worker, building);
        EXPECT_EQ(building->m_id, worker->m_targetId);
        Tick(120);
        if (c.enters) {
            EXPECT_FALSE(game->m_entityManager->FindEntity(id));
            EXPECT_EQ(size_t(c.workersInside + 1), building->m_storedWorkerHealth.size());
            EXPECT_EQ(100, building->m_storedWorkerHealth.back());
        } else {
            ASSERT_TRUE(game->m_entityManager->FindEntity(id));
            EXPECT_EQ(follow, worker->FindActionByType(ACTION_FOLLOW));
            EXPECT_TRUE(Near(worker->GetPos2D(), building->GetPos2D(), 400.f));
            EXPECT_EQ(size_t(c.workersInside), building->m_storedWorkerHealth.size());
            game->m_entityManager->RemoveEntity(id);
        }
        game->m_entityManager->RemoveEntity(building->m_id);
        game->m_entityManager->RemoveEntity(m_source->m_id);
        m_source.DecRef();
        game->m_unitSnapshotCount = 0;
    }
}

// A followed unit that moves along one axis only brings no new walk; a
// move on both axes does, and the follow ends when the unit is gone.
TEST_F(FollowTest, NewWalkOnlyWhenBothCoordinatesChange) {
    const ManagedPtr<Entity> leader = Spawn(At(10, 4));
    const ManagedPtr<Entity> unit = Spawn(At(3, 4));
    ActionFollow* follow = Follow(unit, leader);
    Tick();
    ASSERT_NE(nullptr, follow->GetSubAction());
    for (int t = 0; t < 200 && (follow->GetSubAction() || follow->GetDelay() > 0); ++t)
        Tick();
    ASSERT_EQ(nullptr, follow->GetSubAction());
    ASSERT_EQ(0, follow->GetDelay());

    leader->m_position.X += 400.f;
    Tick();
    EXPECT_EQ(nullptr, follow->GetSubAction());
    leader->m_position.Y += 400.f;
    Tick();
    EXPECT_NE(nullptr, follow->GetSubAction());

    game->m_entityManager->RemoveEntity(leader->m_id);
    Tick();
    EXPECT_TRUE(IsBackToIdle(unit));
}

// Two matches from the same seed and orders move every unit the same way,
// tick by tick.
TEST_F(MovementOrderTest, IdenticalRunsGiveIdenticalPositions) {
    auto run = [this]() {
        BuildGrid({"................",
                   "................",
                   "......##........",
                   "......##........",
                   "......##....#...",
                   "............#...",
                   "............#...",
                   "................",
                   "...###..........",
                   "................",
                   "................",
                   "........##......",
                   "........##......",
                   "................",
                   "................",
                   "................"});
        game->m_seed.SetSeed(12345);
        std::vector<ManagedPtr<Entity>> units;
        for (int i = 0; i < 12; ++i)
            units.push_back(Spawn(At(1 + i % 4, 1 + i / 4 * 5), 1 + i % 2));
        for (size_t i = 0; i < units.size(); ++i)
            MoveTo(units[i], At(14 - int(i % 4), 14 - int(i / 4) * 5));
        std::vector<float> trace;
        for (int t = 0; t < 150; ++t) {
            Tick();
            for (const ManagedPtr<Entity>& u : units) {
                trace.push_back(u->m_position.X);
                trace.push_back(u->m_position.Y);
            }
        }
        return trace;
    };
    const std::vector<float> first = run();
    TearDown();
    SetUp();
    const std::vector<float> second = run();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "tick " << i / 24 << ", value " << i % 24;
    EXPECT_NE(first[0], first[first.size() - 24]) << "the units moved";
}

} // namespace
