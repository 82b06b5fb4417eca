#include "AICombatFixture.h"

namespace {

typedef AICombatTest AI_CombatEvaluationTest;

// The battle: the defender fires first in each round but the dead fire too
// until the round ends; a unit of the computer player's side with nothing
// to shoot at leaves, the enemy's stays; survivors that cannot hit the ground
// turn a defeat into a win worth nothing; sides that do no damage stop at
// the round limit as a defeat.
TEST_F(AI_CombatEvaluationTest, SimulateCombat) {
    const struct {
        const char* what;
        std::function<void()> armies;
        bool win;
        int enemyType; // 77: left as it was
        int remaining;
    } cases[] = {
        {"no combat units: workers and megamites do not fight",
         [&] {
             Unit(AI, 100.f, &gun, nullptr, T_WORKER);
             Unit(ENEMY, 100.f, &gun, nullptr, T_MEGAMITE);
         },
         true, 77, 0},
        {"five hits each way: the enemy's last shot lands in the round it dies; its dead unit stays out",
         [&] {
             Unit(AI, 100.f, &gun);
             Unit(ENEMY, 50.f, &gun);
             Unit(ENEMY, 0.f, &gun);
         },
         true, 77, 50},
        {"a unit with nothing to shoot at leaves the fight in the first round",
         [&] {
             Unit(AI, 500.f, &flak);
             Unit(ENEMY, 70.f, &gun, nullptr, T_GUNNER);
         },
         false, T_GUNNER, 70},
        {"an enemy unit with nothing to shoot at stays, but cannot hit the ground",
         [&] {
             Unit(AI, 500.f, &flak);
             Unit(ENEMY, 70.f, &flak, nullptr, T_GUNNER);
         },
         true, T_GUNNER, 0},
        {"the enemy's unit that cannot hit the ground stays in the fight and draws the fire first",
         [&] {
             Unit(AI, 100.f, &gun);
             Unit(ENEMY, 15.f, &flak, nullptr, T_GUNNER);
             Unit(ENEMY, 5.f, &gun);
         },
         true, 77, 70},
        {"salvos of no projectiles reload but never hurt: the round limit ends it as lost",
         [&] {
             Unit(AI, 100.f, &dud);
             Unit(ENEMY, 40.f, &dud, nullptr, T_GUNNER);
         },
         false, T_GUNNER, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearUnits(ManagedPtr<Entity>());
        c.armies();
        bool win = !c.win;
        int enemyType = 77, remaining = -5;
        Executor().SimulateCombat(AI, ENEMY, win, enemyType, remaining);
        EXPECT_EQ(c.win, win);
        EXPECT_EQ(c.enemyType, enemyType);
        EXPECT_EQ(c.remaining, remaining);
        for (const ManagedPtr<Entity>& e : Player(AI).units)
            EXPECT_LT(0.f, e->m_health) << "the simulation hurts nobody";
    }
}

// The balance of health and weighted firepower (10 x damage per ms) of every
// unit within the radius, enemies counted against: equal forces do not
// outweigh, a flyer's health and its firepower against the ground count, the
// radius is strict.
TEST_F(AI_CombatEvaluationTest, CheckAreaWeighsHealthAndFirepowerWithinTheRadius) {
    WeaponProps bomb = gun;
    bomb.damage = 1000, bomb.shotMode = 2, bomb.reloadTime = 100; // 200 against the ground
    const ManagedPtr<Entity> self = Unit(AI, 100.f, &gun, nullptr, T_TANK, EML_GROUND, 1000.f, 1000.f);
    const struct {
        const char* what;
        std::function<void()> others;
        bool outweighed;
        float enemyX, enemyY;
    } cases[] = {
        {"alone", [] {}, false, 0.f, 0.f},
        {"an equal enemy", [&] { Unit(ENEMY, 100.f, &gun, nullptr, T_TANK, EML_GROUND, 1100.f, 1000.f); }, false,
         1100.f, 1000.f},
        {"a slightly stronger enemy",
         [&] { Unit(ENEMY, 101.f, &gun, nullptr, T_TANK, EML_GROUND, 1000.f, 1200.f); }, true, 1000.f, 1200.f},
        {"a much stronger enemy just at the radius",
         [&] { Unit(ENEMY, 900.f, &gun, nullptr, T_TANK, EML_GROUND, 1300.f, 1000.f); }, false, 0.f, 0.f},
        {"a frail bomber and a friend",
         [&] {
             Unit(ENEMY, 1.f, &bomb, nullptr, T_TANK, EML_AIR, 900.f, 900.f);
             Unit(AI, 50.f, nullptr, nullptr, T_TANK, EML_GROUND, 1100.f, 1100.f);
         },
         true, 900.f, 900.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearUnits(self);
        c.others();
        quarn::core::vector2d<float> enemy(-1.f, -1.f), friendly(-1.f, -1.f);
        EXPECT_EQ(c.outweighed, Executor().CheckArea(self, 300, enemy, friendly));
        EXPECT_FLOAT_EQ(c.enemyX, enemy.X);
        EXPECT_FLOAT_EQ(c.enemyY, enemy.Y);
        const float friends = float(Player(AI).units.size());
        EXPECT_FLOAT_EQ((1000.f + (friends > 1 ? 1100.f : 0.f)) / friends, friendly.X) << "the unit counts itself";
    }
    quarn::core::vector2d<float> enemy, friendly;
    EXPECT_FALSE(Executor().CheckArea(ManagedPtr<Entity>(), 300, enemy, friendly)) << "no unit";
}

// The enemy unit this one hurts most, the first of equals; an enemy it
// cannot hurt at all sends it to the nearest building; without one, the
// first unit; with nothing, nobody.
TEST_F(AI_CombatEvaluationTest, MatchUnitPicksTheMostHurtThenTheNearestBuilding) {
    const ManagedPtr<Entity> self = Unit(AI, 100.f, &gun, nullptr, T_TANK, EML_GROUND, 1000.f, 1000.f);
    EXPECT_FALSE(Executor().MatchUnit(self)) << "an enemy with nothing";

    const ManagedPtr<Entity> flyer = Unit(ENEMY, 100.f, &gun, nullptr, T_TANK, EML_AIR);
    EXPECT_EQ(flyer.get(), Executor().MatchUnit(self).get()) << "unhurt, but the only thing there is";
    const ManagedPtr<Entity> far = Place(T_FACTORY, ENEMY, 3000.f, 3000.f);
    const ManagedPtr<Entity> nearBy = Place(T_GARRISON, ENEMY, 1500.f, 1200.f);
    Place(T_HQ, ENEMY, 200.f, 200.f);
    EXPECT_EQ(nearBy.get(), Executor().MatchUnit(self).get()) << "the nearest building";

    Unit(ENEMY, 100.f, nullptr, nullptr, T_TANK, EML_GROUND, 1000.f, 1000.f, 5);
    const ManagedPtr<Entity> soft = Unit(ENEMY, 100.f, nullptr, nullptr, T_TANK, EML_GROUND, 5000.f, 5000.f, 0);
    Unit(ENEMY, 100.f, nullptr, nullptr, T_GUNNER, EML_GROUND, 1000.f, 1000.f, 0);
    EXPECT_EQ(soft.get(), Executor().MatchUnit(self).get()) << "the first of those it hurts most, however far";
    (void)far;
}

TEST_F(AI_CombatEvaluationTest, CountsAndSumsTakeCombatUnitsOnly) {
    Unit(AI, 10.f, &gun, nullptr, T_WORKER);
    Unit(AI, 20.f, &gun, nullptr, T_MEGAMITE);
    Unit(AI, 100.f, &gun);
    Unit(AI, 0.f, &gun, &flak); // dead units are summed and counted
    Unit(AI, 50.f, &flak, nullptr, T_GUNNER, EML_AIR);
    Unit(AI, 7.f, nullptr);
    Place(T_FACTORY, AI, 500.f, 500.f);
    const struct {
        int layer, weaponLayer, count;
    } cases[] = {
        {AI_Executor::ANY_LAYER, AI_Executor::ANY_LAYER, 4}, {EML_GROUND, AI_Executor::ANY_LAYER, 3},
        {EML_AIR, AI_Executor::ANY_LAYER, 1},                {AI_Executor::ANY_LAYER, EML_GROUND, 2},
        {AI_Executor::ANY_LAYER, EML_AIR, 2},                {EML_GROUND, EML_AIR, 1},
        {EML_AIR, EML_GROUND, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.count, Executor().CountCombatUnits(AI, c.layer, c.weaponLayer)) << c.layer << " " << c.weaponLayer;
    EXPECT_FLOAT_EQ(157.f, Executor().GetCombatUnitsTotalHp(AI));
    EXPECT_FLOAT_EQ(0.f, Executor().GetCombatUnitsTotalHp(ENEMY));
    EXPECT_EQ(0, Executor().CountCombatUnits(9, AI_Executor::ANY_LAYER, AI_Executor::ANY_LAYER)) << "no such player";
}

// The kill time ticked through 1 ms at a time, as the closed form must give it.
int TickedTimeToKill(int hp, int damage, int reload) {
    if (hp <= 0)
        return 1;
    int c = 0, n = 1;
    do {
        c -= 1;
        n += 1;
        if (c <= 0) {
            hp -= damage;
            c += reload;
        }
    } while (hp > 0);
    return n;
}

TEST(AI_TimeToKillTest, WeaponForTheTargetsLayerArmourAndReload) {
    WeaponProps ground, air;
    ground.targetLayer = EML_GROUND, ground.damage = 12, ground.reloadTime = 500;
    ground.armorBonus[2] = 5;
    air.targetLayer = EML_AIR, air.damage = 30, air.reloadTime = 700;
    MovementProps flying;
    flying.layer = EML_AIR;
    UnitProps attacker, target, flyer;
    attacker.weapons[0] = &air, attacker.weapons[1] = &ground;
    target.hitPoints = 100, target.armorType = 2, target.armor = 3;
    flyer = target;
    flyer.movement = &flying;
    EXPECT_EQ(TickedTimeToKill(100, 14, 500), TimeToKill(attacker, target)) << "second weapon, bonus and armour";
    EXPECT_EQ(TickedTimeToKill(100, 27, 700), TimeToKill(attacker, flyer)) << "first weapon against the air";
    target.armor = 40;
    EXPECT_EQ(TickedTimeToKill(100, 1, 500), TimeToKill(attacker, target)) << "at least 1 a shot";
    target.hitPoints = 0;
    EXPECT_EQ(1, TimeToKill(attacker, target));
    UnitProps unarmed;
    EXPECT_EQ(AI_NEVER_KILLS, TimeToKill(unarmed, flyer));
    attacker.weapons[1] = nullptr;
    EXPECT_EQ(AI_NEVER_KILLS, TimeToKill(attacker, target)) << "only an anti-air weapon against the ground";

    // The closed form against the clock, reloads of 0, 1, 2 and more, one shot or many.
    UnitProps gunner, victim;
    gunner.weapons[0] = &ground;
    ground.armorBonus[0] = 0;
    for (int reload : {-3, 0, 1, 2, 3, 66, 1000})
        for (int hp : {1, 12, 13, 24, 25, 500}) {
            ground.reloadTime = reload;
            victim.hitPoints = hp;
            EXPECT_EQ(TickedTimeToKill(hp, 12, reload), TimeToKill(gunner, victim)) << reload << " " << hp;
        }
    ground.damage = 1, ground.reloadTime = 100000;
    victim.hitPoints = 1000000;
    EXPECT_EQ(AI_NEVER_KILLS, TimeToKill(gunner, victim)) << "longer than ever";
}

} // namespace
