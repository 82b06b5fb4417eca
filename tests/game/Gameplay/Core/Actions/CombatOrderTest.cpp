#include "ActionMatchFixture.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionAggressive.h"
#include "Gameplay/Core/Actions/ActionAggressiveFollow.h"
#include "Gameplay/Core/Actions/ActionAttack.h"
#include "Gameplay/Core/Actions/ActionFollowAttack.h"
#include "Gameplay/Core/Actions/AttackArea.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Match/CMatchRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

using quarn::core::vector2df;
using quarn::core::vector3df;

namespace {

class CombatOrderTest : public ActionMatchTest {
protected:
    enum { ANNIHILATOR_TYPE = 7 };

    void SetUp() override {
        ActionMatchTest::SetUp();
        BuildOpenGrid(32);
        gun.range = 3;
        gun.reloadTime = 1000;
        gun.windup = 200;
        gun.damage = 10;
        gun.projectileType = PROJECTILE_MISSILE;
        // Every shot takes the next exit: the counter counts the shots.
        gun.exitCount = 100000;
        gunner = walker;
        gunner.weapons[0] = &gun;
        gunner.sightRange = 6;
    }
    void TearDown() override {
        CGameDatabase::Unit = SUnitTypeValues();
        ActionMatchTest::TearDown();
    }

    ManagedPtr<Entity> Gunner(const vector2df& at, int owner = 1) {
        return Spawn(at, owner, 1u << EEK_UNIT, &gunner);
    }
    // A point at the distance and the angle (the engine's: clockwise from
    // +X, with +Y pointing down) from the centre.
    static vector2df Polar(const vector2df& centre, float distance, double degrees) {
        const double r = degrees * 3.14159265358979323846 / 180.0;
        return vector2df(centre.X + float(distance * std::cos(r)), centre.Y - float(distance * std::sin(r)));
    }
    ActionAttack* Attack(const ManagedPtr<Entity>& shooter, const ManagedPtr<Entity>& target, bool endOutOfRange) {
        ActionAttack* attack = new ActionAttack(endOutOfRange);
        shooter->PushAction(attack);
        attack->Start(target);
        return attack;
    }
    // Projectiles in flight per target id.
    std::map<int, int> ShotsByTarget() const {
        std::map<int, int> shots;
        for (const Projectile* p = game->GetActiveProjectiles(); p; p = p->m_next)
            ++shots[p->m_target ? p->m_target->m_id : 0];
        return shots;
    }
    // Every flying projectile back to the pool.
    void ClearFlying() {
        while (Projectile* p = game->m_activeProjectiles) {
            game->m_activeProjectiles = p->m_next;
            p->m_next = game->m_freeProjectiles;
            game->m_freeProjectiles = p;
        }
    }
    ActionAggressive* Guard(const ManagedPtr<Entity>& unit) {
        return dynamic_cast<ActionAggressive*>(unit->FindActionByType(ACTION_AGGRESSIVE));
    }
    // The guard the idle order puts on top of itself once the unit's stack
    // is refilled, not yet run.
    ActionAggressive* IdleGuard(const ManagedPtr<Entity>& unit) {
        Tick();
        EXPECT_TRUE(IsBackToIdle(unit));
        EXPECT_EQ(ACTION_AGGRESSIVE, unit->GetActionType());
        return Guard(unit);
    }

    WeaponProps gun;
    UnitProps gunner;
};

// The shot and recovery timers: a shot delay of 0 goes into recovery on the
// next tick; a reduction of 100 % leaves no recovery, and one above it
// shortens the next wait below the shot delay's.
TEST_F(CombatOrderTest, ShotTimersPaceTheShots) {
    struct Case {
        int windup;
        int reduction;
        std::vector<int> shotTicks;
        int pauseAfterFirst;
    };
    const Case cases[] = {
        {0, 0, {1, 18, 34}, 1000},
        {200, 100, {1, 5, 8}, 0},
        {200, 150, {1, 5, 8}, -400},
        {200, 0, {1, 18, 33}, 800},
    };
    for (const Case& c : cases) {
        gun.windup = c.windup;
        const ManagedPtr<Entity> shooter = Gunner(At(4, 4));
        const ManagedPtr<Entity> target = Spawn(At(6, 4), 2);
        shooter->m_reloadBonus = c.reduction;
        Attack(shooter, target, false);
        std::vector<int> shots;
        int fired = 0;
        for (int t = 1; t <= 40 && shots.size() < 3; ++t) {
            Tick();
            if (shooter->m_exitCounter1 != fired) {
                fired = shooter->m_exitCounter1;
                shots.push_back(t);
                if (fired == 1) {
                    EXPECT_EQ(c.pauseAfterFirst, shooter->m_attackPause) << c.windup << " " << c.reduction;
                }
            }
            if (t == 2 && c.windup == 0) {
                EXPECT_EQ(1000 - TICK, shooter->m_attackPause) << "recovery at once";
            }
        }
        EXPECT_EQ(c.shotTicks, shots) << c.windup << " " << c.reduction;
        shooter->ResetActions();
        shooter->DestroyEntity(*game->m_entityManager);
        target->DestroyEntity(*game->m_entityManager);
        ClearFlying();
    }
}

// Out of range, the attack order of a chase waits (5); the aggressive
// guard's ends. A gone, stealthed or ignored target ends it with idle.
TEST_F(CombatOrderTest, AttackEndsOrWaitsOutOfRange) {
    const ManagedPtr<Entity> shooter = Gunner(At(4, 4));
    const ManagedPtr<Entity> far = Spawn(At(12, 4), 2);
    ActionAttack waits(false), ends(true);
    const int exits = shooter->m_exitCounter1;
    waits.AttachToEntity(shooter);
    ends.AttachToEntity(shooter);
    waits.Start(far);
    ends.Start(far);
    EXPECT_EQ(Action::E_RESULT_RUN_BELOW, waits.Run(TICK));
    EXPECT_EQ(Action::E_RESULT_DONE, ends.Run(TICK));
    EXPECT_EQ(exits, shooter->m_exitCounter1) << "no shot";

    const ManagedPtr<Entity> near = Spawn(At(5, 4), 2);
    for (int how = 0; how < 3; ++how) {
        ActionAttack attack(false);
        attack.AttachToEntity(shooter);
        attack.Start(near);
        near->m_stealthed = how == 1;
        near->m_ignored = how == 2;
        ManagedPtr<Entity> other = how == 0 ? ManagedPtr<Entity>() : near;
        attack.Start(other);
        EXPECT_EQ(Action::E_RESULT_DONE, attack.Run(TICK)) << how;
    }
    // A loaded attack order waits: whether it was to end is not saved.
    Action* loaded = Action::New(ACTION_ATTACK);
    ASSERT_NE(nullptr, loaded);
    EXPECT_FALSE(static_cast<ActionAttack*>(loaded)->EndsWhenOutOfRange());
    delete loaded;
}

// Five projectiles over three targets: 5 % 3 = 2 extra at the main target,
// then 5 / 3 = 1 each; a stealthed enemy in reach can be an extra target
// and the main target is never listed twice.
TEST_F(CombatOrderTest, SalvoSharesProjectilesAmongTargets) {
    gun.shotMode = 5;
    gun.maxTargets = 3;
    const ManagedPtr<Entity> shooter = Gunner(At(8, 8));
    const ManagedPtr<Entity> main = Spawn(At(9, 8), 2);
    const ManagedPtr<Entity> hidden = Spawn(At(8, 9), 2);
    hidden->m_stealthed = 1;
    const ManagedPtr<Entity> extra = Spawn(At(7, 8), 2);
    const ManagedPtr<Entity> spare = Spawn(At(8, 7), 2);
    Attack(shooter, main, false);
    Tick();
    std::map<int, int> shots = ShotsByTarget();
    EXPECT_EQ(3, shots[main->m_id]);
    EXPECT_EQ(1, shots[hidden->m_id]);
    EXPECT_EQ(1, shots[extra->m_id]);
    EXPECT_EQ(0, shots[spare->m_id]) << "the list is full at three";

    // A target count of 1 puts the whole salvo on the main target.
    ClearFlying();
    gun.maxTargets = 1;
    shooter->ResetActions();
    shooter->m_weaponCooldown = 0;
    shooter->m_attackPause = 0;
    Attack(shooter, main, false);
    Tick();
    shots = ShotsByTarget();
    EXPECT_EQ(5, shots[main->m_id]);
    EXPECT_EQ(1u, shots.size());
}

// The fan of an "Annihilator": exactly 90 degrees off is kept, 90.1 goes;
// the rest is sorted by descending angle, equal angles in list order.
TEST_F(CombatOrderTest, FanPrunesPastNinetyDegreesAndSortsStably) {
    const vector2df centre = At(16, 16);
    const ManagedPtr<Entity> shooter = Gunner(centre);
    const ManagedPtr<Entity> main = Spawn(Polar(centre, 1000.f, 0.0), 2);
    const ManagedPtr<Entity> right = Spawn(Polar(centre, 1000.f, 90.0), 2);
    // The angle is taken in 32-bit floats: 90.01 degrees would read as 90 here.
    const ManagedPtr<Entity> past = Spawn(Polar(centre, 1000.f, 90.1), 2);
    const ManagedPtr<Entity> below = Spawn(Polar(centre, 1000.f, -45.0), 2);
    // Whole offsets, so that the two give the very same angle.
    const ManagedPtr<Entity> nearA = Spawn(vector2df(centre.X + 300.f, centre.Y - 300.f), 2);
    const ManagedPtr<Entity> farA = Spawn(vector2df(centre.X + 600.f, centre.Y - 600.f), 2);
    std::list<ManagedPtr<Entity>> list = {main, right, past, below, nearA, farA};
    ActionAttack::PruneAndSortFan(*shooter, *main, list);
    std::vector<int> ids;
    for (const ManagedPtr<Entity>& e : list)
        ids.push_back(e->m_id);
    const std::vector<int> expected = {below->m_id, right->m_id, nearA->m_id, farA->m_id, main->m_id};
    EXPECT_EQ(expected, ids);
}

// An "Annihilator" fires four projectiles at its main target both when no
// extra enemy is in reach and when five or more remain (four per target
// rounds down to 0), and records each shot's vector.
TEST_F(CombatOrderTest, AnnihilatorFiresFourAtTheMainTargetWhenTheFanCannotShare) {
    for (int& v : CGameDatabase::Unit.values)
        v = -1;
    CGameDatabase::Unit.flag = true;
    CGameDatabase::Unit.values[UNIT_ANNIHILATOR] = ANNIHILATOR_TYPE;
    gunner.typeId = ANNIHILATOR_TYPE;
    gun.shotMode = 3;
    gun.maxTargets = 6;
    gun.range = 4;
    const vector2df centre = At(16, 16);
    const ManagedPtr<Entity> shooter = Gunner(centre);
    const ManagedPtr<Entity> main = Spawn(Polar(centre, 400.f, 0.0), 2);
    for (int extras : {0, 4}) {
        std::vector<ManagedPtr<Entity>> added;
        for (int i = 0; i < extras; ++i)
            added.push_back(Spawn(Polar(centre, 600.f, -30.0 + 20.0 * i), 2));
        ClearFlying();
        shooter->ResetActions();
        shooter->m_weaponCooldown = 0;
        shooter->m_attackPause = 0;
        Attack(shooter, main, false);
        Tick();
        std::map<int, int> shots = ShotsByTarget();
        EXPECT_EQ(4, shots[main->m_id]) << extras;
        EXPECT_EQ(1u, shots.size()) << extras;
        for (const vector2df& v : shooter->m_partDirections) {
            EXPECT_FLOAT_EQ(main->m_position.X - centre.X, v.X);
            EXPECT_FLOAT_EQ(main->m_position.Y - centre.Y, v.Y);
        }
        for (const ManagedPtr<Entity>& e : added)
            e->DestroyEntity(*game->m_entityManager);
    }
}

// A unit without weapons passes and never searches; an armed one searches
// whenever its timer is negative, adding a draw below 1000 each time (so
// several searches may follow one another), and counts down only while the
// timer is not negative.
TEST_F(CombatOrderTest, SearchTimerIsJitteredFromTheMatchGenerator) {
    const ManagedPtr<Entity> unarmed = Spawn(At(4, 4));
    ActionAggressive* idleGuard = IdleGuard(unarmed);
    const quarn::u32 seed = game->m_seed.GetSeed();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Action::E_RESULT_RUN_BELOW, idleGuard->Run(TICK));
    EXPECT_EQ(0, idleGuard->GetSearchTimer());
    EXPECT_EQ(seed, game->m_seed.GetSeed());

    const ManagedPtr<Entity> armed = Gunner(At(20, 20));
    ActionAggressive guard;
    guard.AttachToEntity(armed);
    guard.Start();
    CMatchRandom replica(game->m_seed.GetSeed());
    int expected = 0;
    for (int run = 0; run < 60; ++run) {
        if (expected >= 0)
            expected -= TICK;
        if (expected < 0)
            expected += replica.Below(ActionAggressive::FULL_SEARCH_JITTER);
        EXPECT_EQ(Action::E_RESULT_RUN_BELOW, guard.Run(TICK)) << run;
        ASSERT_EQ(expected, guard.GetSearchTimer()) << run;
    }
    EXPECT_EQ(replica.GetSeed(), game->m_seed.GetSeed());
}

// Engaging records home, pushes the follow-attack trio and calls free
// allies within 1000 units; allies already answering ignore the call.
TEST_F(CombatOrderTest, EngagingCallsFreeAlliesForHelp) {
    const ManagedPtr<Entity> unit = Gunner(At(10, 10));
    const ManagedPtr<Entity> enemy = Spawn(At(12, 10), 2);
    const ManagedPtr<Entity> near = Spawn(At(10, 14));
    const ManagedPtr<Entity> busy = Spawn(At(11, 11));
    const ManagedPtr<Entity> far = Spawn(At(16, 10));
    const ManagedPtr<Entity> other = Spawn(At(15, 15), 2);
    ActionAggressive* guard = IdleGuard(unit);
    busy->m_assistTarget = other;
    busy->m_aggressionTimer = 500;
    guard->Run(TICK);
    ASSERT_EQ(enemy.get(), guard->GetTarget().get());
    EXPECT_TRUE(guard->IsHomeSet());
    EXPECT_EQ(ActionAggressive::AGGRO_TIME, guard->GetAggroTimer());
    std::vector<int> stack;
    for (const Action* a : unit->m_actions)
        stack.push_back(a->GetType());
    const std::vector<int> expected = {ACTION_ATTACK, ACTION_AGGRESSIVE_FOLLOW, ACTION_FOLLOW_ATTACK,
                                       ACTION_AGGRESSIVE, ACTION_IDLE};
    EXPECT_EQ(expected, stack);
    EXPECT_EQ(enemy.get(), near->m_assistTarget.get());
    EXPECT_EQ(Entity::AGGRESSION_TIME, near->m_aggressionTimer);
    EXPECT_EQ(enemy.get(), unit->m_assistTarget.get()) << "a free unit answers its own call";
    EXPECT_EQ(other.get(), busy->m_assistTarget.get());
    EXPECT_EQ(500, busy->m_aggressionTimer);
    EXPECT_EQ(nullptr, far->m_assistTarget.get());
}

// A target out of sight is given up 2000 ms after it was last seen; one in
// sight is kept for good. A unit holding position does not chase.
TEST_F(CombatOrderTest, AggroOutlastsSightByTwoSeconds) {
    for (bool inSight : {true, false}) {
        const ManagedPtr<Entity> unit = Gunner(At(10, 10));
        unit->m_holdPosition = 1;
        const ManagedPtr<Entity> enemy = Spawn(At(12, 10), 2);
        ActionAggressive* guard = IdleGuard(unit);
        guard->Run(TICK);
        ASSERT_EQ(enemy.get(), guard->GetTarget().get());
        // Out of weapon reach; within the sight of 6 tiles or beyond it.
        enemy->m_position = vector3df(At(inSight ? 15 : 19, 10).X, At(10, 10).Y, 0.f);
        int lostAt = -1;
        for (int t = 1; t <= 60 && lostAt < 0; ++t) {
            Tick();
            if (!guard->GetTarget())
                lostAt = t;
        }
        if (inSight) {
            EXPECT_EQ(-1, lostAt);
            EXPECT_EQ(At(10, 10).X, unit->m_position.X) << "held: no chase";
        } else {
            EXPECT_EQ(31, lostAt) << "2000 ms at 66 ms a run";
            EXPECT_EQ(ACTION_AGGRESSIVE, unit->GetActionType());
        }
        unit->DestroyEntity(*game->m_entityManager);
        enemy->DestroyEntity(*game->m_entityManager);
    }
}

// Giving a target up walks an idle unit home when it stands more than 100
// units from where the fight began, and not otherwise.
TEST_F(CombatOrderTest, LostTargetWalksHomeOnlyPastOneHundredUnits) {
    for (float moved : {150.f, 99.f}) {
        const ManagedPtr<Entity> unit = Gunner(At(10, 10));
        const ManagedPtr<Entity> enemy = Spawn(At(12, 10), 2);
        ActionAggressive* guard = IdleGuard(unit);
        guard->Run(TICK);
        ASSERT_TRUE(guard->GetTarget());
        const vector3df home = guard->GetHome();
        unit->m_position.X += moved;
        enemy->m_stealthed = 1;
        guard->Run(TICK);
        EXPECT_FALSE(guard->GetTarget());
        EXPECT_EQ(-1, unit->m_targetId);
        EXPECT_EQ(ACTION_AGGRESSIVE, unit->GetActionType());
        vector2df to;
        if (moved > 100.f) {
            ASSERT_NE(nullptr, guard->GetSubAction());
            ASSERT_TRUE(guard->GetSubAction()->GetTargetPoint(to));
            EXPECT_EQ(home.X, to.X);
            EXPECT_EQ(home.Y, to.Y);
        } else {
            EXPECT_EQ(nullptr, guard->GetSubAction());
        }
        unit->DestroyEntity(*game->m_entityManager);
        enemy->DestroyEntity(*game->m_entityManager);
    }
}

// An attack-move pauses its walk while its guard fights and walks on
// once the guard gives the target up; it ends on arrival.
TEST_F(CombatOrderTest, AttackMovePausesForAFightAndResumes) {
    const ManagedPtr<Entity> unit = Gunner(At(4, 4));
    AttackArea* move = new AttackArea(At(24, 4).X, At(24, 4).Y);
    unit->PushAction(move);
    move->Start(0u);
    ActionAggressive* guard = Guard(unit);
    ASSERT_NE(nullptr, guard);
    ASSERT_NE(nullptr, move->GetSubAction());
    const ManagedPtr<Entity> enemy = Spawn(At(9, 4), 2);
    int engagedAt = -1;
    for (int t = 1; t <= 60 && engagedAt < 0; ++t) {
        Tick();
        if (guard->GetTarget())
            engagedAt = t;
    }
    ASSERT_GT(engagedAt, 0);
    EXPECT_TRUE(move->IsPaused());
    EXPECT_EQ(nullptr, move->GetSubAction());
    EXPECT_EQ(ACTION_ATTACK, unit->GetActionType());

    // The attack, the chase and the follow-attack end one a tick; then the
    // guard gives up and the walk restarts.
    enemy->m_stealthed = 1;
    for (int t = 1; t <= 10 && guard->GetTarget(); ++t)
        Tick();
    EXPECT_FALSE(guard->GetTarget());
    EXPECT_FALSE(move->IsPaused());
    ASSERT_NE(nullptr, move->GetSubAction());
    int arrivedAt = -1;
    for (int t = 1; t <= 400 && arrivedAt < 0; ++t) {
        Tick();
        if (unit->FindActionByType(ACTION_ATTACK_AREA) == nullptr)
            arrivedAt = t;
    }
    EXPECT_GT(arrivedAt, 0);
    EXPECT_TRUE(IsBackToIdle(unit)) << "the guard went with the attack-move; the idle order gave its own";
    EXPECT_NEAR(At(24, 4).X, unit->m_position.X, 1.f);
}

// A chase plans a new walk at most once every 5 to 19 runs, and not while
// the target stands where it stood at the last plan.
TEST_F(CombatOrderTest, ChaseReplansOnlyWhenTheTargetMoved) {
    const ManagedPtr<Entity> unit = Gunner(At(4, 4));
    const ManagedPtr<Entity> enemy = Spawn(At(20, 4), 2);
    ActionAggressiveFollow* chase = new ActionAggressiveFollow;
    unit->PushAction(chase);
    CMatchRandom replica(game->m_seed.GetSeed());
    chase->Start(enemy);
    const int first = ActionAggressiveFollow::REPATH_TICKS + replica.Below(ActionAggressiveFollow::REPATH_SPREAD);
    EXPECT_EQ(first, chase->GetRepathTicks());
    EXPECT_EQ(enemy->m_id, unit->m_targetId);
    const Action* walk = chase->GetSubAction();
    ASSERT_NE(nullptr, walk);
    for (int t = 0; t < first + 5; ++t)
        chase->Run(TICK);
    EXPECT_EQ(walk, chase->GetSubAction()) << "the target has not moved";
    EXPECT_EQ(0, chase->GetRepathTicks());
    enemy->m_position.Y += 200.f;
    chase->Run(TICK);
    EXPECT_GE(chase->GetRepathTicks(), ActionAggressiveFollow::REPATH_TICKS) << "planned anew";
    EXPECT_NE(nullptr, chase->GetSubAction());
}

} // namespace
