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
#include "Gameplay/Core/Actions/ActionWaitAnim.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Sync/CStateDump.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using quarn::core::vector2df;
using quarn::core::vector3df;

namespace {

class BuffTest : public ProductionMatchTest {
protected:
    void TearDown() override {
        CGameDatabase::Unit = SUnitTypeValues();
        ProductionMatchTest::TearDown();
    }
    ManagedPtr<Entity> Tank(int player, float x, float y) { return SpawnAt(T_TANK, player, vector3df(x, y, 0.f)); }
    ActionBuff* Add(const ManagedPtr<Entity>& e, ActionBuff* buff) {
        e->PushBehavior(buff);
        buff->Start();
        return buff;
    }
    static int Count(const ManagedPtr<Entity>& e, int type) {
        int n = 0;
        for (const Action* a : e->m_behaviors)
            n += a->GetType() == type;
        return n;
    }
    static int32_t Word(const Bytes& bytes, size_t at) {
        return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                       uint32_t(bytes[at + 3]) << 24);
    }
    static float FloatAt(const Bytes& bytes, size_t at) {
        const int32_t bits = Word(bytes, at);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

// Bonuses add up while their buffs run and each comes off with its own
// buff; armour is written, so the first armour buff to end takes the armour
// away from the other; invulnerability goes with its buff.
TEST_F(BuffTest, BonusesAddUpAndArmourIsWrittenNotAdded) {
    const ManagedPtr<Entity> e = Tank(1, 0.f, 0.f);
    ActionBuff* a = new ActionBuff(false, 100);
    a->SetReloadBonus(20);
    a->SetSpeedBonus(-40);
    a->SetDamageBonus(3);
    a->SetArmour(5);
    ActionBuff* b = new ActionBuff(false, 400);
    b->SetReloadBonus(30);
    b->SetSpeedBonus(10);
    b->SetDamageBonus(4);
    b->SetArmour(7);
    b->SetInvulnerable(true);
    Add(e, a);
    Add(e, b);
    struct Expect {
        int reload, speed, damage, armour, invincible;
    };
    const auto check = [&](const Expect& x) {
        EXPECT_EQ(x.reload, e->m_reloadBonus);
        EXPECT_EQ(x.speed, e->m_speedBonus);
        EXPECT_EQ(x.damage, e->m_damageBonus);
        EXPECT_EQ(x.armour, e->m_armorBonus);
        EXPECT_EQ(x.invincible, e->m_invincible);
    };
    {
        SCOPED_TRACE("both running");
        check({50, -30, 7, 7, 1});
    }
    Tick(2);
    {
        SCOPED_TRACE("the first ended");
        EXPECT_EQ(1, Count(e, ACTION_BUFF));
        check({30, 10, 4, 0, 1});
    }
    Tick(6);
    {
        SCOPED_TRACE("both ended");
        EXPECT_EQ(0, Count(e, ACTION_BUFF));
        check({0, 0, 0, 0, 0});
    }
}

// Healing: percent of the truncated maximum each period, several times in
// a tick when the period is shorter, clamped at the maximum; a timed buff
// of time 0 ends on its first run; a buff on a "Megamite" ends at once
// without healing; a period of 0 heals nothing rather than never returning.
TEST_F(BuffTest, HealingStepsClampAndEnd) {
    struct Case {
        const char* name;
        bool permanent;
        int timeLeft;
        int percent, period;
        float health;
        bool megamite;
        float after;      // health after one tick of 66 ms
        bool endsAtFirst; // Run returned 3
    } cases[] = {
        {"one step", true, 0, 10, 50, 40.f, false, 50.f, false},
        {"three steps in a tick", true, 0, 10, 20, 40.f, false, 70.f, false},
        {"clamped at the maximum", true, 0, 10, 20, 95.f, false, 100.f, false},
        {"no step yet", true, 0, 10, 100, 40.f, false, 40.f, false},
        {"timed, time 0", false, 0, 10, 50, 40.f, false, 50.f, true},
        {"on a Megamite", true, 0, 10, 50, 40.f, true, 40.f, true},
        {"period 0", true, 0, 10, 0, 40.f, false, 40.f, false},
    };
    CGameDatabase::Unit.flag = true;
    for (int32_t& v : CGameDatabase::Unit.values)
        v = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ManagedPtr<Entity> e = Tank(1, 0.f, 0.f);
        CGameDatabase::Unit.values[UNIT_MEGAMITE] = c.megamite ? T_TANK : -1;
        e->m_health = c.health;
        ActionBuff* buff = new ActionBuff(c.permanent, c.timeLeft);
        buff->RegenBuff(c.percent, c.period);
        Add(e, buff);
        EXPECT_EQ(c.endsAtFirst ? int(Action::E_RESULT_DONE) : int(Action::E_RESULT_RUNNING), buff->Run(TICK));
        EXPECT_FLOAT_EQ(c.after, e->m_health);
        e->DestroyEntity(*game->m_entityManager);
    }
}

// Created through the match's host: a request of time 0 is a permanent
// healing buff (the specials'), one with a time a timed slow (a projectile's).
TEST_F(BuffTest, RequestsBuildPermanentHealingAndTimedSlows) {
    const ManagedPtr<Entity> e = Tank(1, 0.f, 0.f);
    SActionRequest heal;
    heal.type = ACTION_BUFF;
    heal.values[0] = 5;
    heal.values[1] = 1500;
    ActionBuff* regen = static_cast<ActionBuff*>(host.CreateAction(heal));
    ASSERT_TRUE(regen);
    EXPECT_TRUE(regen->IsPermanent());
    SActionRequest slow;
    slow.type = ACTION_BUFF;
    slow.value = 2000;
    slow.values[2] = -40;
    ActionBuff* slowed = static_cast<ActionBuff*>(host.CreateAction(slow));
    ASSERT_TRUE(slowed);
    EXPECT_FALSE(slowed->IsPermanent());
    EXPECT_EQ(2000, slowed->GetTimeLeft());
    Add(e, regen);
    Add(e, slowed);
    EXPECT_EQ(-40, e->m_speedBonus);
    e->m_health = 50.f;
    Tick(23);
    EXPECT_EQ(55.f, e->m_health) << "one healing step in 1500 ms";
    Tick(8);
    EXPECT_EQ(0, e->m_speedBonus) << "the slow is over";
    EXPECT_EQ(1, Count(e, ACTION_BUFF));
}

// The effect on a unit follows it for its time and is given back when the
// behaviour goes; a loaded one makes a new instance on its first run.
TEST_F(BuffTest, EffectOnUnitFollowsItsOwnerForItsTime) {
    host.poolEffects = true;
    const ManagedPtr<Entity> e = Tank(1, 0.f, 0.f);
    ActionDrawEffectOnUnit* effect = new ActionDrawEffectOnUnit(130);
    e->PushBehavior(effect);
    effect->Start(25);
    EXPECT_EQ(1, host.Log().Count("effect 25 #0"));
    Tick(2);
    EXPECT_EQ(3, host.Log().Count("effect 25 #0"));
    EXPECT_EQ(1, Count(e, ACTION_DRAW_EFFECT_ON_UNIT));
    Tick();
    EXPECT_EQ(0, Count(e, ACTION_DRAW_EFFECT_ON_UNIT));
    EXPECT_EQ(1, host.Log().Count("free effect #0"));

    ActionDrawEffectOnUnit* saved = new ActionDrawEffectOnUnit(500);
    e->PushBehavior(saved);
    saved->Start(26);
    Action* back = nullptr;
    ASSERT_TRUE(ReadBack(Saved([&](RTSStream& out) { out << static_cast<const Action*>(saved); }),
                         [&](RTSStream& in) { in >> back; }));
    ASSERT_TRUE(back);
    back->PostLoadResolvePointers(*game->m_entityManager);
    EXPECT_EQ(Action::E_RESULT_RUNNING, back->Run(TICK));
    EXPECT_EQ(1, host.Log().Count("effect 26 #2"));
    delete back;
    EXPECT_EQ(1, host.Log().Count("free effect #2"));
}

// Every order and behaviour of the abilities saves its fields after the
// frame and reads them back to the same bytes; a frame cut short reads as
// none. The buff and the disgorge keep the byte layout of their blocks,
// written field by field.
TEST_F(BuffTest, SavedFieldsRoundTripWithTheirLayouts) {
    const ManagedPtr<Entity> owner = Tank(1, 100.f, 100.f);
    const ManagedPtr<Entity> target = Tank(2, 900.f, 100.f);
    ActionBuff* buff = new ActionBuff(false, 1234);
    buff->SetReloadBonus(20);
    buff->SetSpeedBonus(-40);
    buff->RegenBuff(5, 700);
    buff->SetArmour(6);
    buff->SetDamageBonus(9);
    buff->SetInvulnerable(true);
    ActionDisgorge* disgorge = new ActionDisgorge(600, 300, 15, 500, -25, 2000);
    ActionDrawEffectOnUnit* effect = new ActionDrawEffectOnUnit(321);
    effect->SetEffectId(26);
    ActionStun* stun = new ActionStun(777);
    ActionBlockAnim* block = new ActionBlockAnim(1000);
    ActionWaitAnim* wait = new ActionWaitAnim(T_TANK);
    ActionStartDive* dive = new ActionStartDive(target, 45);
    ActionPlaceBomb* bomb = new ActionPlaceBomb(target, 3000, 70, 9000);
    ActionEarthshakerRaze* raze = new ActionEarthshakerRaze(vector2df(5.f, 6.f), 350, 120);
    ActionFollowAttackArea* follow = new ActionFollowAttackArea(target);
    ActionScriptBrainDead* brainDead = new ActionScriptBrainDead;
    const std::vector<Action*> actions = {buff, disgorge, effect, stun, block, wait, dive, bomb, raze, follow,
                                          brainDead};
    for (Action* a : actions)
        owner->PushBehavior(a);
    disgorge->Start();

    for (Action* a : actions) {
        SCOPED_TRACE(a->GetType());
        const Bytes once = Saved([&](RTSStream& out) { out << static_cast<const Action*>(a); });
        Action* back = nullptr;
        ASSERT_TRUE(ReadBack(once, [&](RTSStream& in) { in >> back; }));
        ASSERT_TRUE(back);
        EXPECT_EQ(a->GetType(), back->GetType());
        back->PostLoadResolvePointers(*game->m_entityManager);
        EXPECT_EQ(once, Saved([&](RTSStream& out) { out << static_cast<const Action*>(back); }));
        CStateDump before, after;
        VisitOrder(before, *a);
        VisitOrder(after, *back);
        EXPECT_EQ(before.GetText(), after.GetText());
        delete back;
        if (once.size() > 4) {
            Bytes cut(once.begin(), once.end() - 2);
            Action* partial = nullptr;
            EXPECT_FALSE(ReadBack(cut, [&](RTSStream& in) { in >> partial; }));
            EXPECT_EQ(nullptr, partial);
        }
    }
    // The frame: type, owner, target, point, a null nested frame (24 bytes).
    const size_t frame = 24;
    const Bytes buffBytes = Saved([&](RTSStream& out) { out << static_cast<const Action*>(buff); });
    ASSERT_EQ(frame + ActionBuff::SAVED_BYTES, buffBytes.size());
    const std::vector<int32_t> words = {0, 1234, 20, -40, 1, 5, 700, 700, 6, 9, 1};
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(words[i], Word(buffBytes, frame + 4 * i)) << "buff word " << i;

    const Bytes disgorgeBytes = Saved([&](RTSStream& out) { out << static_cast<const Action*>(disgorge); });
    ASSERT_EQ(frame + 48u, disgorgeBytes.size());
    const std::vector<int32_t> ints = {600, 15, 300, 500, -25, 2000};
    for (size_t i = 0; i < ints.size(); ++i)
        EXPECT_EQ(ints[i], Word(disgorgeBytes, frame + 4 * i)) << "disgorge int " << i;
    const std::vector<float> floats = {owner->m_position.X, owner->m_position.Y, disgorge->GetCornerA().X,
                                       disgorge->GetCornerA().Y, disgorge->GetCornerB().X, disgorge->GetCornerB().Y};
    for (size_t i = 0; i < floats.size(); ++i)
        EXPECT_EQ(floats[i], FloatAt(disgorgeBytes, frame + 24 + 4 * i)) << "disgorge float " << i;
}

} // namespace
