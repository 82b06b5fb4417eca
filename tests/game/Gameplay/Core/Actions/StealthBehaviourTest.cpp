#include "StealthMatchFixture.h"

#include "Gameplay/Core/Sync/MatchState.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using quarn::core::vector3df;

class StealthBehaviourTest : public StealthMatchTest {};

// A timed cloak: concealed from Start until its time is spent (then the flag
// goes and the behaviour with it), kept full near a power building of any
// owner closer than 400 units, and a reveal ends the concealment for good
// while the time runs on.
TEST_F(StealthBehaviourTest, TimedCloakRunsOutRechargesNearPowerAndEndsOnAReveal) {
    const struct {
        const char* what;
        int duration;
        // A power building of player 2 at this distance, 0 none.
        float powerAt;
        int reveal;
        int ticks;
        bool stealthed;
        int timeLeft; // -1: the behaviour is gone
    } cases[] = {
        {"spent after its 10 ticks, gone on the 11th", 660, 0.f, 0, 10, true, 0},
        {"gone", 660, 0.f, 0, 11, false, -1},
        {"a power building 399 away keeps it full", 660, 399.f, 0, 30, true, 660},
        {"one 400 away does not", 660, 400.f, 0, 10, true, 0},
        {"a reveal clears the flag, the time runs on", 660, 0.f, 100, 3, false, 462},
        {"and the flag stays clear after the reveal", 660, 0.f, 100, 9, false, 66},
        {"a cloak of no time ends on its first tick", 0, 0.f, 0, 1, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ManagedPtr<Entity> unit = Tank(1, 0.f, 0.f);
        ManagedPtr<Entity> power;
        if (c.powerAt > 0.f)
            power = BuildingAt(T_FACTORY, 2, c.powerAt, 0.f);
        ActionStealth* cloak = new ActionStealth;
        unit->PushBehavior(cloak);
        cloak->Start(c.duration);
        EXPECT_EQ(1, unit->m_stealthed);
        unit->m_stealthValue = c.reveal;
        Tick(c.ticks);
        EXPECT_EQ(c.stealthed, unit->m_stealthed != 0);
        ActionStealth* still = Behaviour<ActionStealth>(unit, ACTION_STEALTH);
        EXPECT_EQ(c.timeLeft, still ? still->GetTimeLeft() : -1);
        EXPECT_TRUE(std::isfinite(unit->m_stealthProgress));
        unit->DestroyEntity(*game->m_entityManager);
        if (power)
            power->DestroyEntity(*game->m_entityManager);
        Tick();
    }
}

// The toggled cloak's reserve: 66 ms a tick while on, refilled four times
// as fast within 600 units of a power building, and the sound of each
// switch in its pairing.
TEST_F(StealthBehaviourTest, ToggledCloakDrainsSwitchesItselfOffBelowZeroAndStaysOnAtZero) {
    const struct {
        const char* what;
        int capacity;
        int ticks;
        bool active, stealthed;
        int energy;
        int activateSounds;
    } cases[] = {
        {"concealed while energy is left", 200, 3, true, true, 2, 0},
        {"below 0 it switches off with the activate sound", 200, 4, false, true, -64, 1},
        {"and then conceals nothing", 200, 6, false, false, -64, 1},
        {"exactly 0 stays on", 198, 3, true, true, 0, 0},
        {"but conceals nothing", 198, 5, true, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.events.clear();
        const ManagedPtr<Entity> unit = Tank(1, 0.f, 0.f);
        ActionToggleStealth* cloak = new ActionToggleStealth;
        unit->PushBehavior(cloak);
        cloak->Start(c.capacity);
        Tick(c.ticks);
        EXPECT_EQ(c.active, cloak->IsActive());
        EXPECT_EQ(c.stealthed, unit->m_stealthed != 0);
        EXPECT_EQ(c.energy, cloak->GetEnergy());
        EXPECT_EQ(c.activateSounds, (int)std::count(host.events.begin(), host.events.end(), "ack stealth_activate"));
        EXPECT_EQ(0, (int)std::count(host.events.begin(), host.events.end(), "ack stealth_expire"));
        unit->DestroyEntity(*game->m_entityManager);
    }

    // Empty at 0, a power building of the enemy's within 600 refills it:
    // +264 capped at the capacity, then the tick's drain.
    const ManagedPtr<Entity> unit = Tank(1, 0.f, 0.f);
    ActionToggleStealth* cloak = new ActionToggleStealth;
    unit->PushBehavior(cloak);
    cloak->Start(198);
    Tick(4);
    ASSERT_EQ(0, cloak->GetEnergy());
    BuildingAt(T_GATHERING, 2, 0.f, 599.f);
    Tick();
    EXPECT_EQ(132, cloak->GetEnergy());
    Tick();
    EXPECT_EQ(1, unit->m_stealthed);
    // Switched on from off, the sound is the other one.
    host.events.clear();
    F::Active(*cloak) = false;
    cloak->Toggle();
    EXPECT_TRUE(cloak->IsActive());
    EXPECT_EQ(std::vector<std::string>{"ack stealth_expire"}, host.events);
}

// An enemy "Aegis" closer than 1300 units cancels the concealment tick by
// tick while the cloak is on; the energy drains on. A friendly one, one at
// 1300 and any other unit type do nothing.
TEST_F(StealthBehaviourTest, EnemyAegisNearbyCancelsConcealmentWhileOn) {
    const struct {
        const char* what;
        int owner;
        int type;
        float distance;
        bool stealthed;
    } cases[] = {
        {"enemy Aegis at 1299", 2, T_PACKBOT, 1299.f, false},
        {"enemy Aegis at 1300", 2, T_PACKBOT, 1300.f, true},
        {"friendly Aegis", 1, T_PACKBOT, 200.f, true},
        {"enemy tank", 2, T_TANK, 200.f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ManagedPtr<Entity> unit = Tank(1, 0.f, 0.f);
        const ManagedPtr<Entity> other = UnitAt(c.type, c.owner, 0.f, c.distance);
        ASSERT_TRUE(other);
        ActionToggleStealth* cloak = new ActionToggleStealth;
        unit->PushBehavior(cloak);
        cloak->Start(5000);
        Tick(2);
        EXPECT_EQ(c.stealthed, unit->m_stealthed != 0);
        EXPECT_EQ(5000 - 2 * TICK, cloak->GetEnergy());
        if (!c.stealthed) {
            // Switched off, nothing is concealed, nothing drains.
            cloak->Toggle();
            Tick();
            EXPECT_EQ(0, unit->m_stealthed);
            EXPECT_EQ(5000 - 2 * TICK, cloak->GetEnergy());
        }
        unit->DestroyEntity(*game->m_entityManager);
        other->DestroyEntity(*game->m_entityManager);
    }
}

// A detector of the template's specials (radius value 2 + 3, period value 1,
// reveal time value 0) scans on its second tick and then each time its
// timer, reset to the period, has fallen below 0; it reveals enemy units
// (x and y distance below its radius) and a unit of natural stealth loses
// its stealth for the reveal time, then regains it.
TEST_F(StealthBehaviourTest, DetectorRevealsEnemiesInItsRadiusAndNaturalStealthComesBack) {
    UnitProps* tank = game->GetDatabase()->FindTemplate(T_TANK);
    UnitProps* packbot = game->GetDatabase()->FindTemplate(T_PACKBOT);
    SpecialsProps detector;
    detector.values[0] = 200; // reveal ms
    detector.values[1] = 198; // period ms
    detector.values[2] = 500; // radius 503
    SpecialsProps natural;
    packbot->specials[0] = &natural;
    packbot->specialIndex[0] = 2;
    const ManagedPtr<Entity> seer = UnitAt(T_TANK, 1, 0.f, 0.f);
    tank->specials[0] = &detector;
    tank->specialIndex[0] = 3;
    const ManagedPtr<Entity> scanner = UnitAt(T_TANK, 1, 0.f, 0.f);
    tank->specials[0] = nullptr;
    tank->specialIndex[0] = 0;
    ActionStealthDetector* scan = Behaviour<ActionStealthDetector>(scanner, ACTION_STEALTH_DETECTOR);
    ASSERT_NE(nullptr, scan);
    EXPECT_EQ(503, scan->GetRadius());
    EXPECT_EQ(0, scan->GetTimer());
    EXPECT_EQ(198, scan->GetPeriod());
    EXPECT_EQ(200, scan->GetRevealTime());
    EXPECT_EQ(nullptr, Behaviour<ActionStealthDetector>(seer, ACTION_STEALTH_DETECTOR));

    const struct {
        const char* what;
        int owner;
        vector3df at;
        bool revealed;
    } cases[] = {
        {"enemy at 502", 2, vector3df(502.f, 0.f, 0.f), true},
        {"enemy at 503", 2, vector3df(0.f, -503.f, 0.f), false},
        {"enemy 500 away in x and y", 2, vector3df(300.f, 400.f, 0.f), true},
        {"own unit", 1, vector3df(100.f, 0.f, 0.f), false},
    };
    std::vector<ManagedPtr<Entity>> probes;
    for (const auto& c : cases) {
        probes.push_back(UnitAt(T_PACKBOT, c.owner, c.at.X, c.at.Y));
        ASSERT_TRUE(probes.back());
        ASSERT_TRUE(Behaviour<ActionNaturalStealth>(probes.back(), ACTION_NATURAL_STEALTH));
    }
    packbot->specials[0] = nullptr;
    packbot->specialIndex[0] = 0;

    // Ticks 1 and 2: the timer falls below 0, then the scan.
    Tick();
    EXPECT_EQ(-TICK, scan->GetTimer());
    for (const ManagedPtr<Entity>& p : probes)
        EXPECT_EQ(1, p->m_stealthed);
    Tick();
    EXPECT_EQ(198, scan->GetTimer());
    // The probes run after the detector in its tick: their natural stealth
    // has taken off that tick's 66 ms already.
    for (size_t i = 0; i < probes.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(cases[i].revealed ? 200 - TICK : 0, probes[i]->m_stealthValue);
        EXPECT_EQ(cases[i].revealed ? 0 : 1, probes[i]->m_stealthed);
    }
    // The reveal runs out over 200 ms: hidden again on the fourth tick after.
    std::vector<int> stealthed;
    for (int t = 0; t < 4; ++t) {
        Tick();
        stealthed.push_back(probes[0]->m_stealthed);
    }
    EXPECT_EQ((std::vector<int>{0, 0, 0, 1}), stealthed);
    EXPECT_EQ(1, probes[1]->m_stealthed);
    // The next scan: four ticks to fall below 0 after 198, the fifth scans.
    EXPECT_EQ(-66, scan->GetTimer());
    Tick();
    EXPECT_EQ(198, scan->GetTimer());
    EXPECT_EQ(200 - TICK, probes[0]->m_stealthValue);
}

// A detecting turret waits for its construction and, unless its race is 3,
// for its owner's detection research.
TEST_F(StealthBehaviourTest, TurretDetectsOnlyWhenBuiltAndResearched) {
    const struct {
        const char* what;
        int constructionLeft;
        int race;
        bool researched;
        bool scans;
    } cases[] = {
        {"built and researched", 0, 1, true, true},
        {"not researched", 0, 1, false, false},
        {"race 3 needs no research", 0, 3, false, true},
        {"under construction", 5000, 3, true, false},
    };
    UnitProps* factory = game->GetDatabase()->FindTemplate(T_FACTORY);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ManagedPtr<Entity> turret = Place(T_FACTORY, 1, 0.f, 0.f);
        turret->m_kinds |= 1u << EEK_TURRET;
        turret->m_constructionLeft = c.constructionLeft;
        const int race = factory->race;
        factory->race = c.race;
        Player(1).upgradeFlags[0] = c.researched ? 1 : 0;
        ActionStealthDetector* scan = new ActionStealthDetector(1000, -1, 500, 300);
        turret->PushBehavior(scan);
        const ManagedPtr<Entity> enemy = UnitAt(T_TANK, 2, 400.f, 0.f);
        scan->Run(TICK);
        EXPECT_EQ(c.scans ? 300 : 0, enemy->m_stealthValue);
        factory->race = race;
        turret->DestroyEntity(*game->m_entityManager);
        enemy->DestroyEntity(*game->m_entityManager);
    }
}

// The laser holds a fixed laser of the pool on its owner for its time: it
// pulses into the enemies within its radius, plays "onfire", and at its end
// the projectile stops and returns, the owner idles and the behaviour goes.
TEST_F(StealthBehaviourTest, LaserArrayPulsesForItsTimeThenStopsItsProjectile) {
    const ManagedPtr<Entity> caster = Tank(1, 0.f, 0.f);
    const ManagedPtr<Entity> near = Tank(2, 300.f, 0.f);
    const ManagedPtr<Entity> far = Tank(2, 900.f, 0.f);
    const int freeBefore = FreeProjectiles();
    ActionLaserArray* laser = new ActionLaserArray(660);
    caster->PushBehavior(laser);
    laser->Start(500, 7, 264);
    Projectile* beam = laser->GetProjectile();
    ASSERT_NE(nullptr, beam);
    EXPECT_EQ(PROJECTILE_FIXED_LASER, beam->m_state.kind);
    EXPECT_EQ(caster.get(), beam->m_shooter.get());
    EXPECT_EQ(500, beam->m_state.radius);
    EXPECT_EQ(7, beam->m_state.areaDamage);
    EXPECT_EQ(264, beam->m_state.timer);
    EXPECT_EQ(freeBefore - 1, FreeProjectiles());
    const float nearHealth = near->m_health, farHealth = far->m_health;
    Tick(10);
    EXPECT_EQ(ANIM_ONFIRE, caster->m_anim);
    EXPECT_EQ(0, laser->GetTimeLeft());
    // The countdown of 264 ms falls below 1 in the 4th and 8th tick.
    EXPECT_FLOAT_EQ(nearHealth - 2 * 7, near->m_health);
    EXPECT_FLOAT_EQ(farHealth, far->m_health);
    Tick();
    EXPECT_EQ(nullptr, Behaviour<ActionLaserArray>(caster, ACTION_LASER_ARRAY));
    EXPECT_EQ(ANIM_IDLE, caster->m_anim);
    Tick();
    EXPECT_EQ(freeBefore, FreeProjectiles());
    const float after = near->m_health;
    Tick(10);
    EXPECT_FLOAT_EQ(after, near->m_health);
}

// With the pool exhausted the laser still plays "onfire" and its sound for
// its whole time, dealing no damage; a laser of no time ends on its first
// tick.
TEST_F(StealthBehaviourTest, LaserArrayWithoutAProjectilePlaysOutHarmlessly) {
    const ManagedPtr<Entity> caster = Tank(1, 0.f, 0.f);
    const ManagedPtr<Entity> near = Tank(2, 300.f, 0.f);
    while (game->AllocFreeProjectile(-1)) {
    }
    ActionLaserArray* laser = new ActionLaserArray(330);
    caster->PushBehavior(laser);
    EXPECT_EQ(0, laser->Start(500, 50, 66));
    EXPECT_EQ(ActionLaserArray::NO_PROJECTILE, laser->GetProjectileId());
    EXPECT_EQ(nullptr, laser->GetProjectile());
    const float health = near->m_health;
    Tick(5);
    EXPECT_EQ(ANIM_ONFIRE, caster->m_anim);
    EXPECT_TRUE(Behaviour<ActionLaserArray>(caster, ACTION_LASER_ARRAY));
    EXPECT_EQ(1, sounds.Plays("sfx_eschaton_laserarray"));
    Tick();
    EXPECT_FALSE(Behaviour<ActionLaserArray>(caster, ACTION_LASER_ARRAY));
    EXPECT_EQ(1, sounds.Plays("sfx_eschaton_laserarray_end"));
    EXPECT_FLOAT_EQ(health, near->m_health);

    sounds.log.clear();
    ActionLaserArray* none = new ActionLaserArray(0);
    caster->PushBehavior(none);
    none->Start(500, 50, 66);
    Tick();
    EXPECT_FALSE(Behaviour<ActionLaserArray>(caster, ACTION_LASER_ARRAY));
    EXPECT_EQ(ANIM_IDLE, caster->m_anim);
}

// The laser's sound is the local player's view: it starts only while the
// owner is visible, falls silent on the first tick the owner is out of
// sight, starts again on the first tick it is seen, and follows the owner.
TEST_F(StealthBehaviourTest, LaserSoundFollowsTheLocalPlayersSightOfTheOwner) {
    // An enemy's caster far from anything of the local player's: seen only
    // with the debug fog off.
    host.debugFog = false;
    const ManagedPtr<Entity> caster = Tank(2, 2000.f, 2000.f);
    Tick();
    ASSERT_EQ(1, caster->m_visible);
    ActionLaserArray* laser = new ActionLaserArray(5000);
    caster->PushBehavior(laser);
    laser->Start(100, 1, 1000);
    ASSERT_EQ((std::vector<std::string>{"play sfx_eschaton_laserarray #1"}), sounds.log);
    Tick();
    EXPECT_EQ(1, laser->GetSound());
    EXPECT_FALSE(sounds.moves.empty());
    host.debugFog = true;
    Tick();
    ASSERT_EQ(0, caster->m_visible);
    EXPECT_EQ(1, laser->GetSound()) << "the tick read the sight of the tick before";
    Tick();
    EXPECT_EQ(0, laser->GetSound());
    EXPECT_EQ("stop #1", sounds.log.back());
    Tick(3);
    EXPECT_EQ(2u, sounds.log.size());
    host.debugFog = false;
    Tick(2);
    EXPECT_EQ("play sfx_eschaton_laserarray #2", sounds.log.back());
    EXPECT_EQ(2, laser->GetSound());
    // Removed without its end, the laser still stops its sound.
    caster->ResetBehaviors();
    EXPECT_EQ("stop #2", sounds.log.back());
}

// Each behaviour's own fields follow the frame field by field in the
// order of the save layout, come back from it, reach the state hash; a
// frame cut short reads as none. The laser's sound is not part of either.
TEST_F(StealthBehaviourTest, SavedLayoutsRoundTripAndReachTheHash) {
    const ManagedPtr<Entity> unit = Tank(1, 1000.f, 1000.f);
    ActionStealth* cloak = new ActionStealth;
    ActionToggleStealth* toggle = new ActionToggleStealth;
    ActionNaturalStealth* natural = new ActionNaturalStealth;
    ActionStealthDetector* detector = new ActionStealthDetector(503, -20, 198, 330);
    ActionLaserArray* laser = new ActionLaserArray(1234);
    for (Action* a : std::vector<Action*>{cloak, toggle, natural, detector, laser})
        unit->PushBehavior(a);
    cloak->Start(4000);
    F::TimeLeft(*cloak) = 2500;
    toggle->Start(9000);
    F::Energy(*toggle) = -12;
    laser->Start(300, 5, 500);
    ASSERT_NE(ActionLaserArray::NO_PROJECTILE, laser->GetProjectileId());

    // The words after the frame, from its end.
    const struct {
        Action* action;
        std::vector<uint8_t> tail;
    } cases[] = {
        {cloak, {0xC4, 0x09, 0, 0, 0xA0, 0x0F, 0, 0}},
        {toggle, {1, 0, 0, 0, 0xF4, 0xFF, 0xFF, 0xFF, 0x28, 0x23, 0, 0}},
        {natural, {}},
        {detector, {0xF7, 0x01, 0, 0, 0xEC, 0xFF, 0xFF, 0xFF, 0xC6, 0, 0, 0, 0x4A, 0x01, 0, 0}},
        {laser,
         {0xD2, 0x04, 0, 0, uint8_t(laser->GetProjectileId()), uint8_t(laser->GetProjectileId() >> 8), 0, 0}},
    };
    // The frame of an action without a target or nested action: type, owner,
    // target, point, no nested action.
    const size_t frame = 4 + 4 + 4 + 8 + 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action->GetType());
        const Bytes once = Saved([&](RTSStream& out) { out << static_cast<const Action*>(c.action); });
        ASSERT_EQ(frame + c.tail.size(), once.size());
        EXPECT_EQ(c.tail, Bytes(once.begin() + long(frame), once.end()));
        Action* back = nullptr;
        ASSERT_TRUE(ReadBack(once, [&](RTSStream& in) { in >> back; }));
        ASSERT_TRUE(back);
        back->PostLoadResolvePointers(*game->m_entityManager);
        EXPECT_EQ(once, Saved([&](RTSStream& out) { out << static_cast<const Action*>(back); }));
        delete back;
        if (c.tail.empty())
            continue;
        Bytes cut(once.begin(), once.end() - 2);
        Action* partial = nullptr;
        EXPECT_FALSE(ReadBack(cut, [&](RTSStream& in) { in >> partial; }));
        EXPECT_EQ(nullptr, partial);
    }
    // A switch byte other than 0 and 1, or a projectile id below -1, is refused.
    for (const auto& bad : {std::make_pair(static_cast<Action*>(toggle), size_t(frame)),
                            std::make_pair(static_cast<Action*>(laser), size_t(frame + 7))}) {
        Bytes corrupt = Saved([&](RTSStream& out) { out << static_cast<const Action*>(bad.first); });
        corrupt[bad.second] = 0xFE;
        Action* read = nullptr;
        EXPECT_FALSE(ReadBack(corrupt, [&](RTSStream& in) { in >> read; }));
        EXPECT_EQ(nullptr, read);
    }

    const uint64_t hash = HashMatch(*game);
    const struct {
        const char* name;
        std::function<void(int)> change;
    } fields[] = {
        {"cloak timeLeft", [&](int d) { F::TimeLeft(*cloak) += d; }},
        {"cloak duration", [&](int d) { F::Duration(*cloak) += d; }},
        {"toggle active", [&](int d) { F::Active(*toggle) = d > 0 ? false : true; }},
        {"toggle energy", [&](int d) { F::Energy(*toggle) += d; }},
        {"toggle capacity", [&](int d) { F::Capacity(*toggle) += d; }},
        {"detector radius", [&](int d) { F::Radius(*detector) += d; }},
        {"detector timer", [&](int d) { F::Timer(*detector) += d; }},
        {"detector period", [&](int d) { F::Period(*detector) += d; }},
        {"detector revealTime", [&](int d) { F::RevealTime(*detector) += d; }},
        {"laser timeLeft", [&](int d) { F::LaserTimeLeft(*laser) += d; }},
        {"laser projectile", [&](int d) { F::LaserProjectile(*laser) += d; }},
    };
    for (const auto& f : fields) {
        f.change(1);
        EXPECT_NE(hash, HashMatch(*game)) << f.name;
        f.change(-1);
        EXPECT_EQ(hash, HashMatch(*game)) << f.name;
    }
    F::LaserSound(*laser) += 5;
    EXPECT_EQ(hash, HashMatch(*game)) << "the sound handle is the device's own";
    F::LaserSound(*laser) -= 5;
    unit->ResetBehaviors();
}

} // namespace
