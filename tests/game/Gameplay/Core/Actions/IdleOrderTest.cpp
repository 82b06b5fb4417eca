#include "ActionMatchFixture.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionIdle.h"

#include <gtest/gtest.h>

using quarn::core::vector2df;

namespace {

class IdleOrderTest : public ActionMatchTest {
protected:
    void SetUp() override {
        ActionMatchTest::SetUp();
        BuildOpenGrid(32);
        gun.range = 3;
        gun.reloadTime = 1000;
        armed = walker;
        armed.weapons[0] = &gun;
        stubborn = walker;
        stubborn.holdGround = 1;
    }

    WeaponProps gun;
    UnitProps armed;
    UnitProps stubborn;
};

// An idle unit hit by something it cannot hit back runs 400 units straight
// away from it, to the tile centre there, whether or not a guard stands on
// its idle order; holding position, a hold-ground template, a weapon for
// the attacker's layer or being a turret keeps it in place.
TEST_F(IdleOrderTest, UnitThatCannotAnswerItsAttackerRunsFourHundredUnitsAway) {
    const UnitProps* const props[] = {&walker, &stubborn, &armed};
    const struct {
        const char* what;
        quarn::u32 kinds;
        int props;
        bool holding;
        int attackerLayer;
        bool flees;
    } cases[] = {
        {"worker", (1u << EEK_UNIT) | (1u << EEK_WORKER), 0, false, EML_GROUND, true},
        {"unarmed fighter under its guard", 1u << EEK_UNIT, 0, false, EML_GROUND, true},
        {"worker holding position", (1u << EEK_UNIT) | (1u << EEK_WORKER), 0, true, EML_GROUND, false},
        {"hold-ground worker", (1u << EEK_UNIT) | (1u << EEK_WORKER), 1, false, EML_GROUND, false},
        {"armed unit", 1u << EEK_UNIT, 2, false, EML_GROUND, false},
        {"armed unit shot from the air", 1u << EEK_UNIT, 2, false, EML_AIR, true},
        {"turret", (1u << EEK_BUILDING) | (1u << EEK_TURRET), 0, false, EML_GROUND, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ManagedPtr<Entity> unit = Spawn(At(16, 16), 1, c.kinds, props[c.props]);
        unit->m_holdPosition = c.holding ? 1 : 0;
        const ManagedPtr<Entity> attacker = Spawn(At(18, 16), 2);
        attacker->m_layer = c.attackerLayer;
        Tick();
        ASSERT_TRUE(IsBackToIdle(unit));
        unit->m_lastAggressor = attacker;
        unit->m_aggressionTimer = Entity::AGGRESSION_TIME;
        Tick();
        vector2df to;
        const Action* top = unit->m_actions.front();
        if (c.flees) {
            ASSERT_EQ(ACTION_GO_TO, top->GetType());
            ASSERT_TRUE(top->GetTargetPoint(to));
            EXPECT_EQ(At(14, 16), to);
            EXPECT_EQ(ACTION_IDLE, unit->m_actions.back()->GetType()) << "the run goes on top of the idle order";
        } else {
            EXPECT_EQ(nullptr, unit->FindActionByType(ACTION_GO_TO));
        }
        unit->DestroyEntity(*game->m_entityManager);
        attacker->DestroyEntity(*game->m_entityManager);
    }
}

// Once the aggressor timer has run out the link no longer counts: the unit
// stays, and its idle order keeps counting its idle time.
TEST_F(IdleOrderTest, ExpiredAggressorLinkStartsNoRun) {
    const ManagedPtr<Entity> worker = Spawn(At(16, 16), 1, (1u << EEK_UNIT) | (1u << EEK_WORKER));
    const ManagedPtr<Entity> attacker = Spawn(At(18, 16), 2);
    Tick();
    ActionIdle* idle = dynamic_cast<ActionIdle*>(worker->m_actions.back());
    ASSERT_NE(nullptr, idle);
    worker->m_lastAggressor = attacker;
    worker->m_aggressionTimer = TICK;
    Tick(3);
    EXPECT_EQ(1u, worker->m_actions.size());
    EXPECT_EQ(ACTION_IDLE, worker->GetActionType());
    EXPECT_EQ(3 * TICK, idle->GetIdleTime());
}

} // namespace
