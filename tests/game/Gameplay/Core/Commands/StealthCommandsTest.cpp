#include "../Actions/StealthMatchFixture.h"

#include "Gameplay/Core/Sync/MatchState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using quarn::core::vector3df;

class StealthCommandsTest : public StealthMatchTest {
protected:
    // Three tanks of player 1 in a row, with the given cooldowns.
    std::vector<ManagedPtr<Entity>> Casters(const std::vector<int>& cooldowns) {
        std::vector<ManagedPtr<Entity>> casters;
        for (size_t i = 0; i < cooldowns.size(); ++i) {
            casters.push_back(Tank(1, -1000.f + 400.f * float(i), 0.f));
            int* counter = casters.back()->Cooldown(CMD_LASER_ARRAY);
            EXPECT_NE(nullptr, counter);
            if (counter)
                *counter = cooldowns[i];
        }
        host.events.clear();
        return casters;
    }
    static int CooldownOf(const ManagedPtr<Entity>& e, int command) { return *e->Cooldown(command); }
    Command& LaserArray(const std::vector<ManagedPtr<Entity>>& selection, int player = 1) {
        Command& c = Static(CMD_LASER_ARRAY, player, selection);
        const int values[] = {660, 500, 7, 264, 9000};
        for (int i = 0; i < 5; ++i)
            *c.IntValue(i) = values[i];
        return c;
    }
    Command& ToggleCloak(const std::vector<ManagedPtr<Entity>>& selection, int cooldown, int player = 1) {
        Command& c = Static(CMD_TOGGLE_CLOAK, player, selection);
        *c.IntValue(0) = 3000;
        *c.IntValue(1) = cooldown;
        return c;
    }
    Command& Cloak(const std::vector<ManagedPtr<Entity>>& selection, int duration, int player = 1) {
        Command& c = Static(CMD_CLOAK, player, selection);
        *c.IntValue(0) = duration;
        return c;
    }
    void Clear(std::vector<ManagedPtr<Entity>>& entities) {
        for (ManagedPtr<Entity>& e : entities)
            e->DestroyEntity(*game->m_entityManager);
        entities.clear();
    }
};

// The first selected entity whose cooldown has run out (0 or below) casts
// and spends it; the walk stops there and nobody else changes.
TEST_F(StealthCommandsTest, LaserArrayCastsThroughTheFirstReadyEntityOnly) {
    const struct {
        const char* what;
        std::vector<int> cooldowns;
        int caster; // -1 none
    } cases[] = {
        {"the first cooling down, the second casts", {500, 0, 0}, 1},
        {"all ready: the first", {0, 0, 0}, 0},
        {"below 0 is ready", {-66, 5, 0}, 0},
        {"all cooling down: nobody", {1, 1, 1}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ManagedPtr<Entity>> casters = Casters(c.cooldowns);
        Run(LaserArray(casters));
        for (int i = 0; i < int(casters.size()); ++i) {
            SCOPED_TRACE(i);
            const ActionLaserArray* laser = Behaviour<ActionLaserArray>(casters[i], ACTION_LASER_ARRAY);
            EXPECT_EQ(i == c.caster, laser != nullptr);
            EXPECT_EQ(i == c.caster ? 9000 : c.cooldowns[i], CooldownOf(casters[i], CMD_LASER_ARRAY));
            if (!laser)
                continue;
            EXPECT_EQ(660, laser->GetTimeLeft());
            const Projectile* beam = laser->GetProjectile();
            ASSERT_NE(nullptr, beam);
            EXPECT_EQ(500, beam->m_state.radius);
            EXPECT_EQ(7, beam->m_state.areaDamage);
            EXPECT_EQ(264, beam->m_state.timer);
        }
        EXPECT_TRUE(host.events.empty()) << "no acknowledgement";
        Clear(casters);
        Tick();
    }
}

// ToggleCloak: the first ready entity gets a cloak started with parameter
// 0 and spends parameter 1; its next ToggleCloak switches that cloak. While
// its cooldown runs, the next ready entity of the selection takes the command.
TEST_F(StealthCommandsTest, ToggleCloakStartsThenSwitchesTheFirstReadyEntitysCloak) {
    std::vector<ManagedPtr<Entity>> casters = Casters({0, 0});
    Run(ToggleCloak(casters, 0));
    ActionToggleStealth* first = Behaviour<ActionToggleStealth>(casters[0], ACTION_TOGGLE_STEALTH);
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(first->IsActive());
    EXPECT_EQ(3000, first->GetCapacity());
    EXPECT_EQ(3000, first->GetEnergy());
    EXPECT_EQ(nullptr, Behaviour<ActionToggleStealth>(casters[1], ACTION_TOGGLE_STEALTH));
    Run(ToggleCloak(casters, 4000));
    EXPECT_FALSE(first->IsActive());
    EXPECT_EQ(std::vector<std::string>{"ack stealth_activate"}, host.events);
    EXPECT_EQ(4000, CooldownOf(casters[0], CMD_TOGGLE_CLOAK));
    int cloaks = 0;
    for (const Action* a : casters[0]->m_behaviors)
        cloaks += a->GetType() == ACTION_TOGGLE_STEALTH ? 1 : 0;
    EXPECT_EQ(1, cloaks);
    // Cooling down: the second entity takes it, with a cloak of its own.
    Run(ToggleCloak(casters, 4000));
    EXPECT_FALSE(first->IsActive());
    ASSERT_NE(nullptr, Behaviour<ActionToggleStealth>(casters[1], ACTION_TOGGLE_STEALTH));
    EXPECT_TRUE(Behaviour<ActionToggleStealth>(casters[1], ACTION_TOGGLE_STEALTH)->IsActive());
    // Both cooling down: nothing switches.
    Run(ToggleCloak(casters, 4000));
    EXPECT_FALSE(first->IsActive());
}

// Cloak reaches every selected entity whatever its cooldown, and a running
// cloak starts over at full time in the behaviour it already has.
TEST_F(StealthCommandsTest, CloakCoversEverySelectedEntityAndRestartsARunningCloak) {
    std::vector<ManagedPtr<Entity>> casters = Casters({0, 5000, 99999});
    Run(Cloak(casters, 1000));
    for (const ManagedPtr<Entity>& e : casters) {
        const ActionStealth* cloak = Behaviour<ActionStealth>(e, ACTION_STEALTH);
        ASSERT_NE(nullptr, cloak);
        EXPECT_EQ(1000, cloak->GetTimeLeft());
        EXPECT_EQ(1, e->m_stealthed);
    }
    EXPECT_EQ(5000, CooldownOf(casters[1], CMD_CLOAK)) << "no cooldown is spent";
    Tick(3);
    casters[0]->m_stealthValue = 1;
    Tick();
    ASSERT_EQ(0, casters[0]->m_stealthed);
    const ActionStealth* before = Behaviour<ActionStealth>(casters[0], ACTION_STEALTH);
    Run(Cloak({casters[0]}, 2000));
    const ActionStealth* after = Behaviour<ActionStealth>(casters[0], ACTION_STEALTH);
    EXPECT_EQ(before, after);
    EXPECT_EQ(2000, after->GetTimeLeft());
    EXPECT_EQ(2000, after->GetDuration());
    EXPECT_EQ(1, casters[0]->m_stealthed);
    int cloaks = 0;
    for (const Action* a : casters[0]->m_behaviors)
        cloaks += a->GetType() == ACTION_STEALTH ? 1 : 0;
    EXPECT_EQ(1, cloaks);
}

// From the local player's input to what the enemy sees: Cloak and
// LaserArray go through the commander's queue into the match tick; the
// cloaked tank drops out of the enemy's attack order and target search,
// and the laser's pulses hurt the enemy beside it.
TEST_F(StealthCommandsTest, AbilitiesGivenThroughTheCommanderReachTheMatch) {
    const ManagedPtr<Entity> cloaked = Tank(1, 0.f, 0.f);
    const ManagedPtr<Entity> caster = Tank(1, 0.f, 600.f);
    const ManagedPtr<Entity> enemy = Tank(2, 300.f, 600.f);
    const ManagedPtr<Entity> watcher = Tank(2, 0.f, -300.f);
    // The abilities' strengths are their templates'; the player's order
    // names the ability and its casters.
    const auto give = [&](int kind, const std::vector<ManagedPtr<Entity>>& selection, std::vector<int> values) {
        SetTemplateInts(kind, values);
        Command* order = commander->New(kind, Command::FLAG_LOCAL_INPUT);
        ASSERT_NE(nullptr, order);
        order->SetPlayerId(1);
        for (const ManagedPtr<Entity>& e : selection)
            order->Entities().AddEntity(e);
        commander->Input(*order, true);
        delete order;
    };
    give(CMD_CLOAK, {cloaked}, {5000});
    give(CMD_LASER_ARRAY, {caster}, {2000, 500, 10, 264, 9000});
    EXPECT_FALSE(Behaviour<ActionStealth>(cloaked, ACTION_STEALTH)) << "queued, not run at once";
    Tick();
    ASSERT_TRUE(Behaviour<ActionStealth>(cloaked, ACTION_STEALTH));
    ASSERT_TRUE(Behaviour<ActionLaserArray>(caster, ACTION_LASER_ARRAY));
    EXPECT_EQ(1, cloaked->m_stealthed);
    EXPECT_EQ(9000, CooldownOf(caster, CMD_LASER_ARRAY));

    // The enemy beside the cloaked tank, armed for the search, finds it
    // only once it shows.
    WeaponProps gun;
    gun.range = 3;
    UnitProps* tank = game->GetDatabase()->FindTemplate(T_TANK);
    tank->weapons[0] = &gun;
    const auto found = [&]() {
        ManagedPtr<Entity> inRange, inSearch;
        watcher->FindEnemyTargetUnit(*game, inRange, inSearch);
        return inSearch ? inSearch.get() : inRange.get();
    };
    EXPECT_NE(cloaked.get(), found());
    cloaked->m_stealthed = 0;
    EXPECT_EQ(cloaked.get(), found());
    cloaked->m_stealthed = 1;
    tank->weapons[0] = nullptr;
    const float health = enemy->m_health;
    Tick(8);
    EXPECT_LT(enemy->m_health, health);
}

// The sounds and the sight of the local player never reach the simulation:
// one match played from either seat (the local player being player 1, then
// player 2) gives the same peer hash after every tick, while each seat hears
// the lasers and cloaks it sees.
TEST_F(StealthCommandsTest, EitherSeatGivesTheSamePeerHashWhateverItHears) {
    struct SRun {
        std::vector<uint64_t> peer;
        std::vector<uint64_t> whole;
        std::vector<std::string> heard;
    };
    const auto play = [&](int seat) {
        SRun run;
        if (seat == 2) {
            // Player 1 keeps the vision slot it was given when it joined.
            Player(1).serial = 1;
            game->SetMainPlayerId(2, false);
        }
        const ManagedPtr<Entity> a = Tank(1, -2400.f, -2400.f);
        const ManagedPtr<Entity> b = Tank(2, 2400.f, 2400.f);
        const ManagedPtr<Entity> c = Tank(2, 2400.f, 2000.f);
        const ManagedPtr<Entity> d = Tank(1, -2400.f, -2000.f);
        const ManagedPtr<Entity> enemyOfB = Tank(1, 2400.f, 2700.f);
        Command& laserA = LaserArray({a}, 1);
        Run(laserA);
        Command& laserB = LaserArray({b}, 2);
        Run(laserB);
        Run(ToggleCloak({c}, 0, 2));
        Run(Cloak({d}, 1500, 1));
        for (int t = 0; t < 60; ++t) {
            if (t == 20)
                Run(ToggleCloak({c}, 0, 2));
            Tick();
            run.peer.push_back(HashMatch(*game, IStateSink::VIEW_PEER));
            run.whole.push_back(HashMatch(*game));
        }
        run.heard = sounds.log;
        for (const std::string& e : host.events)
            run.heard.push_back(e);
        return run;
    };
    const SRun first = play(1);
    TearDown();
    SetUp();
    const SRun second = play(2);
    ASSERT_EQ(first.peer.size(), second.peer.size());
    for (size_t t = 0; t < first.peer.size(); ++t)
        ASSERT_EQ(first.peer[t], second.peer[t]) << "tick " << t + 1;
    EXPECT_NE(first.whole, second.whole) << "the seats' own views differ";
    EXPECT_NE(first.heard, second.heard) << "each seat hears what it sees";
}

} // namespace
