#include "../Commands/ProductionMatchFixture.h"

#include "Gameplay/Core/Actions/ActionBlockAnim.h"
#include "Gameplay/Core/Actions/ActionBuff.h"
#include "Gameplay/Core/Actions/ActionDisgorge.h"
#include "Gameplay/Core/Actions/ActionDrawEffectOnUnit.h"
#include "Gameplay/Core/Actions/ActionEarthshakerRaze.h"
#include "Gameplay/Core/Actions/ActionFollowAttackArea.h"
#include "Gameplay/Core/Actions/ActionPlaceBomb.h"
#include "Gameplay/Core/Actions/ActionScriptBrainDead.h"
#include "Gameplay/Core/Actions/ActionStartDive.h"
#include "Gameplay/Core/Actions/ActionStun.h"
#include "Gameplay/Core/Actions/ActionTimedBomb.h"
#include "Gameplay/Core/Actions/ActionWaitAnim.h"
#include "Gameplay/Core/Actions/AttackArea.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Sync/CStateDump.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using quarn::core::vector2df;
using quarn::core::vector3df;

namespace {

// The production match with tanks whose clips have known lengths: range
// 200 ms and transform 300 ms (each finished in its 4th or 5th tick), idle
// looping.
class SpecialOrderTest : public ProductionMatchTest {
protected:
    void SetUp() override {
        ProductionMatchTest::SetUp();
        idle.clipIds = {1};
        idle.durations = {800};
        range.clipIds = {2};
        range.durations = {200};
        transform.clipIds = {3};
        transform.durations = {300};
        puke.clipIds = {4};
        puke.durations = {400};
        descriptor.sets[ANIM_IDLE] = &idle;
        descriptor.sets[ANIM_RANGE] = &range;
        descriptor.sets[ANIM_TRANSFORM] = &transform;
        descriptor.sets[ANIM_PUKE] = &puke;
        descriptor.sets[ANIM_FLASH] = &range;
    }
    void TearDown() override {
        CGameDatabase::Unit = SUnitTypeValues();
        ProductionMatchTest::TearDown();
    }

    ManagedPtr<Entity> Tank(int player, float x, float y) {
        ManagedPtr<Entity> e = SpawnAt(T_TANK, player, vector3df(x, y, 0.f));
        if (e) {
            e->m_position = vector3df(x, y, 0.f);
            e->m_animDescriptor = &descriptor;
        }
        return e;
    }
    template <class T>
    T* Push(const ManagedPtr<Entity>& e, T* order) {
        e->PushAction(order);
        return order;
    }

    SAnimClipSet idle, range, transform, puke;
    SAnimDescriptor descriptor;
};

// A stun holds the unit (nothing below runs, no command takes it) and ends
// by time; stunning a stunned unit raises its time but never shortens it,
// and pushes no second stun.
TEST_F(SpecialOrderTest, StunIsExtendedButNeverShortened) {
    struct Case {
        int running; // ms left of a stun already on, 0 none
        int again;
        int expected;
    } cases[] = {
        {0, 500, 500},
        {2000, 500, 2000},
        {2000, 3000, 3000},
        {2000, 2000, 2000},
    };
    float x = -2500.f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.running) + " then " + std::to_string(c.again));
        const ManagedPtr<Entity> unit = Tank(2, x, 0.f);
        x += 400.f;
        if (c.running)
            ActionStun::StunEntity(*unit, c.running);
        ActionStun::StunEntity(*unit, c.again);
        int stuns = 0;
        for (const Action* a : unit->m_actions)
            stuns += a->GetType() == ACTION_STUN;
        EXPECT_EQ(1, stuns);
        ASSERT_EQ(ACTION_STUN, unit->GetActionType());
        EXPECT_EQ(c.expected, static_cast<ActionStun*>(unit->m_actions.front())->GetTimeLeft());
        EXPECT_FALSE(unit->m_actions.front()->IsInterruptible());
    }
}

// The stun's presentation: the model freezes under the effect 300 units
// above the unit, and both are undone at its end, or when it is deleted
// early. A saved stun keeps its time only.
TEST_F(SpecialOrderTest, StunUndoesItsPresentationAtItsEndOrWhenDeleted) {
    host.poolEffects = true;
    const ManagedPtr<Entity> unit = Tank(2, 0.f, 0.f);
    const std::string id = std::to_string(unit->m_id);
    ActionStun::StunEntity(*unit, 200);
    EXPECT_EQ(1, host.Log().Count("animation " + id + " off"));
    EXPECT_EQ(1, host.Log().Count("stun effect #0 300"));
    Tick(3);
    EXPECT_EQ(ACTION_STUN, unit->GetActionType());
    Tick();
    EXPECT_FALSE(unit->FindActionByType(ACTION_STUN));
    EXPECT_EQ(1, host.Log().Count("free effect #0"));
    EXPECT_EQ(1, host.Log().Count("animation " + id + " on"));

    ActionStun::StunEntity(*unit, 5000);
    unit->ResetActions();
    EXPECT_EQ(1, host.Log().Count("free effect #1"));
    EXPECT_EQ(2, host.Log().Count("animation " + id + " on"));
}

// The blocking animation holds the busy flag for its time, which keeps
// moves off the unit; a brain-dead order never ends and keeps the idle
// order and its guard away.
TEST_F(SpecialOrderTest, BlockAnimHoldsTheBusyFlagAndBrainDeadHoldsForGood) {
    const ManagedPtr<Entity> unit = Tank(1, 0.f, 0.f);
    Push(unit, new ActionBlockAnim)->Start(300);
    EXPECT_EQ(1, unit->m_blocked);
    Tick(4);
    EXPECT_EQ(1, unit->m_blocked);
    Tick();
    EXPECT_EQ(0, unit->m_blocked);
    EXPECT_FALSE(unit->FindActionByType(ACTION_BLOCK_ANIM));
    // Orders cleared in the middle (a death, a script) give the flag back.
    Push(unit, new ActionBlockAnim)->Start(3000);
    unit->ResetActions();
    EXPECT_EQ(0, unit->m_blocked);
    Push(unit, new ActionEarthshakerRaze(vector2df(0.f, 500.f), 100, 10))->Start();
    EXPECT_EQ(1, unit->m_blocked);
    unit->ResetActions();
    EXPECT_EQ(0, unit->m_blocked);

    const ManagedPtr<Entity> dummy = Tank(1, 1000.f, 0.f);
    dummy->ResetActions();
    Push(dummy, new ActionScriptBrainDead);
    Tick(50);
    ASSERT_EQ(1u, dummy->m_actions.size());
    EXPECT_EQ(ACTION_SCRIPT_BRAIN_DEAD, dummy->GetActionType());
    EXPECT_EQ(Action::E_RESULT_DONE, dummy->m_actions.front()->End(0));
}

// Which side of a line a point lies on; points on the line count as on
// the same side as anything.
TEST_F(SpecialOrderTest, SameSideCountsPointsOnTheLine) {
    const vector3df a(0.f, 0.f, 0.f), b(10.f, 0.f, 0.f);
    struct Case {
        vector3df p1, p2;
        bool same;
    } cases[] = {
        {{1.f, 1.f, 0.f}, {5.f, 3.f, 0.f}, true},
        {{1.f, 1.f, 0.f}, {5.f, -3.f, 0.f}, false},
        {{1.f, 0.f, 0.f}, {5.f, -3.f, 0.f}, true},
        {{-4.f, 0.f, 0.f}, {5.f, 3.f, 0.f}, true},
        {{20.f, -0.5f, 0.f}, {5.f, -3.f, 0.f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.same, ActionDisgorge::SameSide(c.p1, c.p2, a, b)) << c.p1.X << ", " << c.p1.Y;
}

// The disgorge triangle: from the unit (facing +x) to the corners 600 ahead,
// 300 to each side. Enemy ground units inside or on an edge are hit (damage
// and the reload buff); one beyond, one outside, a flyer inside and a friend
// inside are not.
TEST_F(SpecialOrderTest, DisgorgeHitsEnemyGroundUnitsInItsTriangleEdgesIncluded) {
    const ManagedPtr<Entity> unit = Tank(1, 0.f, 0.f);
    unit->m_direction = vector3df(5.f, 0.f, 0.f);
    struct Case {
        const char* name;
        float x, y;
        int owner;
        int layer;
        bool hit;
    } cases[] = {
        {"300 ahead, 100 aside", 300.f, 100.f, 2, EML_GROUND, true},
        {"on the far edge", 600.f, -200.f, 2, EML_GROUND, true},
        {"on a side edge", 300.f, 150.f, 2, EML_GROUND, true},
        {"at a corner", 600.f, 300.f, 2, EML_GROUND, true},
        {"700 ahead", 700.f, 0.f, 2, EML_GROUND, false},
        {"outside a side", 300.f, 160.f, 2, EML_GROUND, false},
        {"behind", -50.f, 0.f, 2, EML_GROUND, false},
        {"a flyer inside", 400.f, 0.f, 2, EML_AIR, false},
        {"a friend inside", 450.f, 0.f, 1, EML_GROUND, false},
    };
    std::vector<ManagedPtr<Entity>> targets;
    for (const Case& c : cases) {
        targets.push_back(Tank(c.owner, 2000.f, 2000.f));
        targets.back()->m_position = vector3df(c.x, c.y, 35.f);
        targets.back()->m_layer = c.layer;
    }
    ActionDisgorge* disgorge = Push(unit, new ActionDisgorge(600, 300, 15, 500, -25, 2000));
    disgorge->Start();
    EXPECT_EQ(600.f, disgorge->GetCornerA().X);
    EXPECT_EQ(300.f, disgorge->GetCornerA().Y);
    EXPECT_EQ(600.f, disgorge->GetCornerB().X);
    EXPECT_EQ(-300.f, disgorge->GetCornerB().Y);
    for (size_t i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const ManagedPtr<Entity>& t = targets[i];
        EXPECT_EQ(cases[i].hit ? 85.f : 100.f, t->m_health);
        ActionBuff* buff = static_cast<ActionBuff*>(t->FindBehaviorByType(ACTION_BUFF));
        ASSERT_EQ(cases[i].hit, buff != nullptr);
        if (buff) {
            EXPECT_EQ(2000, buff->GetTimeLeft());
            EXPECT_EQ(-25, t->m_reloadBonus);
        }
    }
    EXPECT_EQ(ANIM_PUKE, unit->m_anim);
    EXPECT_EQ(ANIM_IDLE, unit->m_queuedAnim);
    // A triangle without width (or length, or facing) hits nobody, rather
    // than everybody: every point lies on its lines.
    for (const ManagedPtr<Entity>& t : targets)
        t->m_health = 100.f;
    for (const vector3df& facing : {vector3df(1.f, 0.f, 0.f), vector3df(0.f, 0.f, 0.f)}) {
        unit->m_direction = facing;
        ActionDisgorge flat(600, facing.X == 0.f ? 300 : 0, 15, 500, -25, 2000);
        flat.AttachToEntity(unit);
        flat.Start();
        for (const ManagedPtr<Entity>& t : targets)
            EXPECT_EQ(100.f, t->m_health);
    }
    // Busy for its duration: 500 ms, ended once the time is below 0.
    Tick(8);
    EXPECT_EQ(ACTION_DISGORGE, unit->GetActionType());
    Tick();
    EXPECT_FALSE(unit->FindActionByType(ACTION_DISGORGE));
}

// The dive walks next to the target, flies into it at 2 units per ms and
// within 200 units damages it and dies; a target that dies on the way ends
// the dive with the diver unharmed.
TEST_F(SpecialOrderTest, DiveHitsItsTargetOrEndsWhenTheTargetIsGone) {
    const ManagedPtr<Entity> diver = Tank(1, 0.f, 0.f);
    const ManagedPtr<Entity> target = Tank(2, 1200.f, 0.f);
    const int diverId = diver->m_id;
    diver->ResetActions();
    ActionStartDive* dive = Push(diver, new ActionStartDive(target, 45));
    dive->Start();
    EXPECT_EQ(target->m_id, diver->m_targetId);
    EXPECT_EQ(ACTION_GO_TO, diver->GetActionType());
    for (int i = 0; i < 400 && game->m_entityManager->FindEntity(diverId); ++i)
        Tick();
    EXPECT_FALSE(game->m_entityManager->FindEntity(diverId)) << "the diver died in its dive";
    EXPECT_EQ(55.f, target->m_health);

    const ManagedPtr<Entity> second = Tank(1, -2000.f, -2000.f);
    const ManagedPtr<Entity> doomed = Tank(2, -800.f, -2000.f);
    second->ResetActions();
    Push(second, new ActionStartDive(doomed, 45))->Start();
    Tick(2);
    doomed->DestroyEntity(*game->m_entityManager);
    for (int i = 0; i < 100 && second->FindActionByType(ACTION_START_DIVE); ++i)
        Tick();
    EXPECT_FALSE(second->FindActionByType(ACTION_START_DIVE));
    EXPECT_EQ(100.f, second->m_health);
    EXPECT_TRUE(game->m_entityManager->FindEntity(second->m_id));
}

// The place-bomb order plants once its walk has ended, whatever the
// distance, and ends in every case; a building that is gone gets nothing.
TEST_F(SpecialOrderTest, PlaceBombPlantsItsBombOrEndsWithoutTheBuilding) {
    const ManagedPtr<Entity> bomber = Tank(1, 0.f, 0.f);
    const ManagedPtr<Entity> building = Place(T_FACTORY, 2, 1000.f, 1000.f);
    bomber->ResetActions();
    // Run as the stack would once the walk above it has ended.
    ActionPlaceBomb order(building, 0, 33, 4000);
    order.AttachToEntity(bomber);
    EXPECT_EQ(Action::E_RESULT_DONE, order.Run(TICK));
    ActionTimedBomb* bomb = static_cast<ActionTimedBomb*>(building->FindBehaviorByType(ACTION_TIMED_BOMB));
    ASSERT_TRUE(bomb);
    EXPECT_EQ(0, bomb->GetTimeLeft());
    EXPECT_EQ(33, bomb->GetDamage());
    EXPECT_EQ(4000, *bomber->Cooldown(game->GetDatabase()->Commands().GetKindTemplateIndex(CMD_PLACE_BOMB)));
    // A countdown of 0: the bomb explodes on its second tick.
    const float health = building->m_health;
    Tick();
    EXPECT_EQ(health, building->m_health);
    Tick();
    EXPECT_EQ(health - 33.f, building->m_health);
    EXPECT_FALSE(building->FindBehaviorByType(ACTION_TIMED_BOMB));

    ActionPlaceBomb late(building, 500, 33, 4000);
    late.AttachToEntity(bomber);
    building->DestroyEntity(*game->m_entityManager);
    EXPECT_EQ(Action::E_RESULT_DONE, late.Run(TICK));
}

// The raze turns the unit by half the remaining angle every tick (the
// half-way spherical interpolation), from either side of the point.
TEST_F(SpecialOrderTest, RazeTurnsHalfTheRemainingAngleEachTick) {
    struct Case {
        float facingAngle; // degrees
        vector2df point;   // from the origin
    } cases[] = {
        {0.f, {0.f, 100.f}},
        {0.f, {-100.f, 10.f}},
        {90.f, {100.f, -100.f}},
        {-45.f, {1.f, 1.f}},
    };
    const float deg = 3.14159265f / 180.f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.facingAngle);
        vector3df facing(std::cos(c.facingAngle * deg), std::sin(c.facingAngle * deg), 0.f);
        const float wanted = std::atan2(c.point.Y, c.point.X);
        float remaining = std::remainder(wanted - c.facingAngle * deg, 2.f * 3.14159265f);
        for (int tick = 0; tick < 4; ++tick) {
            facing = ActionEarthshakerRaze::TurnHalfway(facing, vector2df(0.f, 0.f), c.point);
            const float now = std::remainder(wanted - std::atan2(facing.Y, facing.X), 2.f * 3.14159265f);
            EXPECT_NEAR(remaining / 2.f, now, 1e-3f) << "tick " << tick;
            EXPECT_NEAR(1.f, facing.getLength(), 1e-4f);
            remaining = now;
        }
    }
}

// The raze: busy from its start, the strike called from 4500 above the
// point once the wind-up has played, then over once the second clip has;
// with no free projectile the strike is lost but the order still ends.
TEST_F(SpecialOrderTest, RazeFiresItsStrikeAndEndsEvenWithoutAProjectile) {
    for (bool emptyPool : {false, true}) {
        SCOPED_TRACE(emptyPool ? "empty pool" : "free projectile");
        const ManagedPtr<Entity> unit = Tank(1, emptyPool ? 2000.f : 0.f, 0.f);
        unit->ResetActions();
        ActionEarthshakerRaze* raze = Push(unit, new ActionEarthshakerRaze(vector2df(unit->m_position.X, 900.f), 350, 120));
        raze->Start();
        EXPECT_EQ(1, unit->m_blocked);
        EXPECT_EQ(ANIM_RANGE, unit->m_anim);
        int ticks = 0;
        while (raze->GetPhase() == ActionEarthshakerRaze::PHASE_WINDING_UP && ticks < 20) {
            // Taken projectiles that never fly go back to the pool in the tick.
            if (emptyPool)
                while (game->AllocFreeProjectile(-1)) {
                }
            Tick();
            ++ticks;
        }
        EXPECT_EQ(ANIM_TRANSFORM, unit->m_anim);
        const Projectile* strike = game->GetActiveProjectiles();
        if (emptyPool) {
            for (const Projectile* p = strike; p; p = p->m_next)
                EXPECT_NE(unit.get(), p->m_shooter.get());
        } else {
            ASSERT_TRUE(strike);
            EXPECT_EQ(PROJECTILE_FAST_BOMB, strike->m_state.kind);
            EXPECT_EQ(350, strike->m_state.radius);
            EXPECT_EQ(120, strike->m_damage);
            EXPECT_EQ(2, strike->m_state.impactSound);
        }
        for (int i = 0; i < 20 && unit->FindActionByType(ACTION_EARTHSHAKER_RAZE); ++i)
            Tick();
        EXPECT_FALSE(unit->FindActionByType(ACTION_EARTHSHAKER_RAZE));
        EXPECT_EQ(0, unit->m_blocked);
        // Facing the point by now.
        EXPECT_GT(unit->m_direction.Y, 0.99f * unit->m_direction.getLength());
    }
}

// The attack-follow waits its 3000 ms, then sends an attack-move (which lets
// it run below) toward the followed entity, and only again once that entity
// has moved more than 200 units; without the entity it does nothing.
TEST_F(SpecialOrderTest, FollowAttackAreaReissuesAttackMovesTowardItsEntity) {
    const ManagedPtr<Entity> leader = Tank(1, 1500.f, 0.f);
    const ManagedPtr<Entity> unit = Tank(1, 0.f, 0.f);
    unit->ResetActions();
    ActionFollowAttackArea* follow = Push(unit, new ActionFollowAttackArea(leader));
    EXPECT_EQ(3000, follow->GetTimer());
    EXPECT_EQ(ActionFollowAttackArea::NO_POSITION, follow->GetLastPos().X);
    for (int i = 0; i < 46; ++i)
        EXPECT_EQ(Action::E_RESULT_RUNNING, follow->Run(TICK));
    EXPECT_EQ(ACTION_FOLLOW_ATTACK_AREA, unit->GetActionType());
    follow->Run(TICK);
    ASSERT_EQ(ACTION_AGGRESSIVE, unit->GetActionType());
    ::AttackArea* move = static_cast<::AttackArea*>(unit->FindActionByType(ACTION_ATTACK_AREA));
    ASSERT_TRUE(move);
    EXPECT_EQ(1500.f, move->GetPoint().X);
    EXPECT_EQ(3000, follow->GetTimer());
    EXPECT_EQ(1500.f, follow->GetLastPos().X);
    // The entity stood still: no new move after the next wait.
    for (int i = 0; i < 47; ++i)
        follow->Run(TICK);
    EXPECT_EQ(move, unit->FindActionByType(ACTION_ATTACK_AREA));
    leader->m_position.X = 1800.f;
    for (int i = 0; i < 47; ++i)
        follow->Run(TICK);
    ASSERT_TRUE(unit->FindActionByType(ACTION_ATTACK_AREA));
    EXPECT_EQ(1800.f, unit->FindActionByType(ACTION_ATTACK_AREA)->GetPoint().X);

    leader->DestroyEntity(*game->m_entityManager);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(Action::E_RESULT_RUNNING, follow->Run(TICK));
}

// A mega unit waits hidden and untargetable for its arrival animation. What
// the local player can see decides only whether the effect shows: a unit on
// a tile in sight and one out of sight go through the same states, tick by
// tick, and arrive together.
TEST_F(SpecialOrderTest, MegaUnitArrivalShowsByVisibilityWithoutChangingTheMatch) {
    host.poolEffects = true;
    host.megaAnimLength = 500;
    // Player 2 is no ally of the local player.
    const ManagedPtr<Entity> units[2] = {Tank(2, -1500.f, 1500.f), Tank(2, 1500.f, 1500.f)};
    ActionWaitAnim* waits[2];
    for (int i = 0; i < 2; ++i) {
        units[i]->ResetActions();
        waits[i] = Push(units[i], new ActionWaitAnim(T_TANK));
        waits[i]->Start(vector3df(0.f, 0.f, 0.f));
        EXPECT_EQ(1, units[i]->m_hidden);
        EXPECT_EQ(1, units[i]->m_ignored);
        EXPECT_EQ(500, waits[i]->GetTimeLeft());
    }
    EXPECT_EQ(2, host.Log().Count("mega anim 20 2 -1"));
    auto state = [](const ActionWaitAnim& wait, const Entity& unit) {
        CStateDump dump;
        wait.VisitState(dump);
        dump.Int("hidden", unit.m_hidden);
        dump.Int("ignored", unit.m_ignored);
        dump.Float("z", unit.m_position.Z);
        return dump.GetText();
    };
    int results[2] = {0, 0};
    for (int tick = 0; tick < 10 && results[0] == 0; ++tick) {
        for (int i = 0; i < 2; ++i) {
            const int tile = game->m_terrain->GetTileIndexFromPos(units[i]->m_position.X, units[i]->m_position.Y);
            game->m_terrain->GetFog().TileFromIndex(tile, 0)->state = i == 1 ? 3 : 0;
            results[i] = waits[i]->Run(TICK);
        }
        SCOPED_TRACE(tick);
        EXPECT_EQ(results[0], results[1]);
        EXPECT_EQ(state(*waits[0], *units[0]), state(*waits[1], *units[1]));
    }
    EXPECT_EQ(Action::E_RESULT_DONE, results[0]);
    EXPECT_EQ(0, units[0]->m_hidden);
    EXPECT_EQ(0, units[1]->m_ignored);
    EXPECT_EQ(8, host.Log().Count("show effect #0 off"));
    EXPECT_EQ(8, host.Log().Count("show effect #1 on"));
    EXPECT_EQ(1, host.Log().Count("free effect #0"));
    EXPECT_EQ(1, host.Log().Count("free effect #1"));
}

// A loaded arrival resumes its animation from the saved time; the level's
// answer cannot change the time the order counts down.
TEST_F(SpecialOrderTest, LoadedArrivalResumesItsAnimationWithItsSavedTime) {
    const ManagedPtr<Entity> unit = Tank(2, 0.f, 0.f);
    ActionWaitAnim* wait = Push(unit, new ActionWaitAnim(T_TANK));
    wait->Start(vector3df(0.f, 0.f, 0.f));
    ASSERT_EQ(-1, wait->GetTimeLeft()) << "the headless level reports no length";
    const Bytes saved = Saved([&](RTSStream& out) { out << static_cast<const Action*>(wait); });
    host.megaAnimLength = 900;
    Action* back = nullptr;
    ASSERT_TRUE(ReadBack(saved, [&](RTSStream& in) { in >> back; }));
    ASSERT_TRUE(back);
    back->PostLoadResolvePointers(*game->m_entityManager);
    EXPECT_EQ(2, host.Log().Count("mega anim 20 2 -1"));
    EXPECT_EQ(-1, static_cast<ActionWaitAnim*>(back)->GetTimeLeft());
    delete back;
}

} // namespace
