#include "ProductionMatchFixture.h"

#include "Gameplay/Core/Actions/ActionBlockAnim.h"
#include "Gameplay/Core/Actions/ActionBuff.h"
#include "Gameplay/Core/Actions/ActionDisgorge.h"
#include "Gameplay/Core/Actions/ActionDrawEffectOnUnit.h"
#include "Gameplay/Core/Actions/ActionEarthshakerRaze.h"
#include "Gameplay/Core/Actions/ActionPlaceBomb.h"
#include "Gameplay/Core/Actions/ActionSelfdestruct.h"
#include "Gameplay/Core/Actions/ActionStartDive.h"
#include "Gameplay/Core/Actions/ActionStealth.h"
#include "Gameplay/Core/Actions/ActionStun.h"
#include "Gameplay/Core/Actions/ActionTimedBomb.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Entities/Projectile.h"

#include <string>
#include <vector>

using quarn::core::vector3df;

namespace {

// The production match with the parameter layouts the ability kinds read
// ('I' an integer, 'P' a position) and helpers to give researches and to
// read a caster's cooldown. Every command shares the one cooldown slot a
// template without command events has.
class AbilityCommandsTest : public ProductionMatchTest {
protected:
    enum { COOLDOWN = 7777 };

    kvtest::gdb::Command CommandRecord(int kind) override {
        kvtest::gdb::Command command = ProductionMatchTest::CommandRecord(kind);
        const char* slots = Slots(kind);
        if (!slots)
            return command;
        command.params.clear();
        for (const char* slot = slots; *slot; ++slot) {
            kvtest::gdb::CommandParam param;
            param.name = Text(std::string("a") + std::to_string(slot - slots));
            param.type = *slot == 'P' ? 5 : 4;
            param.hasDefault = param.type != 5;
            command.params.push_back(param);
        }
        return command;
    }
    static const char* Slots(int kind) {
        switch (kind) {
        case CMD_SELFDESTRUCT:
        case CMD_DEATH_DIVE:
        case CMD_AEGIS_SHIELD:
            return "II";
        case CMD_EMP_BLAST:
        case CMD_DROP_BOMB:
            return "III";
        case CMD_CRAZE:
        case CMD_CHRONOSPHERE:
            return "IIIII";
        case CMD_RAZE:
            return "PIIIII";
        case CMD_TRANSFORM:
            return "I";
        case CMD_PLACE_BOMB:
        case CMD_OVERLOAD:
            return "IIII";
        case CMD_DISGORGE:
            return "IIIIIII";
        default:
            return nullptr;
        }
    }

    void TearDown() override {
        CGameDatabase::Unit = SUnitTypeValues();
        ProductionMatchTest::TearDown();
    }

    // The kind's static command for the player and entities, its integer
    // parameters filled from position 0 (a position slot keeps its place).
    Command& Ability(int kind, int player, const std::vector<ManagedPtr<Entity>>& entities,
                     const std::vector<int>& ints) {
        Command& command = Static(kind, player, entities);
        for (size_t i = 0; i < ints.size(); ++i)
            if (int32_t* value = command.IntValue(int(i)))
                *value = ints[i];
        return command;
    }
    void Fire(int kind, int player, const std::vector<ManagedPtr<Entity>>& entities, const std::vector<int>& ints) {
        Run(Ability(kind, player, entities, ints));
    }


    // Completes the research for the player (its upgrade flag).
    void Research(int player, int research) {
        Player(player).upgradeFlags[GamePlayer::UpgradeFlagOf(research)] = 1;
    }
    static int& Cooldown(const ManagedPtr<Entity>& e) { return *e->Cooldown(0); }

    ManagedPtr<Entity> Tank(int player, float x, float y) {
        ManagedPtr<Entity> e = SpawnAt(T_TANK, player, vector3df(x, y, 0.f));
        if (e)
            e->m_position = vector3df(x, y, 0.f);
        return e;
    }
    ManagedPtr<Entity> Building(int player, float x, float y) { return Place(T_FACTORY, player, x, y); }

    static std::vector<int> Types(const std::list<Action*>& actions) {
        std::vector<int> types;
        for (const Action* a : actions)
            types.push_back(a->GetType());
        return types;
    }
    template <class T>
    static T* Behavior(const ManagedPtr<Entity>& e, int type) {
        return static_cast<T*>(e->FindBehaviorByType(type));
    }
    int Acks(const std::string& name) const {
        int n = 0;
        for (const std::string& event : host.events)
            n += event == "ack " + name;
        return n;
    }
    // Names a template as one of the unit types the abilities ask for.
    static void NameType(int unitType, int typeId) {
        CGameDatabase::Unit.values[unitType] = typeId;
        CGameDatabase::Unit.flag = true;
    }
};

// The single-caster kinds: the first ready caster that passes the kind's
// gates fires alone and takes the cooldown; a caster that fails a gate is
// passed over and the next one tried; with no eligible caster nothing happens.
TEST_F(AbilityCommandsTest, FirstEligibleCasterFiresAloneAndSpendsTheCooldown) {
    struct Case {
        const char* name;
        int kind;
        std::vector<int> ints;
        int research; // -1 none needed
        bool researched;
        bool firstCooling;
        bool firstBusy;
        float firstHealth;
        int fires; // index of the caster that fires, -1 none
    } cases[] = {
        {"craze", CMD_CRAZE, {1000, 20, 5, 500, COOLDOWN}, -1, false, false, false, 100.f, 0},
        {"craze, first cooling", CMD_CRAZE, {1000, 20, 5, 500, COOLDOWN}, -1, false, true, false, 100.f, 1},
        {"emp", CMD_EMP_BLAST, {500, 1000, COOLDOWN}, 31, true, false, false, 100.f, 0},
        {"emp without research", CMD_EMP_BLAST, {500, 1000, COOLDOWN}, 31, false, false, false, 100.f, -1},
        {"emp, first busy", CMD_EMP_BLAST, {500, 1000, COOLDOWN}, 31, true, false, true, 100.f, 1},
        {"drop bomb", CMD_DROP_BOMB, {COOLDOWN, 300, 40}, 34, true, false, false, 100.f, 0},
        {"drop bomb without research", CMD_DROP_BOMB, {COOLDOWN, 300, 40}, 34, false, false, false, 100.f, -1},
        {"disgorge", CMD_DISGORGE, {600, 300, 10, 500, -20, 2000, COOLDOWN}, -1, false, false, false, 100.f, 0},
        {"overload", CMD_OVERLOAD, {COOLDOWN, 50, 5, 1000}, -1, false, false, false, 100.f, 0},
        {"overload, first at exactly the cost", CMD_OVERLOAD, {COOLDOWN, 50, 5, 1000}, -1, false, false, false, 50.f,
         1},
        {"aegis", CMD_AEGIS_SHIELD, {1000, COOLDOWN}, 44, true, false, false, 100.f, 0},
        {"aegis without research", CMD_AEGIS_SHIELD, {1000, COOLDOWN}, 44, false, false, false, 100.f, -1},
        {"aegis, first cooling", CMD_AEGIS_SHIELD, {1000, COOLDOWN}, 44, true, true, false, 100.f, 1},
    };
    float x = -2800.f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (quarn::u8& flag : Player(1).upgradeFlags)
            flag = 0;
        if (c.researched)
            Research(1, c.research);
        const ManagedPtr<Entity> casters[2] = {Tank(1, x, -2000.f), Tank(1, x + 150.f, -2000.f)};
        x += 400.f;
        ASSERT_TRUE(casters[0] && casters[1]);
        if (c.firstCooling)
            Cooldown(casters[0]) = 500;
        casters[0]->m_blocked = c.firstBusy ? 1 : 0;
        casters[0]->m_health = c.firstHealth;
        Fire(c.kind, 1, {casters[0], casters[1]}, c.ints);
        const int before[2] = {c.firstCooling ? 500 : 0, 0};
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(i == c.fires ? int(COOLDOWN) : before[i], Cooldown(casters[i])) << "caster " << i;
    }
}

// EMP: the caster flashes, holds its busy flag for 1000 ms and stuns the
// enemies within the radius (ground, air and buildings), no friend.
TEST_F(AbilityCommandsTest, EmpBlastStunsEnemiesInRangeAndBlocksTheCaster) {
    Research(1, 31);
    const ManagedPtr<Entity> caster = Tank(1, 0.f, 0.f);
    const ManagedPtr<Entity> near = Tank(2, 300.f, 0.f);
    const ManagedPtr<Entity> flyer = Tank(2, 0.f, 300.f);
    flyer->m_layer = EML_AIR;
    const ManagedPtr<Entity> far = Tank(2, 900.f, 0.f);
    const ManagedPtr<Entity> ally = Tank(1, -300.f, 0.f);
    Fire(CMD_EMP_BLAST, 1, {caster}, {500, 1500, COOLDOWN});
    EXPECT_EQ(1, caster->m_blocked);
    ASSERT_EQ(ACTION_BLOCK_ANIM, caster->GetActionType());
    EXPECT_EQ(1000, static_cast<ActionBlockAnim*>(caster->m_actions.front())->GetTimeLeft());
    EXPECT_EQ(1, Acks("EMPBlast"));
    for (const ManagedPtr<Entity>& e : {near, flyer}) {
        ASSERT_EQ(ACTION_STUN, e->GetActionType());
        EXPECT_EQ(1500, static_cast<ActionStun*>(e->m_actions.front())->GetTimeLeft());
    }
    EXPECT_FALSE(far->FindActionByType(ACTION_STUN));
    EXPECT_FALSE(ally->FindActionByType(ACTION_STUN));
    // The flash ends: the flag goes with it.
    Tick(16);
    EXPECT_EQ(0, caster->m_blocked);
    EXPECT_FALSE(caster->FindActionByType(ACTION_BLOCK_ANIM));
}

// Drop bomb: a bomb falls from the caster to the ground below it with the
// command's radius and damage; with the pool exhausted the cooldown is spent
// and no other caster is tried.
TEST_F(AbilityCommandsTest, DropBombLaunchesABombOrLosesItWithAnEmptyPool) {
    Research(1, 34);
    const ManagedPtr<Entity> first = Tank(1, 500.f, 500.f);
    const ManagedPtr<Entity> second = Tank(1, 700.f, 500.f);
    first->m_position.Z = 300.f;
    Fire(CMD_DROP_BOMB, 1, {first, second}, {COOLDOWN, 250, 60});
    const Projectile* bomb = game->GetActiveProjectiles();
    ASSERT_TRUE(bomb);
    EXPECT_EQ(PROJECTILE_BOMB, bomb->m_state.kind);
    EXPECT_EQ(250, bomb->m_state.radius);
    EXPECT_EQ(60, bomb->m_damage);
    EXPECT_EQ(1, bomb->m_state.impactSound);
    EXPECT_EQ(first.get(), bomb->m_shooter.get());
    EXPECT_EQ(1, Acks("DropBomb"));

    Cooldown(first) = 0;
    while (game->AllocFreeProjectile(-1)) {
    }
    Fire(CMD_DROP_BOMB, 1, {first, second}, {COOLDOWN, 250, 60});
    EXPECT_EQ(COOLDOWN, Cooldown(first));
    EXPECT_EQ(0, Cooldown(second));
    EXPECT_EQ(1, Acks("DropBomb"));
}

// Craze: the caster shows effect 25, and every entity within 1000 units
// that its owner does not regard as an enemy (the caster too) gets the
// reload and healing buff for the duration; enemies and entities further
// away get nothing. Only the first of two ready casters casts.
TEST_F(AbilityCommandsTest, CrazeBuffsFriendsAroundTheCaster) {
    const ManagedPtr<Entity> caster = Tank(1, 0.f, 0.f);
    const ManagedPtr<Entity> second = Tank(1, 200.f, 0.f);
    const ManagedPtr<Entity> enemy = Tank(2, 0.f, 400.f);
    const ManagedPtr<Entity> distant = Tank(1, 1100.f, 0.f);
    Fire(CMD_CRAZE, 1, {caster, second}, {2000, 25, 5, 500, COOLDOWN});
    ActionDrawEffectOnUnit* effect = Behavior<ActionDrawEffectOnUnit>(caster, ACTION_DRAW_EFFECT_ON_UNIT);
    ASSERT_TRUE(effect);
    EXPECT_EQ(25, effect->GetEffectId());
    EXPECT_EQ(2000, effect->GetTimeLeft());
    for (const ManagedPtr<Entity>& e : {caster, second}) {
        ActionBuff* buff = Behavior<ActionBuff>(e, ACTION_BUFF);
        ASSERT_TRUE(buff);
        EXPECT_EQ(2000, buff->GetTimeLeft());
        EXPECT_EQ(25, e->m_reloadBonus);
    }
    EXPECT_EQ(0, Cooldown(second)) << "the second caster does not cast";
    EXPECT_FALSE(enemy->FindBehaviorByType(ACTION_BUFF));
    EXPECT_FALSE(distant->FindBehaviorByType(ACTION_BUFF));
    EXPECT_EQ(0, enemy->m_reloadBonus);
}

// Chronosphere: a caster casts when the target is an enemy ground unit
// within the cast range (distance truncated); otherwise the next caster is
// tried. The cast stuns enemy ground units around the target.
TEST_F(AbilityCommandsTest, ChronosphereCastsWithinRangeOnEnemyGroundUnitsOnly) {
    struct Case {
        const char* name;
        float distance; // of the first caster; the second stands 500 from the target
        int targetLayer;
        bool targetIsBuilding;
        int targetOwner;
        int casts; // index, -1 none
    } cases[] = {
        {"2000.9 units truncate to 2000", 2000.9f, EML_GROUND, false, 2, 0},
        {"2001 units are out of range", 2001.f, EML_GROUND, false, 2, 1},
        {"air target", 500.f, EML_AIR, false, 2, -1},
        {"building target", 500.f, EML_GROUND, true, 2, -1},
        {"friendly target", 500.f, EML_GROUND, false, 1, -1},
    };
    float y = -2800.f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.Log().Clear();
        const ManagedPtr<Entity> target =
            c.targetIsBuilding ? Building(c.targetOwner, 1000.f, y) : Tank(c.targetOwner, 1000.f, y);
        ASSERT_TRUE(target);
        target->m_position = vector3df(1000.f, y, 0.f);
        target->m_layer = c.targetLayer;
        const ManagedPtr<Entity> neighbour = Tank(2, 1100.f, y);
        const ManagedPtr<Entity> casters[2] = {Tank(1, 1000.f - c.distance, y), Tank(1, 500.f, y)};
        y += 1000.f;
        Fire(CMD_CHRONOSPHERE, 1, {casters[0], casters[1]}, {target->m_id, 300, 2500, 2000, COOLDOWN});
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(i == c.casts ? int(COOLDOWN) : 0, Cooldown(casters[i])) << "caster " << i;
        const bool cast = c.casts >= 0;
        EXPECT_EQ(cast, neighbour->FindActionByType(ACTION_STUN) != nullptr);
        EXPECT_EQ(cast ? 1 : 0, host.Log().Count("chronosphere 1000 " + std::to_string(int(target->m_position.Y)) +
                                                 " 2500"));
        if (cast) {
            ASSERT_EQ(ACTION_STUN, target->GetActionType());
            EXPECT_EQ(2500, static_cast<ActionStun*>(target->m_actions.front())->GetTimeLeft());
        }
    }
}

// Raze: the first ready unit gets the raze order toward the point with the
// blast values; a ready entity that is not a unit spends its cooldown and
// nothing else happens, and nobody else is tried.
TEST_F(AbilityCommandsTest, RazeGivesTheFirstReadyUnitItsStrike) {
    const ManagedPtr<Entity> unit = Tank(1, 0.f, 0.f);
    unit->m_holdPosition = 1;
    Command& raze = Ability(CMD_RAZE, 1, {unit}, {0, 400, 90, 0, 0, COOLDOWN});
    *raze.PositionValue(0) = vector3df(800.f, 600.f, 0.f);
    Run(raze);
    ASSERT_EQ(ACTION_EARTHSHAKER_RAZE, unit->GetActionType());
    EXPECT_EQ(800.f, unit->m_actions.front()->GetPoint().X);
    EXPECT_EQ(600.f, unit->m_actions.front()->GetPoint().Y);
    EXPECT_EQ(0, unit->m_holdPosition);
    EXPECT_EQ(1, unit->m_blocked);
    EXPECT_EQ(COOLDOWN, Cooldown(unit));

    const ManagedPtr<Entity> building = Building(1, 2000.f, 2000.f);
    const ManagedPtr<Entity> other = Tank(1, -1000.f, 0.f);
    Command& again = Ability(CMD_RAZE, 1, {building, other}, {0, 400, 90, 0, 0, COOLDOWN});
    *again.PositionValue(0) = vector3df(800.f, 600.f, 0.f);
    Run(again);
    EXPECT_EQ(COOLDOWN, Cooldown(building));
    EXPECT_FALSE(building->FindActionByType(ACTION_EARTHSHAKER_RAZE));
    EXPECT_EQ(0, Cooldown(other));
    EXPECT_FALSE(other->FindActionByType(ACTION_EARTHSHAKER_RAZE));
}

// Transform: by unit type, with the counts of the selection taken first.
TEST_F(AbilityCommandsTest, TransformChangesEachReadyEntityByItsType) {
    enum { T_RANGED = T_TANK, T_MELEE = T_PACKBOT, T_OTHER = T_GATHERING };
    NameType(UNIT_GUARDIAN_RANGED, T_RANGED);
    NameType(UNIT_GUARDIAN_MELEE, T_MELEE);
    struct Case {
        const char* name;
        std::vector<int> selection;
        bool research42;
        std::vector<int> after;
        int acks;
    } cases[] = {
        {"ranged alone becomes melee", {T_RANGED}, false, {T_MELEE}, 1},
        {"melee without research stays", {T_MELEE}, false, {T_MELEE}, 1},
        {"melee with research becomes ranged", {T_MELEE}, true, {T_RANGED}, 1},
        {"ranged beside a melee stays; both spend and acknowledge", {T_RANGED, T_MELEE}, false, {T_RANGED, T_MELEE},
         2},
    };
    float x = -2500.f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player(1).upgradeFlags[13] = c.research42 ? 1 : 0;
        host.events.clear();
        std::vector<ManagedPtr<Entity>> selection;
        for (int type : c.selection) {
            selection.push_back(SpawnAt(type, 1, vector3df(x, 0.f, 0.f)));
            x += 300.f;
        }
        Fire(CMD_TRANSFORM, 1, selection, {COOLDOWN});
        for (size_t i = 0; i < selection.size(); ++i) {
            EXPECT_EQ(c.after[i], selection[i]->m_props->typeId) << i;
            EXPECT_EQ(COOLDOWN, Cooldown(selection[i])) << i;
        }
        EXPECT_EQ(c.acks, Acks("Transform"));
    }

    // The flyers land before they change, and say nothing; with their ground
    // form in the selection they stay in the air.
    NameType(UNIT_SHOCKER, T_MELEE);
    NameType(UNIT_SHOCKER_AIR, T_OTHER);
    const ManagedPtr<Entity> air = Tank(1, 2000.f, 2000.f);
    const ManagedPtr<Entity> ground = Tank(1, 2300.f, 2000.f);
    air->TransformInto(*game->m_entityManager, T_OTHER);
    ground->TransformInto(*game->m_entityManager, T_MELEE);
    host.events.clear();
    Fire(CMD_TRANSFORM, 1, {air, ground}, {COOLDOWN});
    EXPECT_FALSE(air->FindBehaviorByType(ACTION_TRANSFORM_FIND_POS)) << "a Shocker is selected";
    EXPECT_FALSE(ground->FindBehaviorByType(ACTION_TRANSFORM)) << "no research 38";
    Cooldown(air) = 0;
    host.events.clear();
    Fire(CMD_TRANSFORM, 1, {air}, {COOLDOWN});
    EXPECT_TRUE(air->FindBehaviorByType(ACTION_TRANSFORM_FIND_POS));
    EXPECT_EQ(0, Acks("Transform"));
}

// Place bomb: the target must be an enemy building; bombers without the
// research or already on their way are passed over; the order walks to the
// building, plants the bomb with the command's values and starts the
// cooldown there; the bomb explodes and damages the building.
TEST_F(AbilityCommandsTest, PlaceBombWalksToTheBuildingAndPlantsATimedBomb) {
    const ManagedPtr<Entity> building = Building(2, 1500.f, 1500.f);
    const ManagedPtr<Entity> own = Building(1, -1500.f, -1500.f);
    const ManagedPtr<Entity> plain = Tank(1, 0.f, 0.f);
    const ManagedPtr<Entity> enemyUnit = Tank(2, 600.f, 0.f);
    Fire(CMD_PLACE_BOMB, 1, {plain}, {building->m_id, 1000, 70, COOLDOWN});
    EXPECT_FALSE(plain->FindActionByType(ACTION_PLACE_BOMB)) << "no research 30";
    Research(1, 30);
    Fire(CMD_PLACE_BOMB, 1, {plain}, {own->m_id, 1000, 70, COOLDOWN});
    Fire(CMD_PLACE_BOMB, 1, {plain}, {enemyUnit->m_id, 1000, 70, COOLDOWN});
    EXPECT_FALSE(plain->FindActionByType(ACTION_PLACE_BOMB)) << "own building, or not a building";

    const ManagedPtr<Entity> second = Tank(1, 200.f, 0.f);
    Fire(CMD_PLACE_BOMB, 1, {plain}, {building->m_id, 1000, 70, COOLDOWN});
    ASSERT_TRUE(plain->FindActionByType(ACTION_PLACE_BOMB));
    EXPECT_EQ(0, Cooldown(plain)) << "the command sets no cooldown";
    EXPECT_EQ(ACTION_GO_TO, plain->GetActionType()) << "the walk runs first";
    EXPECT_EQ(building->m_id, plain->m_targetId);
    // One already on its way is passed over for the next.
    Fire(CMD_PLACE_BOMB, 1, {plain, second}, {building->m_id, 1000, 70, COOLDOWN});
    EXPECT_TRUE(second->FindActionByType(ACTION_PLACE_BOMB));
    second->ResetActions();

    for (int i = 0; i < 600 && !building->FindBehaviorByType(ACTION_TIMED_BOMB); ++i)
        Tick();
    ActionTimedBomb* bomb = Behavior<ActionTimedBomb>(building, ACTION_TIMED_BOMB);
    ASSERT_TRUE(bomb) << "the bomber reached the building";
    EXPECT_EQ(1000, bomb->GetTotalTime());
    EXPECT_EQ(70, bomb->GetDamage());
    EXPECT_EQ(1, bomb->GetAttackerPlayer());
    EXPECT_EQ(COOLDOWN, Cooldown(plain));
    EXPECT_FALSE(plain->FindActionByType(ACTION_PLACE_BOMB));
    EXPECT_EQ(1, host.Log().Count("pulse " + std::to_string(building->m_id)));
    EXPECT_EQ(1, Acks("demolition_plant"));
    const float health = building->m_health;
    Tick(20);
    ASSERT_TRUE(building);
    EXPECT_EQ(health - 70.f, building->m_health) << "the bomb went off";
}

// Death dive: every diver whose owner has research 40 spends 10000 ms,
// whatever the target; each dives an enemy ground target; the walk never
// stops at the first.
TEST_F(AbilityCommandsTest, DeathDiveSpendsTheCooldownOfEveryResearchedDiver) {
    Research(1, 40);
    const ManagedPtr<Entity> friendly = Tank(1, 1000.f, 1000.f);
    const ManagedPtr<Entity> enemy = Tank(2, 1000.f, -1000.f);
    const ManagedPtr<Entity> flyer = Tank(2, -1000.f, -1000.f);
    flyer->m_layer = EML_AIR;
    const ManagedPtr<Entity> a = Tank(1, 0.f, 0.f);
    const ManagedPtr<Entity> b = Tank(1, 200.f, 0.f);
    for (const ManagedPtr<Entity>& target : {friendly, flyer}) {
        Cooldown(a) = Cooldown(b) = 0;
        Fire(CMD_DEATH_DIVE, 1, {a, b}, {80, target->m_id});
        EXPECT_EQ(10000, Cooldown(a));
        EXPECT_EQ(10000, Cooldown(b));
        EXPECT_FALSE(a->FindActionByType(ACTION_START_DIVE));
        EXPECT_FALSE(b->FindActionByType(ACTION_START_DIVE));
    }
    Fire(CMD_DEATH_DIVE, 1, {a, b}, {80, enemy->m_id});
    for (const ManagedPtr<Entity>& diver : {a, b}) {
        ActionStartDive* dive = static_cast<ActionStartDive*>(diver->FindActionByType(ACTION_START_DIVE));
        ASSERT_TRUE(dive);
        EXPECT_EQ(80, dive->GetDamage());
        EXPECT_EQ(enemy.get(), dive->GetTarget().get());
    }
    EXPECT_EQ(2, Acks("DeathDive"));
}

// Overload and AegisShield buff the caster; Disgorge and Selfdestruct give
// their orders; Selfdestruct ignores cooldowns and reaches everyone.
TEST_F(AbilityCommandsTest, SelfBuffsAndOrdersCarryTheCommandsValues) {
    const ManagedPtr<Entity> over = Tank(1, 0.f, 0.f);
    Fire(CMD_OVERLOAD, 1, {over}, {COOLDOWN, 30, 12, 900});
    EXPECT_EQ(70.f, over->m_health);
    EXPECT_EQ(12, over->m_damageBonus);
    ASSERT_TRUE(Behavior<ActionDrawEffectOnUnit>(over, ACTION_DRAW_EFFECT_ON_UNIT));
    EXPECT_EQ(26, Behavior<ActionDrawEffectOnUnit>(over, ACTION_DRAW_EFFECT_ON_UNIT)->GetEffectId());
    EXPECT_EQ(900, Behavior<ActionBuff>(over, ACTION_BUFF)->GetTimeLeft());

    Research(1, 44);
    const ManagedPtr<Entity> shield = Tank(1, 500.f, 0.f);
    Fire(CMD_AEGIS_SHIELD, 1, {shield}, {300, COOLDOWN});
    EXPECT_EQ(1, shield->m_invincible);
    EXPECT_EQ(1, Acks("AegisShield"));
    Tick(6);
    EXPECT_EQ(0, shield->m_invincible) << "the shield ends with its buff";
    Tick(10);
    EXPECT_EQ(0, over->m_damageBonus) << "the overload ends with its buff";

    const ManagedPtr<Entity> puker = Tank(1, 1000.f, 0.f);
    Fire(CMD_DISGORGE, 1, {puker}, {600, 300, 10, 500, -20, 2000, COOLDOWN});
    ASSERT_EQ(ACTION_DISGORGE, puker->GetActionType());
    EXPECT_EQ(500, static_cast<ActionDisgorge*>(puker->m_actions.front())->GetTimeLeft());
    EXPECT_EQ(1, Acks("Disgorge"));

    const ManagedPtr<Entity> a = Tank(1, 1500.f, 0.f);
    const ManagedPtr<Entity> b = Tank(1, 1700.f, 0.f);
    Cooldown(a) = 5000;
    Fire(CMD_SELFDESTRUCT, 1, {a, b}, {2, 50});
    EXPECT_EQ((std::vector<int>{ACTION_SELFDESTRUCT}), Types(a->m_actions));
    EXPECT_EQ((std::vector<int>{ACTION_SELFDESTRUCT}), Types(b->m_actions));
}

// The path from the player's input: a command handed to the commander
// takes effect in the match tick that runs it, and its stun then holds the
// enemy through the following ticks.
TEST_F(AbilityCommandsTest, EmpBlastGivenThroughTheCommanderStunsOnItsTick) {
    Research(1, 31);
    SetTemplateInts(CMD_EMP_BLAST, {500, 700, COOLDOWN});
    const ManagedPtr<Entity> caster = Tank(1, 0.f, 0.f);
    const ManagedPtr<Entity> enemy = Tank(2, 300.f, 0.f);
    Command* emp = commander->New(CMD_EMP_BLAST, Command::FLAG_LOCAL_INPUT);
    ASSERT_NE(nullptr, emp);
    emp->SetPlayerId(1);
    emp->Entities().AddEntity(caster);
    commander->Input(*emp, true);
    delete emp;
    EXPECT_FALSE(enemy->FindActionByType(ACTION_STUN));
    for (int i = 0; i < 10 && !enemy->FindActionByType(ACTION_STUN); ++i)
        Tick();
    ASSERT_TRUE(enemy->FindActionByType(ACTION_STUN));
    EXPECT_EQ(COOLDOWN, Cooldown(caster)) << "set by the command in its tick";
    Tick();
    EXPECT_EQ(COOLDOWN - TICK, Cooldown(caster)) << "counted down by the entity from the next one";
    Tick(11);
    EXPECT_FALSE(enemy->FindActionByType(ACTION_STUN)) << "700 ms are over";
}

// A queued ability is a player's order: the player picks the ability, its
// casters and its target, never its strength, which the template gives.
// Another device's Overload that would heal its caster and overflow its next
// hit, a Cloak for good and a Chronosphere of any size all run as their
// templates say.
TEST_F(AbilityCommandsTest, QueuedAbilitiesTakeTheirStrengthFromTheTemplate) {
    const int big = 0x7FFFFFFF;
    SetTemplateInts(CMD_OVERLOAD, {COOLDOWN, 30, 12, 900});
    SetTemplateInts(CMD_CLOAK, {5000});
    SetTemplateInts(CMD_CHRONOSPHERE, {0, 300, 800, 2000, COOLDOWN});
    const ManagedPtr<Entity> over = Tank(2, 0.f, 0.f);
    const ManagedPtr<Entity> cloaked = Tank(2, 500.f, 0.f);
    const ManagedPtr<Entity> caster = Tank(2, -1000.f, 1000.f);
    const ManagedPtr<Entity> target = Tank(1, 0.f, 1000.f);
    const ManagedPtr<Entity> beyond = Tank(1, 0.f, 1800.f);
    const auto receive = [&](int kind, const ManagedPtr<Entity>& e, const std::vector<int>& ints) {
        Command& command = Ability(kind, 2, {e}, ints);
        command.SetFlags(Command::FLAG_MULTIPLAYER | Command::FLAG_LOCAL_INPUT);
        command.SetTime(quarn::u32(game->m_time + 1));
        commander->Input(command, false);
    };
    receive(CMD_OVERLOAD, over, {0, -1000, big, big});
    receive(CMD_CLOAK, cloaked, {big});
    receive(CMD_CHRONOSPHERE, caster, {target->m_id, big, big, big, 0});
    Tick();
    EXPECT_EQ(70.f, over->m_health) << "30 spent, not 1000 gained";
    EXPECT_EQ(12, over->m_damageBonus);
    EXPECT_EQ(COOLDOWN, Cooldown(over));
    ASSERT_TRUE(Behavior<ActionBuff>(over, ACTION_BUFF));
    EXPECT_EQ(900, Behavior<ActionBuff>(over, ACTION_BUFF)->GetTimeLeft());
    ASSERT_TRUE(Behavior<ActionStealth>(cloaked, ACTION_STEALTH));
    EXPECT_EQ(5000, Behavior<ActionStealth>(cloaked, ACTION_STEALTH)->GetTimeLeft());
    EXPECT_EQ(COOLDOWN, Cooldown(caster)) << "the sent target stays the sender's choice";
    ASSERT_TRUE(target->FindActionByType(ACTION_STUN));
    EXPECT_EQ(800, static_cast<ActionStun*>(target->FindActionByType(ACTION_STUN))->GetTimeLeft());
    EXPECT_FALSE(beyond->FindActionByType(ACTION_STUN)) << "the template's radius, not the sent one";
}

// A radius run at once with any value (a script's, say) finds what lies in
// it without its square leaving the int range.
TEST_F(AbilityCommandsTest, AHugeBlastRadiusReachesEveryEnemy) {
    Research(1, 31);
    const ManagedPtr<Entity> caster = Tank(1, -3000.f, -3000.f);
    const ManagedPtr<Entity> far = Tank(2, 3000.f, 3000.f);
    Fire(CMD_EMP_BLAST, 1, {caster}, {0x7FFFFFFF, 700, COOLDOWN});
    EXPECT_TRUE(far->FindActionByType(ACTION_STUN));
}

} // namespace
