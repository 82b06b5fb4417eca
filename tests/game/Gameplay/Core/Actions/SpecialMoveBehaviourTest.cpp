#include "ActionMatchFixture.h"

#include "support/sim/ScriptedAction.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionAggressiveFollow.h"
#include "Gameplay/Core/Actions/ActionBehaviorTurret.h"
#include "Gameplay/Core/Actions/ActionChangeAltitude.h"
#include "Gameplay/Core/Actions/ActionDropDown.h"
#include "Gameplay/Core/Actions/ActionJumpOnTarget.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Match/CMatchRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using quarn::core::vector2df;
using quarn::core::vector3df;

namespace {

// The leap of the "Mangler" (template 9, one cooldown slot), the drop-down,
// the turret's look-around and the flyers' height.
class SpecialMoveBehaviourTest : public ActionMatchTest {
protected:
    enum { MANGLER_TYPE = 9, ESCHATON_TYPE = 11 };

    void SetUp() override {
        ActionMatchTest::SetUp();
        CGameDatabase::Unit.flag = true;
        for (int32_t& value : CGameDatabase::Unit.values)
            value = -1;
        CGameDatabase::Unit.values[UNIT_MANGLER] = MANGLER_TYPE;
        CGameDatabase::Unit.values[UNIT_ESCHATON_UNIT] = ESCHATON_TYPE;
        claws.range = 1;
        mangler = walker;
        mangler.typeId = MANGLER_TYPE;
        mangler.weapons[0] = &claws;
        mangler.cooldownCount = 1;
        flight.maxSpeed = 1.f;
        flight.layer = EML_AIR;
        flyer = walker;
        flyer.movement = &flight;
        eschaton = flyer;
        eschaton.typeId = ESCHATON_TYPE;
        turretGun.range = 4;
        turretGun.turret = 1;
        turret = walker;
        turret.weapons[0] = &turretGun;
    }
    void TearDown() override {
        CGameDatabase::Unit = SUnitTypeValues();
        ActionMatchTest::TearDown();
    }

    // A chase of the mangler on the target, with its walk under way.
    ActionAggressiveFollow* Chase(const ManagedPtr<Entity>& unit, const ManagedPtr<Entity>& target) {
        ActionAggressiveFollow* chase = new ActionAggressiveFollow;
        unit->PushAction(chase);
        chase->Start(target);
        EXPECT_NE(nullptr, chase->GetSubAction()) << "walking";
        return chase;
    }
    static int SubType(const Action* action) {
        return action->GetSubAction() ? action->GetSubAction()->GetType() : 0;
    }

    WeaponProps claws, turretGun;
    UnitProps mangler, flyer, eschaton, turret;
    MovementProps flight;
};

// A walking mangler leaps only from 400 to 700 units beyond its target's
// radius (both ends excluded) and only while its leap cooldown is spent.
TEST_F(SpecialMoveBehaviourTest, ManglerLeapsOnlyInsideTheWindow) {
    BuildOpenGrid(32);
    const struct {
        float beyond;
        int cooldown;
        bool leaps;
    } cases[] = {
        {399.f, 0, false}, {401.f, 0, true}, {550.f, 0, true}, {699.f, 0, true}, {701.f, 0, false}, {550.f, 66, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.beyond << " beyond, cooldown " << c.cooldown);
        const ManagedPtr<Entity> target = Spawn(At(20, 20), 2);
        // Off both axes of the target: the landing spot is looked for on
        // the mangler's side of it.
        const float d = (target->m_radius + c.beyond) / std::sqrt(2.f);
        const ManagedPtr<Entity> unit =
            Spawn(vector2df(target->m_position.X - d, target->m_position.Y - d), 1, 1u << EEK_UNIT, &mangler);
        ASSERT_EQ(1u, unit->m_cooldowns.size());
        unit->m_cooldowns[0] = c.cooldown;
        ActionAggressiveFollow* chase = Chase(unit, target);
        chase->Run(TICK);
        EXPECT_EQ(c.leaps, SubType(chase) == ACTION_JUMP_ON_TARGET);
        EXPECT_EQ(c.leaps, unit->m_jumping != 0);
        if (c.leaps) {
            EXPECT_EQ(ActionJumpOnTarget::COOLDOWN, unit->m_cooldowns[0]);
        }
        unit->DestroyEntity(*game->m_entityManager);
        target->DestroyEntity(*game->m_entityManager);
        game->m_fakeCollisions.clear();
    }
}

// The leap flies a straight ground track at 1.6 units per ms under an arc
// that peaks 250 above it, holding the landing spot as an obstacle disc,
// and lands next to the target on the ground; the chase then goes on.
TEST_F(SpecialMoveBehaviourTest, LeapArcsOntoAFreeSpotNextToTheTarget) {
    BuildOpenGrid(32);
    const ManagedPtr<Entity> target = Spawn(At(20, 20), 2);
    const ManagedPtr<Entity> unit = Spawn(At(18, 18), 1, 1u << EEK_UNIT, &mangler);
    const vector3df start = unit->m_position;
    ActionAggressiveFollow* chase = Chase(unit, target);
    chase->Run(TICK);
    const ActionJumpOnTarget* leap = dynamic_cast<const ActionJumpOnTarget*>(chase->GetSubAction());
    ASSERT_NE(nullptr, leap);
    const vector3df landing = leap->GetLanding();
    const float distance = leap->GetDistance();
    EXPECT_FLOAT_EQ(float(std::sqrt(double((landing.X - start.X) * (landing.X - start.X) +
                                           (landing.Y - start.Y) * (landing.Y - start.Y)))),
                    distance);
    EXPECT_LT(landing.getDistanceFrom(target->m_position), start.getDistanceFrom(target->m_position));
    ASSERT_EQ(1u, game->m_fakeCollisions.size());
    EXPECT_EQ(landing.X, game->m_fakeCollisions[0].x);
    EXPECT_EQ(unit.get(), game->m_fakeCollisions[0].owner.get());

    float peak = unit->m_position.Z;
    int runs = 1;
    while (unit->m_jumping && runs < 50) {
        chase->Run(TICK);
        ++runs;
        peak = std::max(peak, unit->m_position.Z);
    }
    EXPECT_EQ(int(std::ceil(distance / (TICK * ActionJumpOnTarget::SPEED))), runs);
    EXPECT_GT(peak, 200.f);
    EXPECT_LE(peak, 250.f);
    EXPECT_EQ(landing, unit->m_position);
    EXPECT_EQ(nullptr, chase->GetSubAction());
    EXPECT_EQ(0, chase->GetRepathTicks()) << "the chase plans its walk again at once";
}

// A leap with no landing spot next to its target on its side (the target
// stands in a pocket open away from the mangler) ends on its first run where
// the unit stands, but its cooldown is spent.
TEST_F(SpecialMoveBehaviourTest, RefusedLeapEndsAtOnceButSpendsItsCooldown) {
    std::vector<std::string> rows(16, std::string(16, '.'));
    for (int y = 8; y <= 10; ++y)
        for (int x = 8; x <= 10; ++x)
            if (x != 10 || y != 10)
                rows[size_t(y)][size_t(x)] = '#';
    BuildGrid(rows);
    const ManagedPtr<Entity> target = Spawn(At(10, 10), 2);
    const ManagedPtr<Entity> unit = Spawn(At(8, 7), 1, 1u << EEK_UNIT, &mangler);
    const vector3df start = unit->m_position;
    ActionAggressiveFollow* chase = Chase(unit, target);
    chase->Run(TICK);
    EXPECT_EQ(nullptr, chase->GetSubAction());
    EXPECT_EQ(0, unit->m_jumping);
    EXPECT_EQ(start, unit->m_position);
    EXPECT_EQ(ActionJumpOnTarget::COOLDOWN, unit->m_cooldowns[0]);
    EXPECT_TRUE(game->m_fakeCollisions.empty());
}

// A drop-down sinks its entity 0.5 units a ms and lands on the ground;
// one that starts below the ground lands on its first tick. It holds the
// special-move flag meanwhile.
TEST_F(SpecialMoveBehaviourTest, DropDownFallsToTheGround) {
    BuildOpenGrid();
    for (const auto& c : {std::make_pair(100.f, 4), std::make_pair(-5.f, 1)}) {
        SCOPED_TRACE(c.first);
        const ManagedPtr<Entity> unit = Spawn(At(8, 8));
        unit->m_position.Z = c.first;
        ActionDropDown* drop = new ActionDropDown(0.5f);
        unit->PushAction(drop);
        drop->Start();
        EXPECT_FALSE(drop->IsInterruptible());
        int landedAt = -1;
        for (int t = 1; t <= 10 && landedAt < 0; ++t) {
            EXPECT_EQ(1, unit->m_jumping);
            Tick();
            if (!unit->FindActionByType(ACTION_DROP_DOWN))
                landedAt = t;
            else
                EXPECT_FLOAT_EQ(c.first - 0.5f * TICK * t, unit->m_position.Z);
        }
        EXPECT_EQ(c.second, landedAt);
        EXPECT_EQ(0.f, unit->m_position.Z);
        EXPECT_EQ(0, unit->m_jumping);
        unit->DestroyEntity(*game->m_entityManager);
    }
}

// An entity with a turret weapon gets the look-around when it is made;
// its aim starts up the map, swings first after 1000 ms and then every 700
// to 1699 ms by -60 to 59 degrees, and holds still while the entity attacks
// or razes or plays a wait animation (no draw is made then).
TEST_F(SpecialMoveBehaviourTest, TurretSwingsItsAimWhileNotAttacking) {
    BuildOpenGrid();
    const ManagedPtr<Entity> tower = Spawn(At(4, 4), 1, (1u << EEK_BUILDING) | (1u << EEK_TURRET), &turret);
    ASSERT_NE(nullptr, tower->FindBehaviorByType(ACTION_BEHAVIOR_TURRET));
    EXPECT_EQ(vector3df(0.f, -1.f, 0.f), tower->m_weaponDirection);
    EXPECT_EQ(nullptr, Spawn(At(8, 4))->FindBehaviorByType(ACTION_BEHAVIOR_TURRET));

    // Run on its own, so that only its draws move the generator.
    const ManagedPtr<Entity> unit = Spawn(At(8, 8));
    ActionBehaviorTurret look;
    look.AttachToEntity(unit);
    look.Start(0);
    CMatchRandom replica(game->m_seed.GetSeed());
    vector3df aim(0.f, -1.f, 0.f);
    std::vector<int> swings;
    int timer = ActionBehaviorTurret::FIRST_LOOK;
    for (int run = 1; run <= 80; ++run) {
        look.Run(TICK);
        if (timer > 0) {
            timer -= TICK;
        } else {
            timer = 700 + replica.Below(1000);
            const double a = double(replica.Below(120) - 60) * 3.14159265358979323846 / 180.0;
            const float c = float(std::cos(a)), s = float(std::sin(a));
            aim = vector3df(aim.X * c - aim.Y * s, aim.X * s + aim.Y * c, 0.f);
            swings.push_back(run);
        }
        ASSERT_EQ(timer, look.GetLookTimer()) << run;
        ASSERT_EQ(aim, unit->m_weaponDirection) << run;
    }
    ASSERT_FALSE(swings.empty());
    EXPECT_EQ(17, swings[0]) << "1000 ms counted down first";
    EXPECT_EQ(replica.GetSeed(), game->m_seed.GetSeed());

    for (int type : {int(ACTION_ATTACK), int(ACTION_EARTHSHAKER_RAZE), 0}) {
        SCOPED_TRACE(type);
        if (type)
            unit->PushAction(new ScriptedAction(type, Action::E_RESULT_RUNNING));
        else
            unit->m_hidden = 1;
        const quarn::u32 seed = game->m_seed.GetSeed();
        const int before = look.GetLookTimer();
        for (int run = 0; run < 40; ++run)
            look.Run(TICK);
        EXPECT_EQ(before, look.GetLookTimer());
        EXPECT_EQ(aim, unit->m_weaponDirection);
        EXPECT_EQ(seed, game->m_seed.GetSeed());
        unit->ResetActions();
    }
}

// Flyers get their height behaviour when they are made, with the bob and
// its direction drawn in that order. The bob only turns when it reaches 30
// either way (it may overshoot); the height follows the flight height plus
// the bob at 0.6 units a ms (0.35 for the "Eschaton_unit"), never past its
// target and never above 1500.
TEST_F(SpecialMoveBehaviourTest, FlyersBobAroundTheFlightHeight) {
    BuildOpenGrid();
    CMatchRandom replica(game->m_seed.GetSeed());
    const ManagedPtr<Entity> unit = Spawn(At(8, 8), 1, 1u << EEK_UNIT, &flyer);
    ActionChangeAltitude* height = dynamic_cast<ActionChangeAltitude*>(unit->FindBehaviorByType(ACTION_CHANGE_ALTITUDE));
    ASSERT_NE(nullptr, height);
    EXPECT_EQ(float(replica.Below(30)), height->GetBob());
    EXPECT_EQ(replica.Below(2) == 1 ? 0.01f : -0.01f, height->GetBobRate());
    EXPECT_EQ(nullptr, Spawn(At(4, 4))->FindBehaviorByType(ACTION_CHANGE_ALTITUDE));

    // Many runs: the bob swings between its turning points.
    float low = height->GetBob(), high = height->GetBob();
    int turns = 0;
    float rate = height->GetBobRate();
    for (int run = 0; run < 600; ++run) {
        height->Run(TICK);
        low = std::min(low, height->GetBob());
        high = std::max(high, height->GetBob());
        if (height->GetBobRate() != rate) {
            ++turns;
            rate = height->GetBobRate();
            EXPECT_GE(std::fabs(height->GetBob()), 30.f) << "turns only at the limit";
        }
    }
    EXPECT_GE(turns, 4);
    EXPECT_GT(high, 30.f) << "overshoots";
    EXPECT_LT(high, 30.f + 0.01f * TICK + 0.001f);
    EXPECT_LT(low, -30.f);

    const struct {
        const UnitProps* props;
        float airHeight;
        quarn::u32 dt;
        // From z 0: the expected climb, or -1 for the target itself.
        float climb;
    } cases[] = {
        {&flyer, 0.f, TICK, 0.6f * TICK},
        {&eschaton, 0.f, TICK, 0.35f * TICK},
        {&flyer, 0.f, 3000, -1.f},
        {&flyer, 2000.f, 3000, 1500.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.props->typeId << " dt " << c.dt << " air " << c.airHeight);
        if (c.airHeight > 0.f)
            terrain->SetHeight(vector3df(-10000.f, -10000.f, 0.f), vector3df(10000.f, 10000.f, c.airHeight), 1, false);
        const ManagedPtr<Entity> climber = Spawn(At(10, 10), 1, 1u << EEK_UNIT, c.props);
        climber->m_position.Z = 0.f;
        ActionChangeAltitude* climb = dynamic_cast<ActionChangeAltitude*>(climber->FindBehaviorByType(ACTION_CHANGE_ALTITUDE));
        ASSERT_NE(nullptr, climb);
        climb->Run(c.dt);
        const float target = std::min(terrain->GetAirUnitZ(climber->m_position.X, climber->m_position.Y) +
                                          climb->GetBob(), 1500.f);
        if (c.climb < 0.f)
            EXPECT_EQ(target, climber->m_position.Z);
        else
            EXPECT_FLOAT_EQ(c.climb, climber->m_position.Z);
        EXPECT_LE(climber->m_position.Z, std::max(target, 0.f) + 0.001f) << "never past its target";
    }
}

} // namespace
