/*
 * Tests how a single entity behaves in a small match: health and size, cooldowns, damage and
 * death, target search, animation, movement, ownership and the behaviours it gets at creation.
 * Tests shape the fixture's template, spawn through the manager, call the entity or run the
 * manager's update, and then read the fields, the players' counters or the host's log. An entity
 * keeps a pointer to its template, so a template must outlive its entities, and a change to it
 * after the spawn still takes effect. The unit type table in CGameDatabase is static, so the tests
 * that fill it put it back at their end.
 */
#include "support/sim/MatchFixture.h"
#include "support/sim/RecordingSceneNode.h"
#include "support/sim/ScriptedAction.h"
#include "Gameplay/Core/Actions/ActionDeath.h"
#include "Gameplay/Core/Sync/CStateDump.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/IEntitySounds.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

using quarn::core::vector2df;
using quarn::core::vector3df;

namespace {

// Players 0 (local) and 1, enemies of each other; templates made in the test.
class EntityTest : public MatchFixture {
protected:
    // The base fixture goes first, since the lines below already use its game. Player 0 is made
    // the local player, which the god mode, vision and achievement tests count on. With 100 hit
    // points a health percentage and the health itself are the same number, and a footprint of 1
    // gives a unit a half size of 100 and a radius of 142, the numbers behind the distances in the
    // range tests.
    void SetUp() override {
        MatchFixture::SetUp();
        manager = game->m_entityManager;
        game->AddPlayer(0, 0, 0);
        game->AddPlayer(1, 0, 0);
        game->SetMainPlayerId(0, false);
        unit.hitPoints = 100;
        unit.footprint = 1.f;
    }

    // The last argument is a percentage of the template's hit points, not a health value. The
    // template is passed by pointer and stays in use by the entity. Id 0 lets the manager number
    // the entity.
    ManagedPtr<Entity> Spawn(quarn::u32 kinds, int owner, const UnitProps* props, const vector3df& at = vector3df(),
                             float healthPercent = 100.f) {
        SEntitySpawn spawn;
        spawn.kinds = kinds;
        spawn.ownerId = owner;
        spawn.position = at;
        spawn.props = props;
        spawn.health = healthPercent;
        return manager->CreateEntity(0, spawn);
    }
    // A null template stands for the fixture's own unit.
    ManagedPtr<Entity> SpawnUnit(int owner, const vector3df& at = vector3df(), const UnitProps* props = nullptr) {
        return Spawn(1u << EEK_UNIT, owner, props ? props : &unit, at);
    }

    EntityManager* manager = nullptr;
    std::vector<uint8_t> slots; // the unit's cooldown slots
    UnitProps unit;
};

// The rounding shows in the third row: 33.3 percent of 100 is 33.3 and becomes 34, while the
// maximum stays at the template's 100. In the last row 10 percent of 250 is 25 exactly.
TEST_F(EntityTest, InitialHealthIsAPercentOfHitPointsRoundedUp) {
    const struct {
        int hitPoints;
        float percent;
        float health;
        float maxHealth;
    } cases[] = {
        {100, 100.f, 100.f, 100.f},
        {100, 150.f, 150.f, 150.f}, // above 100 % raises the maximum
        {100, 33.3f, 34.f, 100.f},
        {250, 10.f, 25.f, 250.f},
    };
    for (const auto& c : cases) {
        UnitProps props;
        props.hitPoints = c.hitPoints;
        ManagedPtr<Entity> e = Spawn(1u << EEK_UNIT, 0, &props, vector3df(), c.percent);
        EXPECT_EQ(c.health, e->m_health) << c.percent;
        EXPECT_EQ(c.maxHealth, e->m_maxHealth) << c.percent;
        // The template is a local of this round and the entity points at it, so the entity has to
        // go first.
        manager->RemoveEntity(e->m_id);
    }
    // Setting health later follows the same rule as creation: 80 leaves the maximum at 100, and
    // 120 pulls it up to 120.
    ManagedPtr<Entity> e = SpawnUnit(0);
    e->SetHealth(80.f);
    EXPECT_EQ(100.f, e->m_maxHealth);
    e->SetHealth(120.f);
    EXPECT_EQ(120.f, e->m_maxHealth);
}

// The half size is 100 units for each whole footprint. The radius fits 1.42 times the half size,
// about the half diagonal of the square, and is doubled for a building: 200 x 1.42 x 2 = 568. The
// fine grid's half size fits one cell per 25 units plus one: 200 / 25 + 1 = 9.
TEST_F(EntityTest, RadiusFollowsFootprintAndBuildingsReachWholeTiles) {
    const struct {
        float footprint;
        bool building;
        int halfSize;
        float radius;
        int microHalfSize;
    } cases[] = {
        {1.f, false, 100, 142.f, 5},
        {1.f, true, 100, 284.f, 5},
        {2.f, true, 200, 568.f, 9},
        {0.5f, false, 50, 71.f, 3},
    };
    for (const auto& c : cases) {
        UnitProps props;
        props.hitPoints = 10;
        props.footprint = c.footprint;
        ManagedPtr<Entity> e = Spawn(1u << (c.building ? EEK_BUILDING : EEK_UNIT), 0, &props);
        EXPECT_EQ(c.halfSize, e->m_halfSize) << c.footprint;
        EXPECT_FLOAT_EQ(c.radius, e->m_radius) << c.footprint;
        EXPECT_EQ(c.microHalfSize, e->m_microHalfSize) << c.footprint;
        manager->RemoveEntity(e->m_id);
    }
}

// The terrain has 16 tiles of 200 units a side, starting at -1600. The position -1210 lies 390
// units in, which is tile 1, whose centre is -1600 + 200 + 100 = -1300 and whose lower corner is
// -1400. Heights are given at the tile corners, so there are 17 of them in each direction.
TEST_F(EntityTest, SnapToGridCentresOddFootprintsOnTilesAndEvenOnCorners) {
    std::vector<int> flags(16 * 16, 0);
    std::vector<float> heights(17 * 17, 0.f);
    float bounds[6] = {-1600, -1600, 0, 1600, 1600, 0};
    ASSERT_EQ(0, game->InitTerrain(16, 16, flags.data(), heights.data(), bounds));
    const struct {
        float x, y;
        int half;
        float snappedX, snappedY;
    } cases[] = {
        {-1590.f, -1410.f, 100, -1500.f, -1500.f}, // one tile: its centre
        {-1210.f, 30.f, 100, -1300.f, 100.f},
        {-1590.f, -1410.f, 200, -1600.f, -1600.f}, // two tiles: a corner
        {-1210.f, 30.f, 200, -1400.f, 0.f},
        {-1210.f, 30.f, 250, -1300.f, 100.f}, // three tiles: a centre again
    };
    for (const auto& c : cases) {
        const vector3df p = game->SnapToGrid(vector3df(c.x, c.y, 7.f), c.half, c.half);
        EXPECT_EQ(c.snappedX, p.X) << c.x << " " << c.half;
        EXPECT_EQ(c.snappedY, p.Y) << c.y << " " << c.half;
        // The snap works on X and Y; the height passes through as it came.
        EXPECT_EQ(7.f, p.Z);
    }
    UnitProps props;
    props.hitPoints = 10;
    props.footprint = 1.f;
    ManagedPtr<Entity> building = Spawn(1u << EEK_BUILDING, 0, &props, vector3df(-1590.f, -1410.f, 0.f));
    building->SnapToGrid(*manager);
    // The snap reads the half size (one tile), not the building's radius.
    EXPECT_EQ(vector3df(-1500.f, -1500.f, 0.f), building->m_position);
    // The snapped building also takes its tile, so the terrain reports the tile as no longer
    // empty.
    EXPECT_FALSE(game->m_terrain->CheckTileEmptyFromPos(-1500.f, -1500.f));
    // A plain unit is left where it stands by the same call.
    ManagedPtr<Entity> mover = SpawnUnit(0, vector3df(-1590.f, -1410.f, 0.f));
    mover->SnapToGrid(*manager);
    EXPECT_EQ(-1590.f, mover->m_position.X);
}

// The slot table maps a command to its counter: command 0 uses slot 0, command 1 slot 2 and
// command 2 slot 1. The update counts the slots down, not the commands.
TEST_F(EntityTest, CountersRunDownInUpdate) {
    unit.cooldownCount = 3;
    slots = {0, 2, 1};
    unit.cooldownSlots = CTableRow<uint8_t>(slots.data(), slots.size());
    ManagedPtr<Entity> e = SpawnUnit(0);
    ASSERT_EQ(3u, e->m_cooldowns.size());
    e->m_cooldowns = {5, 10, 100};
    e->m_weaponCooldown = 5;
    // A running order keeps the unit busy; a unit without orders would be given an idle order at
    // the end of its update.
    e->PushAction(new ScriptedAction(1, 0));
    ASSERT_TRUE(e->Update(*manager, 10));
    // A slot stops at 0; the weapon may run below.
    EXPECT_EQ((std::vector<int>{0, 0, 90}), e->m_cooldowns);
    EXPECT_EQ(-5, e->m_weaponCooldown);
    // The weapon cooldown went from 5 to -5 in the first update and is then left alone, because it
    // is counted down just while above 0.
    ASSERT_TRUE(e->Update(*manager, 10));
    EXPECT_EQ(-5, e->m_weaponCooldown);
    // Command 1 uses slot 2.
    ASSERT_NE(nullptr, e->Cooldown(1));
    // Slot 2 began at 100 and lost 10 in each of the two updates. Command 3 has no entry in the
    // slot table, so it yields null.
    EXPECT_EQ(80, *e->Cooldown(1));
    EXPECT_EQ(nullptr, e->Cooldown(3));
}

// An aggressor is recorded for an enemy only; the friendly unit leaves the link empty. Once one is
// held, a later and farther attacker just renews the timer. The link is dropped by an update that
// finds the timer already run out, not by the one that takes it below 0.
TEST_F(EntityTest, AggressorIsKeptWhileTheTimerRuns) {
    ManagedPtr<Entity> victim = SpawnUnit(0, vector3df(0, 0, 0));
    ManagedPtr<Entity> near = SpawnUnit(1, vector3df(300, 0, 0));
    ManagedPtr<Entity> far = SpawnUnit(1, vector3df(900, 0, 0));
    ManagedPtr<Entity> friendly = SpawnUnit(0, vector3df(100, 0, 0));
    victim->SetLastAggressor(*game, friendly);
    EXPECT_FALSE(victim->m_lastAggressor);
    victim->SetLastAggressor(*game, near);
    EXPECT_EQ(near.get(), victim->m_lastAggressor.get());
    // Any value other than the full time will do here: it makes the restart by the second enemy
    // visible.
    victim->m_aggressionTimer = 500;
    // A farther enemy does not replace it but restarts the timer.
    victim->SetLastAggressor(*game, far);
    EXPECT_EQ(near.get(), victim->m_lastAggressor.get());
    EXPECT_EQ(Entity::AGGRESSION_TIME, victim->m_aggressionTimer);
    victim->PushAction(new ScriptedAction(1, 0));
    // Thirty updates of 66 ms take 1980 ms off the timer, which still leaves the link in place.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(victim->Update(*manager, 66));
    EXPECT_EQ(near.get(), victim->m_lastAggressor.get());
    ASSERT_TRUE(victim->Update(*manager, 66)); // 31 x 66 > 2000: now below 0
    ASSERT_TRUE(victim->Update(*manager, 66));
    EXPECT_FALSE(victim->m_lastAggressor);
}

// The result is the counter as a share of the command's full cooldown, held to 100: 1500 of 2000
// gives 75, and 3000 of 2000 gives 100. A command without a cooldown gives 0 whatever the counter
// says.
TEST_F(EntityTest, CommandCooldownIsThePercentStillToRun) {
    ASSERT_NE(nullptr, game->GetDatabase());
    SCommandTemplate timed;
    timed.id = 0;
    timed.name = "timed";
    timed.cooldown = 2000;
    // Offered to every entity: whether an entity offers a command is tested apart.
    timed.global = 1;
    SCommandTemplate gated = timed;
    // This command depends on entry 0 of its owner's command bits and is unavailable until that
    // bit is set.
    gated.id = 1;
    gated.name = "gated";
    gated.enabledIndex = 0;
    SCommandTemplate instant = timed;
    instant.id = 2;
    instant.name = "instant";
    instant.cooldown = 0;
    for (const SCommandTemplate* c : {&timed, &gated, &instant})
        ASSERT_EQ(GDB_STORED, game->GetDatabase()->Commands().AddCommandTemplate(*c));
    // A single counter serves the three commands, because the slots of all three are 0. What the
    // loop below leaves in it is therefore also what the gated command sees.
    unit.cooldownCount = 1;
    slots = {0, 0, 0};
    unit.cooldownSlots = CTableRow<uint8_t>(slots.data(), slots.size());
    ManagedPtr<Entity> e = SpawnUnit(0);
    game->GetPlayerById(0, false)->InitTechTree(0, 1);
    const struct {
        int counter;
        int percent;
    } cases[] = {{1000, 50}, {0, 0}, {2000, 100}, {1500, 75}, {3000, 100}};
    for (const auto& c : cases) {
        *e->Cooldown(0) = c.counter;
        EXPECT_EQ(c.percent, e->GetCommandCooldown(*game, 0)) << c.counter;
    }
    EXPECT_EQ(Entity::COOLDOWN_UNAVAILABLE, e->GetCommandCooldown(*game, 1));
    game->GetPlayerById(0, false)->commandBits[0] = true;
    // With the bit set, the gated command reads the shared counter, still 3000 from the last case,
    // and is capped at 100. The instant command answers 0 from that same counter.
    EXPECT_EQ(100, e->GetCommandCooldown(*game, 1));
    EXPECT_EQ(0, e->GetCommandCooldown(*game, 2));
    // No command 7 was added to the database, and an unknown command is unavailable too.
    EXPECT_EQ(Entity::COOLDOWN_UNAVAILABLE, e->GetCommandCooldown(*game, 7));
}

// Damage of one hit: weapon and armour upgrades, bonuses, the floor of 1.
TEST_F(EntityTest, ComputeDamageAppliesUpgradesBonusesAndArmour) {
    WeaponProps gun;
    gun.damage = 10;
    gun.reloadTime = 1000;
    gun.range = 3;
    UnitProps shooter = unit;
    shooter.weapons[0] = &gun;
    // Bonuses are added after the upgrades and the victim's armour is taken off: in the fifth row
    // 10 + 5 - 2 = 13. In the last row 10 - 30 would be negative, so the floor of 1 applies.
    const struct {
        int weaponUpgrade;
        int armourUpgrade;
        int armor;
        int damageBonus;
        int armorBonus;
        int expected;
    } cases[] = {
        {0, 0, 0, 0, 0, 10},
        {1, 0, 0, 0, 0, 13}, // 10 x 1.22 = 12.2 -> 12, + 1
        {1, 1, 3, 0, 0, 6},  // 13 - 4 - 3
        {1, 1, 2, 0, 0, 9},  // 13 - 2 - 2
        {0, 0, 0, 5, 2, 13},
        {0, 0, 30, 0, 0, 1}, // never below 1
    };
    GamePlayer* attackerOwner = game->GetPlayerById(1, false);
    GamePlayer* victimOwner = game->GetPlayerById(0, false);
    for (const auto& c : cases) {
        UnitProps target = unit;
        target.armor = c.armor;
        ManagedPtr<Entity> a = Spawn((1u << EEK_UNIT) | (1u << EEK_INFANTRY), 1, &shooter);
        ManagedPtr<Entity> v = Spawn((1u << EEK_UNIT) | (1u << EEK_INFANTRY), 0, &target);
        // The weapon level is read from the attacker's owner and the armour level from the
        // victim's, each under its own index. Swapping the two players would leave both upgrades
        // without effect.
        attackerOwner->upgradeLevels[0] = c.weaponUpgrade;
        victimOwner->upgradeLevels[1] = c.armourUpgrade;
        a->m_damageBonus = c.damageBonus;
        v->m_armorBonus = c.armorBonus;
        EXPECT_EQ(c.expected, v->ComputeDamage(*game, a)) << c.expected;
        // The victim's template belongs to this round of the loop, so the pair is removed before
        // it goes.
        manager->RemoveEntity(a->m_id);
        manager->RemoveEntity(v->m_id);
    }
    // No attacker, or no weapon for the victim's layer: nothing.
    ManagedPtr<Entity> a = SpawnUnit(1, vector3df(), &shooter);
    // The gun reaches ground targets and the victim now counts as a flyer, so no weapon applies.
    // The result is 0 here and not the floor of 1.
    ManagedPtr<Entity> flyer = SpawnUnit(0);
    flyer->m_layer = EML_AIR;
    EXPECT_EQ(0, flyer->ComputeDamage(*game, a));
    EXPECT_EQ(0, flyer->ComputeDamage(*game, ManagedPtr<Entity>()));
}

// The amount is multiplied by the factor and cut to a whole number before it is taken off: 50 x
// 0.3 removes 15 and leaves 85. The return value tells whether the victim still lives, so a hit
// that removes nothing also returns true.
TEST_F(EntityTest, DamageEntityTruncatesTheProductAndKills) {
    ManagedPtr<Entity> attacker = SpawnUnit(1, vector3df(100, 0, 0));
    ManagedPtr<Entity> victim = SpawnUnit(0);
    game->m_time = 777;
    EXPECT_TRUE(victim->DamageEntity(*manager, 1, attacker, 50, 0.3f));
    EXPECT_EQ(85.f, victim->m_health);
    EXPECT_EQ(attacker.get(), victim->m_lastAggressor.get());
    EXPECT_EQ(777, game->m_lastAttackTime);
    EXPECT_TRUE(victim->DamageEntity(*manager, 1, attacker, 1, 0.5f)); // (int)0.5 = 0
    EXPECT_EQ(85.f, victim->m_health);
    // An invincible victim keeps its health under a hit of 500, and the call still reports it
    // alive.
    victim->m_invincible = 1;
    EXPECT_TRUE(victim->DamageEntity(*manager, 1, attacker, 500, 1.f));
    EXPECT_EQ(85.f, victim->m_health);
    victim->m_invincible = 0;

    // The killing hit: statistics, reset orders, a started death order,
    // which takes the victim to the dead list at once.
    BuildStatsProps cost;
    // The kill is credited with the victim's price: 60 + 15 = 75 goes to the attacking player's
    // statistics. The template is given the price after the spawn, which works because the entity
    // reads it through its pointer.
    cost.minerals = 60;
    cost.energy = 15;
    unit.buildStats = &cost;
    // This order must be gone after the kill: the corpse is expected to hold a single order, the
    // death.
    victim->PushAction(new ScriptedAction(1, 0));
    const int id = victim->m_id;
    EXPECT_FALSE(victim->DamageEntity(*manager, 1, attacker, 85, 1.f));
    EXPECT_FALSE(victim) << "handles made while it lived read as null";
    EXPECT_FALSE(manager->FindEntity(id));
    // The id survives the move to the dead list while the old handles do not, so the corpse is
    // looked up by id.
    const ManagedPtr<Entity> corpse = manager->FindDeadEntity(id);
    ASSERT_TRUE(corpse);
    EXPECT_EQ(ACTION_DEATH, corpse->GetActionType());
    EXPECT_EQ(1u, corpse->m_actions.size());
    EXPECT_EQ(ActionDeath::DEAD_HEALTH, corpse->m_health);
    EXPECT_EQ(75, game->GetPlayerById(1, false)->stats[1]);
    EXPECT_EQ(1, game->GetPlayerById(0, false)->unitsLost);

    // Further hits on the dying entity count nothing again.
    EXPECT_FALSE(corpse->DamageEntity(*manager, 1, attacker, 85, 1.f));
    EXPECT_EQ(ActionDeath::DEAD_HEALTH, corpse->m_health);
    EXPECT_EQ(75, game->GetPlayerById(1, false)->stats[1]);
    EXPECT_EQ(1, game->GetPlayerById(0, false)->unitsLost);
    EXPECT_EQ(1u, corpse->m_actions.size());
    // The price record is a local of this test and the template is a member that outlives it, so
    // the pointer is cleared.
    unit.buildStats = nullptr;
}

// The debug switch: the local player's entities take no harm (the hit is
// not even counted as an attack), and every hit of its units kills.
TEST_F(EntityTest, GodModeSparesTheLocalPlayerAndKillsWithItsHits) {
    // Without the switch a hit of 30 leaves 70 on either side. With it, the local player's unit
    // keeps 100 and the attack time stays 0, while the same 30 points kill a unit of player 1.
    const struct {
        bool godMode;
        int victimOwner;
        float health;
        bool alive;
        int lastAttackTime;
    } cases[] = {
        {false, 0, 70.f, true, 777},
        {true, 0, 100.f, true, 0},   // the local player's entity: unharmed
        {false, 1, 70.f, true, 777},
        {true, 1, ActionDeath::DEAD_HEALTH, false, 777}, // hit by the local player's unit: dead
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.godMode << " " << c.victimOwner);
        host.godMode = c.godMode;
        game->m_time = 777;
        // Zeroed in each round, so that 777 afterwards can come only from the hit of this round.
        game->m_lastAttackTime = 0;
        ManagedPtr<Entity> attacker = SpawnUnit(1 - c.victimOwner, vector3df(100, 0, 0));
        // The dead one moves to the dead list: the object stays, its old handle does not.
        Entity* victim = SpawnUnit(c.victimOwner).get();
        EXPECT_EQ(c.alive, victim->DamageEntity(*manager, 1 - c.victimOwner, attacker, 30, 1.f));
        EXPECT_EQ(c.health, victim->m_health);
        EXPECT_EQ(c.lastAttackTime, game->m_lastAttackTime);
        // Recorded before the switch decides; a death releases it again.
        EXPECT_EQ(c.alive ? attacker.get() : nullptr, victim->m_lastAggressor.get());
    }
}

// Buildings that hold workers size the bar by capacity: 8 x 2 + 12 = 28 for gathering and 4 x (1 +
// 2) = 12 for energy, although their graphics record says 40. The plain unit has a capacity of 3
// and still takes the 40 from its record; without a record the size is 0.
TEST_F(EntityTest, LifebarFollowsTheCapacityOrTheGraphicsRecord) {
    GfxProps gfx;
    gfx.lifeBarLength = 40;
    UnitProps drawn = unit;
    drawn.gfx = &gfx;
    const struct {
        quarn::u32 kinds;
        const UnitProps* props;
        int capacity;
        int size;
    } cases[] = {
        {(1u << EEK_BUILDING) | (1u << EEK_GATHERING_BUILDING), &drawn, 2, 8 * 2 + 12},
        {(1u << EEK_BUILDING) | (1u << EEK_ENERGY_BUILDING), &drawn, 1, 4 * (1 + 2)},
        {1u << EEK_UNIT, &drawn, 3, 40},
        {1u << EEK_UNIT, &unit, 0, 0}, // no graphics record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        ManagedPtr<Entity> e = Spawn(c.kinds, 0, c.props);
        e->m_gatherCapacity = c.capacity;
        EXPECT_EQ(c.size, e->GetLifebarSize());
    }
}

// The blink start is a time stamp taken from the application host. Without a host the stamp stays
// 0 and the call does no harm.
TEST_F(EntityTest, SelectionBlinksFromTheApplicationsFrameTime) {
    ManagedPtr<Entity> e = SpawnUnit(0);
    e->StartBlinkSelection();
    EXPECT_EQ(0u, e->m_blinkStart) << "no application clock headless";
    RecordingGameObjectHost application;
    application.frameTime = 123456;
    CGameObject::SetHost(&application);
    e->StartBlinkSelection();
    // The host is registered for the whole class and this one is a local, so it is taken out
    // before it goes out of scope.
    CGameObject::SetHost(nullptr);
    EXPECT_EQ(123456u, e->m_blinkStart);
}


// A weapon is chosen by the layer it can hit, not by its position in the template. A layer that no
// weapon covers yields null.
TEST_F(EntityTest, WeaponsRangesAndExits) {
    WeaponProps ground, air;
    ground.range = 4;
    ground.exitCount = 3;
    air.range = 7;
    air.targetLayer = EML_AIR;
    air.exitCount = 1;
    UnitProps props = unit;
    props.weapons[0] = &ground;
    props.weapons[1] = &air;
    ManagedPtr<Entity> e = SpawnUnit(0, vector3df(), &props);
    EXPECT_EQ(&ground, e->GetUsedWeapon(*game, EML_GROUND));
    EXPECT_EQ(&air, e->GetUsedWeapon(*game, EML_AIR));
    EXPECT_EQ(nullptr, e->GetUsedWeapon(*game, 2));
    int g = -1, a = -1;
    e->CheckAttackLayers(g, a);
    EXPECT_EQ(4, g);
    EXPECT_EQ(7, a);
    std::vector<int> exits;
    // Exits are numbered from 1 and the counter moves before it is read, so the first shot of a
    // weapon with three exits leaves from exit 2 and the third shot wraps to 1. A weapon with one
    // exit stays at 1.
    for (int i = 0; i < 5; ++i)
        exits.push_back(e->GetNextProjectileExit(1));
    EXPECT_EQ((std::vector<int>{2, 3, 1, 2, 3}), exits);
    EXPECT_EQ(1, e->GetNextProjectileExit(2));
    EXPECT_EQ(1, e->GetNextProjectileExit(2));

    // Range: centres closer than both radii plus the range.
    ManagedPtr<Entity> target = SpawnUnit(1, vector3df(142.f + 142.f + 800.f - 1.f, 0, 0));
    EXPECT_TRUE(e->TargetIsInRange(*target, 4.f));
    target->m_position.X += 1.f;
    EXPECT_FALSE(e->TargetIsInRange(*target, 4.f));

    e->SetDirectionToTarget(*target);
    EXPECT_EQ(vector3df(1.f, 0.f, 0.f), e->m_weaponDirection);
    EXPECT_EQ(1, e->m_faceWeaponDir);
    // The entity stands at this very point. The direction has no length to be scaled to 1 and
    // comes out as zero.
    e->SetDirectionToTarget(vector3df(0.f, 0.f, 0.f));
    EXPECT_EQ(vector3df(0.f, 0.f, 0.f), e->m_weaponDirection);
}

// One search gives two answers: the nearest enemy the weapon can already hit, and the nearest one
// inside the wider search distance worth walking to. Both stay empty when there is no candidate.
// Friends, stealthed units and layers without a matching weapon are passed over.
TEST_F(EntityTest, TargetSearchFindsTheNearestEnemyInRangeAndInReach) {
    WeaponProps gun;
    gun.range = 1; // searches 5 tiles
    UnitProps props = unit;
    props.weapons[0] = &gun;
    ManagedPtr<Entity> hunter = SpawnUnit(0, vector3df(), &props);
    ManagedPtr<Entity> inRange, inSearch;
    hunter->FindEnemyTargetUnit(*game, inRange, inSearch);
    EXPECT_FALSE(inRange);
    EXPECT_FALSE(inSearch);

    // 142 + 200 + 142 = 484 is the weapon's reach, 142 + 1000 + 142 the search's.
    ManagedPtr<Entity> farAway = SpawnUnit(1, vector3df(1200.f, 0, 0));
    ManagedPtr<Entity> friendOnTop = SpawnUnit(0, vector3df(10.f, 0, 0));
    hunter->FindEnemyTargetUnit(*game, inRange, inSearch);
    EXPECT_FALSE(inRange);
    EXPECT_EQ(farAway.get(), inSearch.get());
    // At 400 units this one is within the weapon's reach and nearer than the other, so it takes
    // both answers.
    ManagedPtr<Entity> close = SpawnUnit(1, vector3df(0, 400.f, 0));
    hunter->FindEnemyTargetUnit(*game, inRange, inSearch);
    EXPECT_EQ(close.get(), inRange.get());
    EXPECT_EQ(close.get(), inSearch.get());
    close->m_stealthed = 1;
    hunter->FindEnemyTargetUnit(*game, inRange, inSearch);
    EXPECT_FALSE(inRange);
    close->m_stealthed = 0;
    // No air weapon: flyers are not candidates.
    close->m_layer = EML_AIR;
    hunter->FindEnemyTargetUnit(*game, inRange, inSearch);
    EXPECT_EQ(farAway.get(), inSearch.get());

    // The 3000-unit box is inclusive.
    gun.range = 20;
    close->m_layer = EML_GROUND;
    close->m_position = vector3df(3000.f, 0, 0);
    farAway->m_position = vector3df(3000.5f, 0, 0);
    hunter->FindEnemyTargetUnit(*game, inRange, inSearch);
    EXPECT_EQ(close.get(), inRange.get());
    close->m_position = vector3df(3000.5f, 0, 0);
    hunter->FindEnemyTargetUnit(*game, inRange, inSearch);
    EXPECT_FALSE(inSearch);

    // Extra targets: every enemy in range but the excluded one, up to max.
    close->m_position = vector3df(100.f, 0, 0);
    farAway->m_position = vector3df(200.f, 0, 0);
    std::list<ManagedPtr<Entity>> more;
    hunter->FindMoreTargetUnits(*game, more, 8, close);
    // The friend beside the hunter does not count and the nearer enemy is the excluded one, which
    // leaves the enemy at 200.
    ASSERT_EQ(1u, more.size());
    EXPECT_EQ(farAway.get(), more.front().get());

    std::list<ManagedPtr<Entity>> around;
    // This range is measured to the centres, without the radii: the enemy at 100 is within 150,
    // the one at 200 is not.
    game->FindEntitiesInRange(around, 0, vector3df(), 150, 8, true, false, true, false);
    ASSERT_EQ(1u, around.size());
    EXPECT_EQ(close.get(), around.front().get());
    game->FindEntitiesInRange(around, 0, vector3df(), 150, 8, true, false, true, true);
    // The list still held the enemy from the call before. It is counted once here, along with the
    // hunter at 0 and its friend at 10.
    EXPECT_EQ(3u, around.size()); // any owner: the hunter and its friend too
}

// Both buildings are in reach: 142 + 400 + 284 = 826 units, the 284 being a building's doubled
// radius. The turret at 500 is still chosen over the plain building at 300, so distance does not
// decide between them.
TEST_F(EntityTest, BuildingSearchPrefersAFirstTurretInRange) {
    WeaponProps gun;
    gun.range = 2;
    UnitProps props = unit;
    props.weapons[0] = &gun;
    ManagedPtr<Entity> hunter = SpawnUnit(0, vector3df(), &props);
    ManagedPtr<Entity> turret = Spawn((1u << EEK_BUILDING) | (1u << EEK_TURRET), 1, &unit, vector3df(500.f, 0, 0));
    ManagedPtr<Entity> nearer = Spawn(1u << EEK_BUILDING, 1, &unit, vector3df(300.f, 0, 0));
    ManagedPtr<Entity> inRange, inSearch;
    hunter->FindEnemyTargetBuilding(*game, inRange, inSearch);
    EXPECT_EQ(turret.get(), inRange.get());
}

// Two units block each other where their boxes of fine cells meet. Both half sizes are set to 2,
// so the box around cell 20 reaches 4 cells each way. The point 400 falls on cell 16, its edge,
// and is refused; 399 falls on cell 15 and is free. A unit does not block itself.
TEST_F(EntityTest, FineGridStepTest) {
    ManagedPtr<Entity> mover = SpawnUnit(0);
    ManagedPtr<Entity> other = SpawnUnit(0);
    mover->m_microHalfSize = 2;
    other->m_microHalfSize = 2;
    other->m_microX = 20;
    other->m_microY = 20;
    mover->m_microX = 10;
    mover->m_microY = 10;
    // Cells of (x, y) from a corner at 0: x * 0.04. The box is 16 .. 24.
    EXPECT_FALSE(mover->CheckEntityUnitCollisionsWithUnit(vector2df(400.f, 400.f), *other, 0.f, 0.f));
    EXPECT_TRUE(mover->CheckEntityUnitCollisionsWithUnit(vector2df(399.f, 400.f), *other, 0.f, 0.f));
    EXPECT_TRUE(mover->CheckEntityUnitCollisionsWithUnit(vector2df(400.f, 400.f), *mover, 0.f, 0.f));
    // Already inside: free to move within.
    mover->m_microX = 24;
    mover->m_microY = 16;
    EXPECT_TRUE(mover->CheckEntityUnitCollisionsWithUnit(vector2df(500.f, 500.f), *other, 0.f, 0.f));
    other->m_layer = EML_AIR;
    // Moves the unit out of the box again, so that the differing layer is the one reason left for
    // the step to be free.
    mover->m_microX = 0;
    EXPECT_TRUE(mover->CheckEntityUnitCollisionsWithUnit(vector2df(500.f, 500.f), *other, 0.f, 0.f));
}

// Records every sound request.
class RecordingSounds : public IEntitySounds {
public:
    // Handles count up from 1, which keeps 0 free to mean no sound; IsPlaying relies on that. The
    // first sound of a test therefore has handle 1, the number seen in the log after a stop.
    int PlayEvent(const char* name, const vector3df&) override {
        log.push_back(std::string("play ") + name);
        return ++next;
    }
    // The bank is empty unless a test fills it, so by default no event exists. PlayEvent does not
    // consult it and logs names that are not listed.
    bool ExistsEvent(const char* name) const override {
        for (const std::string& known : bank)
            if (known == name)
                return true;
        return false;
    }
    // Nothing here starts or ends a sound by itself: a test writes the handle it wants to pass as
    // playing.
    bool IsPlaying(int handle) const override { return handle != 0 && handle == playing; }
    void Stop(int handle) override { log.push_back("stop " + std::to_string(handle)); }
    void Pause(int handle) override { log.push_back("pause " + std::to_string(handle)); }
    void Resume(int handle) override { log.push_back("resume " + std::to_string(handle)); }

    std::vector<std::string> log;
    std::vector<std::string> bank;
    int next = 0;
    int playing = 0;
};

// Adds hand-made clips and a sound recorder to the entity fixture. Idle has two clips, so choosing
// one takes a random draw; attack and walk have one each, so their clip is known beforehand.
class EntityAnimTest : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        idle.clipIds = {10, 11};
        idle.durations = {500, 600};
        attack.clipIds = {20};
        attack.durations = {300};
        walk.clipIds = {30};
        walk.durations = {800};
        // The kinds not set here have no clips, which the fallback test uses.
        anims.sets[ANIM_IDLE] = &idle;
        anims.sets[ANIM_ATTACK] = &attack;
        anims.sets[ANIM_WALK] = &walk;
        // The type name goes into the sound event names in lower case, as in sfx_gunner_attack.
        unit.typeName = "Gunner";
        manager->SetSounds(&sounds);
        e = SpawnUnit(0);
        e->m_animDescriptor = &anims;
    }
    // The handle and the recorder's registration are given up while the manager is still there;
    // after that the base takes the match down. The recorder is a member of this fixture, so the
    // manager must not keep its pointer longer.
    void TearDown() override {
        e = ManagedPtr<Entity>();
        manager->SetSounds(nullptr);
        EntityTest::TearDown();
    }

    SAnimClipSet idle, attack, walk;
    SAnimDescriptor anims;
    RecordingSounds sounds;
    ManagedPtr<Entity> e;
};

// A new entity has no animation, just a queued idle, and its first update starts it. The clip
// comes from the match's own random numbers, which are part of the shared state, so the number of
// draws matters as much as the result.
TEST_F(EntityAnimTest, ANewEntityPlaysIdleOnItsFirstUpdate) {
    EXPECT_EQ(-1, e->m_anim);
    EXPECT_EQ(ANIM_IDLE, e->m_queuedAnim);
    EXPECT_TRUE(e->IsCurrentAnimFinished());
    const quarn::u32 seed = game->m_seed.GetSeed();
    e->UpdateAnim(*manager, 66);
    EXPECT_EQ(ANIM_IDLE, e->m_anim);
    // Repeats the draw from the seed saved before the update. The equal seeds at the end show that
    // the update drew exactly once.
    CMatchRandom expected(seed);
    const int index = expected.Below(2);
    EXPECT_EQ(index, e->m_clipIndex);
    EXPECT_EQ(idle.clipIds[(size_t)index], e->m_clipId);
    // The 66 ms of this update are not charged to the clip that it started.
    EXPECT_EQ(0, e->m_animTime);
    EXPECT_EQ(expected.GetSeed(), game->m_seed.GetSeed());
}

// The second flag of the attack forbids interrupting it. A request for idle is then refused but
// not lost: it is queued and starts when the 300 ms clip has run out. At 200 + 100 = 300 the clip
// still counts as running; the next millisecond ends it.
TEST_F(EntityAnimTest, IdleWaitsForANonInterruptibleAttackClip) {
    ASSERT_TRUE(e->SetAnim(*manager, ANIM_ATTACK, false, false, true));
    EXPECT_EQ((std::vector<std::string>{"play sfx_gunner_attack"}), sounds.log);
    e->UpdateAnim(*manager, 200);
    EXPECT_FALSE(e->SetAnim(*manager, ANIM_IDLE, true, true, true));
    EXPECT_EQ(ANIM_ATTACK, e->m_anim);
    EXPECT_EQ(ANIM_IDLE, e->m_queuedAnim);
    e->UpdateAnim(*manager, 100); // 300: not past the clip yet
    EXPECT_EQ(ANIM_ATTACK, e->m_anim);
    e->UpdateAnim(*manager, 1); // 301
    EXPECT_EQ(ANIM_IDLE, e->m_anim);
    EXPECT_TRUE(e->m_animLoop);
    // No attack-end event in the bank: the attack sound is not stopped.
    EXPECT_EQ(1u, sounds.log.size());
}

// This attack may be interrupted, so idle starts at once. Because the bank has an end event for
// the attack, the running sound, handle 1, is stopped first and the end sound follows, and the
// stored handle is cleared.
TEST_F(EntityAnimTest, InterruptibleAttackSwitchesAtOnceAndEndsItsSound) {
    sounds.bank = {"sfx_gunner_attack_end"};
    ASSERT_TRUE(e->SetAnim(*manager, ANIM_ATTACK, false, true, true));
    e->UpdateAnim(*manager, 100);
    ASSERT_TRUE(e->SetAnim(*manager, ANIM_IDLE, true, true, true));
    EXPECT_EQ(ANIM_IDLE, e->m_anim);
    EXPECT_EQ((std::vector<std::string>{"play sfx_gunner_attack", "stop 1", "play sfx_gunner_attack_end"}),
              sounds.log);
    EXPECT_EQ(0, e->m_attackSound);
}

TEST_F(EntityAnimTest, KindsWithoutClipsFallBackToIdleAndLoopsWrap) {
    // The fallback concerns the clip only: the sound is still named after the kind that was asked
    // for. Kind 15 gets no such fallback and is refused.
    ASSERT_TRUE(e->SetAnim(*manager, ANIM_RANGE, false, true, true));
    EXPECT_EQ(ANIM_IDLE, e->m_anim);
    EXPECT_EQ((std::vector<std::string>{"play sfx_gunner_range"}), sounds.log);
    EXPECT_FALSE(e->SetAnim(*manager, 15, true, true, true));

    ASSERT_TRUE(e->SetAnim(*manager, ANIM_WALK, true, true, false));
    e->UpdateAnim(*manager, 790);
    // The looping clip lasts 800 ms: 790 + 30 = 820 wraps to 20, so the surplus is kept and not
    // dropped.
    e->UpdateAnim(*manager, 30);
    EXPECT_EQ(20, e->m_animTime);
    // The same clip drawn again does not restart it.
    ASSERT_TRUE(e->SetAnim(*manager, ANIM_WALK, true, true, false));
    EXPECT_EQ(20, e->m_animTime);

    // Without a descriptor there is nothing to fall back to, and even idle is refused.
    e->m_animDescriptor = nullptr;
    EXPECT_FALSE(e->SetAnim(*manager, ANIM_IDLE, true, true, true));
}

// A request made while the entity's last voice still plays is dropped, not queued: voice_b does
// not turn up later, when voice_c is free to play.
TEST_F(EntityAnimTest, AVoiceIsNotPlayedOverItself) {
    e->PlaySound(*manager, "voice_a");
    sounds.playing = e->m_sound;
    e->PlaySound(*manager, "voice_b");
    sounds.playing = 0;
    e->PlaySound(*manager, "voice_c");
    EXPECT_EQ((std::vector<std::string>{"play voice_a", "play voice_c"}), sounds.log);
}

// The look follows the share of health left: 66 of 100 is still idle, 65 smokes and 32 burns. The
// last row comes right after the fire, so it also shows that a repaired building goes back to
// idle.
TEST_F(EntityTest, BuildingsShowTheirDamage) {
    SAnimClipSet one;
    one.clipIds = {1};
    one.durations = {1000};
    SAnimDescriptor anims;
    for (int kind : {ANIM_IDLE, ANIM_ONSMOKE, ANIM_ONFIRE})
        anims.sets[kind] = &one;
    ManagedPtr<Entity> b = Spawn(1u << EEK_BUILDING, 0, &unit);
    b->m_animDescriptor = &anims;
    const struct {
        float health;
        int anim;
    } cases[] = {{100.f, ANIM_IDLE}, {65.f, ANIM_ONSMOKE}, {32.f, ANIM_ONFIRE}, {66.f, ANIM_IDLE}};
    for (const auto& c : cases) {
        b->m_health = c.health;
        ASSERT_TRUE(b->Update(*manager, 66));
        EXPECT_EQ(c.anim, b->m_anim) << c.health;
    }
    // Under construction: no damage look.
    b->m_health = 10.f;
    b->m_constructionLeft = 500;
    ASSERT_TRUE(b->Update(*manager, 66));
    EXPECT_EQ(ANIM_IDLE, b->m_anim);
}

// Every field of the entity reaches the state hash and the dump names it.
TEST_F(EntityTest, StateHashCoversEveryEntityField) {
    // The second unit serves as the target for the rows that set a link to another entity.
    ManagedPtr<Entity> e = SpawnUnit(0);
    ManagedPtr<Entity> other = SpawnUnit(1);
    // Each row pairs a field name, as the dump prints it after m_, with a change that moves the
    // field off its starting value. A value equal to the starting one would leave the hash the
    // same and fail the row. A field added to the entity needs a row of its own here.
    const std::vector<std::pair<const char*, std::function<void(Entity&)>>> changes = {
        {"faceWeaponDir", [](Entity& x) { x.m_faceWeaponDir = 1; }},
        {"jumping", [](Entity& x) { x.m_jumping = 1; }},
        {"snapshotIndex", [](Entity& x) { x.m_snapshotIndex = 3; }},
        {"flag0", [](Entity& x) { x.m_flag0 = 1; }},
        {"targetId", [](Entity& x) { x.m_targetId = 5; }},
        {"highlighted", [](Entity& x) { x.m_highlighted = 1; }},
        {"aiWord1", [](Entity& x) { x.m_aiWord1 = 1; }},
        {"aiWord2", [](Entity& x) { x.m_aiWord2 = 1; }},
        {"gatherCapacity", [](Entity& x) { x.m_gatherCapacity = 1; }},
        {"weaponCooldown", [](Entity& x) { x.m_weaponCooldown = 1; }},
        {"attackPause", [](Entity& x) { x.m_attackPause = 1; }},
        {"visible", [](Entity& x) { x.m_visible = 1; }},
        {"partDirections", [](Entity& x) { x.m_partDirections[3].Y = 1.f; }},
        {"storedWorkerHealth", [](Entity& x) { x.m_storedWorkerHealth.push_back(7); }},
        {"playerId", [](Entity& x) { x.m_playerId = 9; }},
        {"cooldowns", [](Entity& x) { x.m_cooldowns.push_back(0); }},
        {"kinds", [](Entity& x) { x.m_kinds |= 1u << EEK_AIR; }},
        {"direction", [](Entity& x) { x.m_direction.X = 0.5f; }},
        {"weaponDirection", [](Entity& x) { x.m_weaponDirection.Z = 0.5f; }},
        {"position", [](Entity& x) { x.m_position.Z = 0.5f; }},
        {"aggressionTimer", [](Entity& x) { x.m_aggressionTimer = 3; }},
        {"busy", [](Entity& x) { x.m_busy = 1; }},
        {"invincible", [](Entity& x) { x.m_invincible = 1; }},
        {"ignored", [](Entity& x) { x.m_ignored = 1; }},
        {"hidden", [](Entity& x) { x.m_hidden = 1; }},
        {"blocked", [](Entity& x) { x.m_blocked = 1; }},
        {"health", [](Entity& x) { x.m_health = 99.5f; }},
        {"maxHealth", [](Entity& x) { x.m_maxHealth = 101.f; }},
        {"regenTimer", [](Entity& x) { x.m_regenTimer = 1; }},
        {"actionByte", [](Entity& x) { x.m_actionByte = 1; }},
        {"stealthed", [](Entity& x) { x.m_stealthed = 1; }},
        {"stealthProgress", [](Entity& x) { x.m_stealthProgress = 0.5f; }},
        {"stealthValue", [](Entity& x) { x.m_stealthValue = 1; }},
        {"holdPosition", [](Entity& x) { x.m_holdPosition = 1; }},
        {"layer", [](Entity& x) { x.m_layer = 1; }},
        {"armorBonus", [](Entity& x) { x.m_armorBonus = 1; }},
        {"damageBonus", [](Entity& x) { x.m_damageBonus = 1; }},
        {"clipId", [](Entity& x) { x.m_clipId = 4; }},
        {"queuedAnim", [](Entity& x) { x.m_queuedAnim = 4; }},
        {"animTime", [](Entity& x) { x.m_animTime = 4; }},
        {"clipIndex", [](Entity& x) { x.m_clipIndex = 4; }},
        {"halfSize", [](Entity& x) { x.m_halfSize = 4; }},
        {"radius", [](Entity& x) { x.m_radius = 4.f; }},
        {"microHalfSize", [](Entity& x) { x.m_microHalfSize = 4; }},
        {"microX", [](Entity& x) { x.m_microX = 4; }},
        {"microY", [](Entity& x) { x.m_microY = 4; }},
        {"constructionLeft", [](Entity& x) { x.m_constructionLeft = 4; }},
        {"rallyPoint", [](Entity& x) { x.m_rallyPoint.Y = 4.f; }},
        {"speed", [](Entity& x) { x.m_speed = 4.f; }},
        {"reloadBonus", [](Entity& x) { x.m_reloadBonus = 4; }},
        {"speedBonus", [](Entity& x) { x.m_speedBonus = 4; }},
        {"exitCounter1", [](Entity& x) { x.m_exitCounter1 = 4; }},
        {"exitCounter2", [](Entity& x) { x.m_exitCounter2 = 4; }},
        {"pendingType", [](Entity& x) { x.m_pendingType = 4; }},
        {"beingRepaired", [](Entity& x) { x.m_beingRepaired = 1; }},
        {"animLoop", [](Entity& x) { x.m_animLoop = 1; }},
        {"queuedAnimLoop", [](Entity& x) { x.m_queuedAnimLoop = 1; }},
        {"attackAnimInterruptible", [](Entity& x) { x.m_attackAnimInterruptible = 1; }},
        {"visionTile", [](Entity& x) { x.m_visionTile = 4; }},
        {"anim", [](Entity& x) { x.m_anim = 4; }},
        {"lastAggressor", [&other](Entity& x) { x.m_lastAggressor = other; }},
        {"assistTarget", [&other](Entity& x) { x.m_assistTarget = other; }},
        {"attached", [&other](Entity& x) { x.m_attached = other; }},
        {"rallyEntity", [&other](Entity& x) { x.m_rallyEntity = other; }},
        {"actions", [](Entity& x) { x.PushAction(new ScriptedAction(1, 0)); }},
        {"behaviors", [](Entity& x) { x.PushBehavior(new ScriptedAction(31, 0)); }},
    };
    for (const auto& change : changes) {
        // A fresh entity each time, in the same slot and with the same id.
        const int id = e->m_id;
        e = ManagedPtr<Entity>();
        manager->RemoveEntity(id);
        SEntitySpawn spawn;
        spawn.kinds = 1u << EEK_UNIT;
        spawn.ownerId = 0;
        spawn.props = &unit;
        e = manager->CreateEntity(id, spawn);
        manager->Update(0); // prunes the old entry
        // Hash and dump are both taken before the change, from the same state, so the one change
        // is all that separates them from the second pair.
        const uint64_t same = HashMatch(*game);
        const std::string before = DumpMatch(*game);
        change.second(*e);
        EXPECT_NE(same, HashMatch(*game)) << change.first;
        // The dump's first differing line names the entity and the field.
        const std::string difference = CStateDump::FirstDifference(before, DumpMatch(*game));
        const std::string field = "entity[" + std::to_string(id) + "].m_" + change.first;
        EXPECT_NE(std::string::npos, difference.find(field)) << difference;
    }
}

// A 16 x 16 tile terrain from (-1600, -1600) to (1600, 1600).
void MakeTerrain(Game& game) {
    std::vector<int> flags(16 * 16, 0);
    std::vector<float> heights(17 * 17, 0.f);
    float bounds[6] = {-1600, -1600, 0, 1600, 1600, 0};
    // A failed assertion leaves this helper only; the calling test goes on without a terrain.
    ASSERT_EQ(0, game.InitTerrain(16, 16, flags.data(), heights.data(), bounds));
}

// The speed gained is the top speed times the elapsed share of the acceleration time: 4 x 66 /
// 1000 = 0.264. The step is speed times milliseconds: 0.264 x 66 = 17.424. The bonus alters the
// step alone, so 50 percent turns 264 into 396 while the stored speed stays 4.
TEST_F(EntityTest, SpeedRisesToTheTopAndGivesTheStep) {
    MovementProps movement;
    movement.maxSpeed = 4.f;
    unit.movement = &movement;
    ManagedPtr<Entity> e = SpawnUnit(0);
    const struct {
        int accelTime;
        float speedBefore;
        int speedBonus;
        float speed;
        float step;
    } cases[] = {
        {1000, 0.f, 0, 0.264f, 17.424f}, // 66 ms of a 1000 ms acceleration
        {1000, 3.9f, 0, 4.f, 264.f},     // capped at the top
        {1000, 5.f, 0, 4.f, 264.f},      // above the top: back to it
        {100, 0.f, 0, 4.f, 264.f},       // 100 ms or less: at once
        {100, 0.f, 50, 4.f, 396.f},      // the speed bonus is a percent
        {100, 0.f, -200, 4.f, 0.f},      // never backwards
    };
    for (const auto& c : cases) {
        movement.accelTime = c.accelTime;
        e->m_speed = c.speedBefore;
        e->m_speedBonus = c.speedBonus;
        EXPECT_FLOAT_EQ(c.step, e->UpdateSpeed(*game, 66)) << c.accelTime << " " << c.speedBefore;
        EXPECT_FLOAT_EQ(c.speed, e->m_speed) << c.accelTime << " " << c.speedBefore;
    }
    // A "Lancer" with its owner's upgrade 4 runs 0.125 faster.
    unit.typeId = 6;
    CGameDatabase::Unit.flag = true;
    CGameDatabase::Unit.values[UNIT_LANCER] = 6;
    e->m_speedBonus = 0;
    e->UpdateSpeed(*game, 66);
    EXPECT_FLOAT_EQ(4.f, e->m_speed);
    game->GetPlayerById(0, false)->upgradeFlags[4] = 1;
    e->UpdateSpeed(*game, 66);
    EXPECT_FLOAT_EQ(4.125f, e->m_speed);
    // The table is static and would otherwise carry the type id over into later tests.
    CGameDatabase::Unit = SUnitTypeValues();
}

// Health grows with the time built and is not set from it: 250 of 1000 ms add 25 of the 100 hit
// points to the 10 the building began with. While time is left the building offers the
// construction event, and afterwards 0.
TEST_F(EntityTest, ConstructionAddsTheHitPointsBuilt) {
    BuildStatsProps stats;
    stats.buildTime = 1000;
    unit.buildStats = &stats;
    ManagedPtr<Entity> e = Spawn(1u << EEK_BUILDING, 0, &unit, vector3df(), 10.f);
    e->m_constructionLeft = 1000;
    EXPECT_EQ(Entity::EVENT_KEY_CONSTRUCTION, e->GetDefaultInterfaceEventType());
    e->UpdateConstruction(*manager, 250);
    EXPECT_EQ(750, e->m_constructionLeft);
    EXPECT_FLOAT_EQ(35.f, e->m_health);
    EXPECT_FLOAT_EQ(0.25f, e->GetConstructionTimeRatio());
    // Capped at the whole maximum; the rest of the time finishes it, idle.
    e->m_health = 90.f;
    // A fractional maximum shows the cap: health stops at 99, the whole part of 99.5, and the
    // maximum keeps its fraction. The 900 ms given exceed the 750 left, and the rest is held at 0.
    e->m_maxHealth = 99.5f;
    e->m_animLoop = 0;
    e->UpdateConstruction(*manager, 900);
    EXPECT_EQ(0, e->m_constructionLeft);
    EXPECT_FLOAT_EQ(99.f, e->m_health);
    EXPECT_FLOAT_EQ(99.5f, e->m_maxHealth);
    EXPECT_EQ(1, e->m_animLoop);
    EXPECT_EQ(0, e->GetDefaultInterfaceEventType());
}

// A target on the far border, 1600, is already off the map and is refused with false. An ignored
// entity is different: the call returns true although no order was made.
TEST_F(EntityTest, MoveOrdersFollowTheLayer) {
    MakeTerrain(*game);
    ManagedPtr<Entity> walker = SpawnUnit(0, vector3df(10.f, 20.f, 0.f));
    const std::string id = std::to_string(walker->m_id);
    EXPECT_FALSE(walker->IssueMoveAction(*manager, vector2df(1600.f, 0.f), true, nullptr));
    walker->m_ignored = 1;
    EXPECT_TRUE(walker->IssueMoveAction(*manager, vector2df(100.f, 0.f), true, nullptr));
    EXPECT_TRUE(walker->m_actions.empty());
    walker->m_ignored = 0;

    ASSERT_TRUE(walker->IssueMoveAction(*manager, vector2df(100.f, 300.f), true, nullptr));
    ASSERT_EQ(1u, walker->m_actions.size());
    vector2df point;
    ASSERT_TRUE(walker->m_actions.front()->GetTargetPoint(point));
    EXPECT_EQ(vector2df(100.f, 300.f), point);
    // One start in total: neither the refused target nor the ignored entity began an order.
    EXPECT_EQ(1, host.actionsStarted);

    // Into a slot: the old sub-order goes, the new one is attached, not stacked.
    int oldGone = 0;
    // With a slot the new order belongs to the caller. The call deletes what the slot held, which
    // the counter shows, and puts the new order there, tied to the walker but outside its own
    // stack. That is why the test deletes it at the end.
    Action* slot = new ScriptedAction(1, Action::E_RESULT_RUNNING, &oldGone);
    ASSERT_TRUE(walker->IssueMoveAction(*manager, vector2df(-100.f, 0.f), false, &slot));
    EXPECT_EQ(1, oldGone);
    ASSERT_NE(nullptr, slot);
    EXPECT_TRUE(slot->GetEntity().SharesSlot(walker));
    EXPECT_EQ(1u, walker->m_actions.size());
    delete slot;

    // A flying unit gets a different kind of order, one that goes straight to the target without
    // collisions; the host's log shows its start and end points.
    ManagedPtr<Entity> flyer = Spawn(1u << EEK_UNIT, 0, &unit, vector3df(5.f, 6.f, 0.f));
    flyer->m_layer = EML_AIR;
    ASSERT_TRUE(flyer->IssueMoveAction(*manager, vector2df(700.f, 800.f), true, nullptr));
    EXPECT_EQ(1, host.Log().Count("no-collision move " + std::to_string(flyer->m_id) + " (5, 6) (700, 800)"));
    EXPECT_EQ(ACTION_NO_COLLISION_MOVE, flyer->GetActionType());
}

// The step test against the snapshot's ground units and the landing discs.
TEST_F(EntityTest, CollisionsWithSnapshotUnitsAndLandingDiscs) {
    ManagedPtr<Entity> mover = SpawnUnit(0);
    ManagedPtr<Entity> other = SpawnUnit(1);
    ASSERT_EQ(5, mover->m_microHalfSize);
    // Ties the mover to entry 0 of the snapshot, its own, so that it is not tested against itself.
    mover->m_snapshotIndex = 0;
    game->m_unitSnapshot[0] = Game::SUnitSnapshot{0.f, 0.f, 0.f, 0.f, 5};
    // The other unit's box: fine cells 90 to 110 on both axes (half sizes 5 + 5).
    game->m_unitSnapshot[1] = Game::SUnitSnapshot{2500.f, 2500.f, 100.f, 100.f, 5};
    game->m_unitSnapshotCount = 2;
    // The snapshot is kept in two places under one index: the game has the numbers and the manager
    // the handles. Both must be filled for the search to name the blocker.
    manager->SetSnapshotHandle(1, other);
    game->m_fakeCollisions.push_back(Game::FakeCollision{5000.f, 5000.f, 100, ManagedPtr<Entity>()});
    const struct {
        float x, y;
        int microX, microY;
        bool free;
        bool blockedByOther;
    } cases[] = {
        {2500.f, 2500.f, 0, 0, false, true},   // into the box
        {2750.f, 2250.f, 0, 0, false, true},   // its far corner, inclusive
        {2775.f, 2500.f, 0, 0, true, false},   // one cell beyond
        {2500.f, 2500.f, 95, 100, true, false}, // already inside: free to part
        {5250.f, 5000.f, 0, 0, false, false},  // the disc reaches 10 cells
        {5275.f, 5000.f, 0, 0, true, false},
        {5000.f, 5000.f, 200, 200, false, false}, // standing in a disc does not help
    };
    for (const auto& c : cases) {
        mover->m_microX = c.microX;
        mover->m_microY = c.microY;
        // A fresh handle in each round, so no blocker is carried over from the last one. A landing
        // disc refuses the step without naming a unit, which is why the last column is false
        // there.
        ManagedPtr<Entity> blocker;
        EXPECT_EQ(c.free, game->CheckCollisions(mover, c.x, c.y, blocker)) << c.x << " " << c.y;
        EXPECT_EQ(c.blockedByOther, blocker.SharesSlot(other)) << c.x << " " << c.y;
    }
    // An entry more than 800 units away is not looked at, whatever its cells.
    game->m_unitSnapshot[1].x = 3400.f;
    ManagedPtr<Entity> blocker;
    mover->m_microX = mover->m_microY = 0;
    EXPECT_TRUE(game->CheckCollisions(mover, 2500.f, 2500.f, blocker));
}

// A change of owner takes the entity's sight off the old owner's vision
// slot and moves it between the owners' lists.
TEST_F(EntityTest, SetPlayerClearsTheOldSight) {
    MakeTerrain(*game);
    // The sight range must be in the template before the terrain update below applies the sight.
    unit.sightRange = 2;
    ManagedPtr<Entity> e = SpawnUnit(0, vector3df(100.f, 100.f, 0.f));
    game->m_terrain->UpdateEntity(*game, e);
    int tx, ty;
    game->m_terrain->GetCoordFromPos(100.f, 100.f, tx, ty);
    const VisibilityInfo* tile = game->m_terrain->GetFog().TileFromCoord(tx, ty, 0);
    ASSERT_NE(nullptr, tile);
    ASSERT_EQ(VisibilityInfo::STATE_ONE_VIEWER, tile->state);
    // Guards the premise: with serial 0 the new owner would share vision slot 0 with the old one,
    // and the test could not tell them apart.
    ASSERT_NE(0, game->GetPlayerById(1, false)->serial);

    e->SetPlayer(*manager, 1, false);
    EXPECT_EQ(VisibilityInfo::STATE_LEFT_SIGHT, tile->state);
    // With -1 the entity counts as not yet seen by the terrain, so the next terrain update applies
    // its sight anew.
    EXPECT_EQ(-1, e->m_visionTile);
    EXPECT_EQ(1, e->m_playerId);
    EXPECT_TRUE(game->GetPlayerById(0, false)->units.empty());
    EXPECT_EQ(1u, game->GetPlayerById(1, false)->units.size());
    // The next terrain update applies the sight for the new owner's slot,
    // which is not the local player's: the tile stays out of sight.
    game->m_terrain->UpdateEntity(*game, e);
    EXPECT_EQ(VisibilityInfo::STATE_LEFT_SIGHT, tile->state);
}

// What an entity without orders gets at the end of its update.
TEST_F(EntityTest, EntitiesWithoutOrdersIdleAndEnergySourcesDieInPlace) {
    ManagedPtr<Entity> u = SpawnUnit(0);
    // This order finishes in its first run, which leaves the unit without orders while the same
    // update is still under way.
    u->PushAction(new ScriptedAction(20, Action::E_RESULT_FINISHED));
    ManagedPtr<Entity> source = Spawn(1u << EEK_ENERGY_RESOURCE, -1, &unit);
    ManagedPtr<Entity> prop = Spawn(1u << EEK_ATTACKABLE_PROPS, -1, &unit);
    ManagedPtr<Entity> hall = Spawn(1u << EEK_BUILDING, 0, &unit);
    manager->Update(66);
    // The finished order goes and the idle order comes in the same update.
    EXPECT_EQ(ACTION_IDLE, u->GetActionType());
    EXPECT_EQ(1, host.Log().Count("action 5 " + std::to_string(u->m_id) + " 66 0.000000"));
    // The idle order is for units: the energy source, the attackable prop and the building stay
    // without any order.
    EXPECT_TRUE(source->m_actions.empty());
    EXPECT_TRUE(prop->m_actions.empty());
    EXPECT_TRUE(hall->m_actions.empty());
    source->m_health = 0.f;
    manager->Update(66);
    // The old handle still reaches the source. A move to the dead list would have emptied it, so
    // the source dies without being moved there.
    EXPECT_EQ(ACTION_DEATH, source->GetActionType());
    EXPECT_EQ(1, host.Log().Count("action 6 " + std::to_string(source->m_id) + " 1 0.000000"));
    // The idle order and the death order are the two that were started.
    EXPECT_EQ(2, host.actionsStarted);
}

// An exhausted field's worker building is sent looking for another.
TEST_F(EntityTest, AnExhaustedFieldSendsItsWorkerBuildingOn) {
    unit.typeId = 4;
    CGameDatabase::Unit.flag = true;
    CGameDatabase::Unit.values[UNIT_MEGAMITE] = 4;
    UnitProps field;
    field.hitPoints = 10;
    // The field has to stand first: the worker building looks for it at creation and is attached
    // by the time its spawn returns. Both are spawned at the same point.
    ManagedPtr<Entity> mineral = Spawn(1u << EEK_RESOURCE, -1, &field);
    ManagedPtr<Entity> megamite = Spawn((1u << EEK_BUILDING) | (1u << EEK_GATHERING_BUILDING), 0, &unit);
    ASSERT_TRUE(megamite->m_attached.SharesSlot(mineral));
    mineral->m_health = 0.f;
    manager->Update(66);
    // The update takes the empty field off the map, which empties the handle. The building is then
    // sent on through a static call, so it appears in the log and not as an order here.
    EXPECT_FALSE(mineral);
    EXPECT_EQ(1, host.Log().Count("static GoMegamite 268435456 " + std::to_string(megamite->m_id)));
    CGameDatabase::Unit = SUnitTypeValues();
}

// A tower base without its owner's tower unit grows its top back, once.
TEST_F(EntityTest, ATowerBaseGrowsItsTop) {
    unit.typeId = 2;
    CGameDatabase::Unit.flag = true;
    CGameDatabase::Unit.values[UNIT_ESCHATON_BUILDING_NO_TOP] = 2;
    CGameDatabase::Unit.values[UNIT_ESCHATON_UNIT] = 1;
    CGameDatabase::Unit.values[UNIT_ESCHATON_BUILD] = 0;
    // Makes room for the type ids 0 to 2 used above; entry 1 then counts the owner's tower units.
    game->GetPlayerById(0, false)->InitCounters(3);
    game->GetPlayerById(0, false)->counted[1] = 1;
    ManagedPtr<Entity> base = Spawn(1u << EEK_BUILDING, 0, &unit, vector3df(), 20.f);
    manager->Update(66);
    // The owner still has its tower unit, so the base starts nothing.
    EXPECT_TRUE(base->m_behaviors.empty());
    game->GetPlayerById(0, false)->counted[1] = 0;
    manager->Update(66);
    // The second update finds the transform under way and must not add another.
    manager->Update(66);
    ASSERT_EQ(1u, base->m_behaviors.size());
    EXPECT_EQ(ACTION_TRANSFORM, base->m_behaviors.front()->GetType());
    EXPECT_EQ(1, host.Log().Count("action 37 " + std::to_string(base->m_id) + " 0 0.000000"));
    CGameDatabase::Unit = SUnitTypeValues();
}

// Behaviours the template and its specials ask for at creation.
TEST_F(EntityTest, CreationSetsUpTemplateBehaviors) {
    // Each behaviour has its own source in the template: special index 4 gives the buff, index 3
    // the stealth detector, a turret weapon the turret behaviour, and movement on the air layer
    // the change of altitude. The expected list also fixes their order.
    WeaponProps turret;
    turret.turret = 1;
    SpecialsProps regen, detector;
    regen.values[0] = 1500;
    regen.values[1] = 5;
    detector.values[2] = 4;
    MovementProps flight;
    flight.layer = EML_AIR;
    unit.weapons[1] = &turret;
    unit.movement = &flight;
    unit.specials[0] = &regen;
    unit.specialIndex[0] = 4;
    unit.specials[1] = &detector;
    unit.specialIndex[1] = 3;
    // The match time is set to a number that is easy to spot: the buff's start has 1234 in the
    // log.
    game->m_time = 1234;
    ManagedPtr<Entity> e = SpawnUnit(0);
    std::vector<int> types;
    for (const Action* behavior : e->m_behaviors)
        types.push_back(behavior->GetType());
    EXPECT_EQ((std::vector<int>{ACTION_BUFF, ACTION_STEALTH_DETECTOR, ACTION_BEHAVIOR_TURRET, ACTION_CHANGE_ALTITUDE}),
              types);
    const std::string id = std::to_string(e->m_id);
    EXPECT_EQ(1, host.Log().Count("action 27 " + id + " 1234 0.000000"));
    // Started: the buff, the turret and the altitude; the stealth detector is not.
    EXPECT_EQ(3, host.actionsStarted);
    // The same template now asks for one thing alone: special index 2, which gives natural
    // stealth. The other sources are cleared, so the list must hold a single entry.
    unit.specialIndex[0] = 2;
    unit.specials[1] = nullptr;
    unit.weapons[1] = nullptr;
    unit.movement = nullptr;
    ManagedPtr<Entity> sneaky = SpawnUnit(0);
    ASSERT_EQ(1u, sneaky->m_behaviors.size());
    EXPECT_EQ(ACTION_NATURAL_STEALTH, sneaky->m_behaviors.front()->GetType());
}

// A killing hit counts through the local player: its first kill and first
// loss earn their achievements, and a kill spoils a no-kill mission. Kills
// between other players count nothing.
TEST_F(EntityTest, KillsAndLossesCountThroughTheLocalPlayer) {
    game->AddPlayer(2, 0, 0);
    GamePlayer* local = game->GetPlayerById(0, false);
    local->SetPossibleAchievement(40); // no kills in the mission
    ASSERT_EQ(40, local->GetCompletedAchievement());
    ManagedPtr<Entity> mine = SpawnUnit(0);
    ManagedPtr<Entity> theirs = SpawnUnit(1, vector3df(100, 0, 0));
    ManagedPtr<Entity> third = SpawnUnit(2, vector3df(200, 0, 0));

    // Player 1 kills a unit of player 2. The local player has no part in it, so its achievement
    // still stands and the host hears of none.
    EXPECT_FALSE(third->DamageEntity(*manager, 1, theirs, 500, 1.f));
    EXPECT_TRUE(host.achievements.empty());
    EXPECT_EQ(40, local->GetCompletedAchievement());

    // The first kill by the local player does two things at once: it earns 43 and takes back the
    // pending 40, which leaves -1 for none.
    EXPECT_FALSE(theirs->DamageEntity(*manager, 0, mine, 500, 1.f));
    EXPECT_EQ(1, local->unitsKilled);
    EXPECT_EQ(std::vector<int>{43}, host.achievements);
    EXPECT_EQ(-1, local->GetCompletedAchievement());

    // The loss counts through the player id in the second argument and the victim's owner; the
    // attacking entity may be missing.
    EXPECT_FALSE(mine->DamageEntity(*manager, 1, ManagedPtr<Entity>(), 500, 1.f));
    EXPECT_EQ(1, local->unitsLost);
    EXPECT_EQ((std::vector<int>{43, 45}), host.achievements);
}

// A hit shows the shooter's effect; destroying a building earns the local
// player its achievement.
TEST_F(EntityTest, HitsShowTheEffectAndBuildingKillsEarnTheAchievement) {
    ManagedPtr<Entity> shooter = SpawnUnit(0);
    ManagedPtr<Entity> hall = Spawn(1u << EEK_BUILDING, 1, &unit);
    EXPECT_TRUE(hall->DamageEntity(*manager, 0, shooter, 40, 1.f));
    EXPECT_EQ(1, host.Log().Count("shoot effect " + std::to_string(shooter->m_id) + " " + std::to_string(hall->m_id)));
    EXPECT_EQ(0, host.Log().Count("achievement 47"));
    // The 40 taken before leave 60, so this hit of 60 kills exactly. The kill is credited to
    // player 0 by the id alone, without a shooter.
    EXPECT_FALSE(hall->DamageEntity(*manager, 0, ManagedPtr<Entity>(), 60, 1.f));
    EXPECT_EQ(1, host.Log().Count("achievement 47"));
    // The count must stay at 1: here the local player's own building is destroyed by player 1,
    // which earns nothing.
    ManagedPtr<Entity> other = Spawn(1u << EEK_BUILDING, 0, &unit);
    other->DamageEntity(*manager, 1, ManagedPtr<Entity>(), 500, 1.f);
    EXPECT_EQ(1, host.Log().Count("achievement 47"));
}

// An entity leaving the map takes its sight off its vision slot.
TEST_F(EntityTest, DestroyingAnEntityClearsItsSight) {
    MakeTerrain(*game);
    unit.sightRange = 2;
    ManagedPtr<Entity> e = SpawnUnit(0, vector3df(100.f, 100.f, 0.f));
    game->m_terrain->UpdateEntity(*game, e);
    int tx, ty;
    game->m_terrain->GetCoordFromPos(100.f, 100.f, tx, ty);
    const VisibilityInfo* tile = game->m_terrain->GetFog().TileFromCoord(tx, ty, 0);
    ASSERT_EQ(VisibilityInfo::STATE_ONE_VIEWER, tile->state);
    // Selecting the entity makes its end matter to the interface: destroying it must refresh the
    // selection's buttons, and does so once.
    host.selection->GetCurrentSelection()->AddEntity(e->m_id);
    e->DestroyEntity(*manager);
    // The tile keeps the state of a place once seen. Without this clean-up the tile would go on
    // counting a viewer that no longer exists.
    EXPECT_EQ(VisibilityInfo::STATE_LEFT_SIGHT, tile->state);
    EXPECT_EQ(1, host.Log().Count("selection buttons"));
}

} // namespace
