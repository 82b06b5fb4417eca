/*
 * Drives a match tick by tick and checks what each tick did, through the match's own fields and
 * through the event log that the recording host and its doubles fill. Single-player tests go
 * through Game::Update, usually by way of Tick, which moves the clock before it calls the update.
 * The fence tests swap in a larger map, and the multiplayer tests go through
 * Game::UpdateMultiplayer with a scripted lockstep manager that decides whether a tick may run.
 * Since many checks compare whole event lists or counts, what the log holds at the start of a
 * measured step matters as much as the step itself.
 */
#include "support/sim/MatchFixture.h"
#include "support/sim/RecordingAIExecutor.h"
#include "support/sim/RecordingMatchHost.h"
#include "Gameplay/Core/Sync/MatchState.h"
#include "../Terrain/AsciiGrid.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IGameStateStack.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A match with the local player 0 and an enemy 1 on an open 8 x 8 terrain
// (tiles 200 units, centred on the origin, flat at height 0).
class GameTickTest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        game->SetMainPlayerId(0, false);
        game->AddPlayer(0, 0, 0);
        game->AddPlayer(1, 0, 1);
        terraintest::AsciiGrid grid(std::vector<std::string>(8, std::string(8, '.')));
        ASSERT_EQ(0, game->InitTerrain(8, 8, grid.flags.data(), grid.heights.data(), grid.bounds));
        // Setup may log events of its own. Tests compare the complete log with an exact list, or
        // expect it to be empty, so it has to start out empty here.
        host.Log().Clear();
    }

    // Puts one entity of the plain unit kind on the map at height 0. The returned handle follows
    // the entity's life: it turns false once the entity has died, as the fence test for a dying
    // unit relies on.
    ManagedPtr<Entity> Unit(int owner, float x, float y, int layer = EML_GROUND, int halfSize = 40) {
        SEntitySpawn spawn;
        spawn.kinds = 1u << EEK_UNIT;
        spawn.ownerId = owner;
        spawn.position = quarn::core::vector3df(x, y, 0.f);
        spawn.layer = layer;
        spawn.halfSize = halfSize;
        return game->m_entityManager->CreateEntity(0, spawn);
    }

    // Runs n ticks of dt ms the way the level does: time first, then the tick.
    void Tick(quarn::u32 dt, int n = 1) {
        for (int i = 0; i < n; ++i) {
            // Update reads m_time but does not advance it, so the clock has to move first.
            // Otherwise everything that depends on the time of the match would lag one tick
            // behind.
            game->m_time += (int)dt;
            game->m_lastTickLength = (int)dt;
            game->Update(dt);
        }
    }

    std::vector<std::string> Events() { return host.Log().Events(); }
};

// Two ways in which a tick does less than usual. With the host's gameUpdate switch off, Update
// leaves the match as it was; with a length of 0 ms it still updates the players but stops before
// the pulse, the snapshot and the logged phases.
TEST_F(GameTickTest, SwitchedOffChangesNothingAndDtZeroOnlyUpdatesPlayers) {
    ManagedPtr<Entity> unit = Unit(0, 50.f, 50.f);
    GamePlayer* player = game->GetPlayerById(0, false);

    host.gameUpdate = false;
    // The 3 is a marker. A player update sets pathPlans back to 0, so a value still at 3 shows
    // that the players were skipped, and the 0 further down shows that they were reached.
    player->pathPlans = 3;
    // Taken after the test's last own change to the match, so that a difference afterwards could
    // only come from Update.
    const uint64_t before = HashMatch(*game);
    game->Update(66);
    EXPECT_EQ(before, HashMatch(*game));
    EXPECT_EQ(3, player->pathPlans);
    EXPECT_TRUE(Events().empty());

    host.gameUpdate = true;
    const int mineralTimer = player->mineralTimer;
    game->Update(0);
    EXPECT_EQ(0, player->pathPlans) << "players are updated";
    // No time has passed, so the income timer must stand still although the player was updated.
    EXPECT_EQ(mineralTimer, player->mineralTimer);
    EXPECT_EQ(0, game->m_pulseValue);
    EXPECT_EQ(0, game->m_unitSnapshotCount) << "no snapshot";
    EXPECT_TRUE(Events().empty()) << "no commander, level or computer player";
}

// Fixes the order of the phases within one tick: the commander, the selection and projectile
// objects, the frozen objects, then the computer players by ascending slot. Slot 5 runs although
// only players 0 and 1 were added, so an executor in a slot is enough to get it updated.
TEST_F(GameTickTest, PhasesRunInOrder) {
    game->m_aiExecutors[1] = new RecordingAIExecutor(host.Log(), 1);
    game->m_aiExecutors[5] = new RecordingAIExecutor(host.Log(), 5);
    Tick(66);
    const std::vector<std::string> expected = {"commander update", "begin selection objects", "projectile objects",
                                               "end selection objects", "frozen objects", "ai update 1",
                                               "ai update 5"};
    EXPECT_EQ(expected, Events());
}

// The commander moves a unit and reveals a tile; the snapshot, occupancy
// and ground height follow the move in the same tick, and the computer
// player (last) sees the fog as this tick's fade left it.
TEST_F(GameTickTest, EntityPassFollowsTheCommanderAndComputerPlayersFollowTheFog) {
    // This is the centre of the corner tile: the map runs from -800 to 800, and the first tile
    // from -800 to -600. The target tile (5, 5) runs from 200 to 400, so its centre is at 300 on
    // both axes.
    ManagedPtr<Entity> unit = Unit(0, -700.f, -700.f);
    Terrain& terrain = *game->m_terrain;
    terrain.InitMinimapData(8);
    const quarn::core::vector2df target = terrain.GetTileCentre(5, 5);
    // Runs inside Tick, at the moment the commander is updated. It writes the position directly
    // and lifts the unit to height 300, so that occupancy and ground height can be right
    // afterwards only if the later entity pass of the same tick works them out.
    host.commander->onUpdate = [&](quarn::u32) {
        unit->m_position = quarn::core::vector3df(target.X, target.Y, 300.f);
        terrain.UpdateAreaVisibility(5, 5, 2, 0, true);
    };
    // A computer player whose whole turn is to note the fog value of tile (5, 5) for player 0.
    // What it stores is the state of the fog at the point in the tick where computer players run.
    struct FogReader : IAIExecutor {
        explicit FogReader(Terrain& t) : terrain(t) {}
        void Update() override { alpha = terrain.GetFog().AlphaNoTest(5, 5, 0); }
        void Save(RTSStream&) const override {}
        bool Load(RTSStream&) override { return true; }
        void PostLoadResolvePointers() override {}
        Terrain& terrain;
        // Stays at -1 if the executor was not updated at all.
        int alpha = -1;
    };
    FogReader* ai = new FogReader(terrain);
    game->m_aiExecutors[1] = ai;

    Tick(66);
    EXPECT_EQ(1, game->m_unitSnapshotCount);
    // The snapshot already holds the new x, so it is taken after the commander's update and not at
    // the start of the tick.
    EXPECT_EQ(target.X, game->m_unitSnapshot[0].x);
    EXPECT_EQ(0.f, unit->m_position.Z) << "settled on the ground after the move";
    EXPECT_NE(0, terrain.GetOccupancy(terrain.GetTileIndexFromPos(target.X, target.Y)));
    // The tile that was left must be released as well. A leftover mark there would keep an empty
    // tile occupied.
    EXPECT_EQ(0, terrain.GetOccupancy(terrain.GetTileIndexFromPos(-700.f, -700.f)));

    // A separate fog object serves as the reference. It gets the same size, the same minimap
    // setup, the same reveal and one update of 66 ms, so it ends where the match's fog should be
    // after a single fade.
    FogOfWar expected(8, 8);
    expected.InitMinimapData(8);
    expected.UpdateArea(5, 5, 2, 0, true);
    const int alphaBeforeFade = expected.AlphaNoTest(5, 5, 0);
    expected.Update(66);
    EXPECT_EQ(expected.AlphaNoTest(5, 5, 0), ai->alpha);
    // Shows that the fade changes the value at all. Without this the comparison above would also
    // hold for a computer player that ran before the fade.
    EXPECT_NE(alphaBeforeFade, ai->alpha);
}

// The pulse moves by the tick length and turns only after it has passed a limit, so it may
// overshoot by part of a step. With 66 ms it climbs in 10 steps to 660, falls in 11 steps to -66,
// and the last 3 of the 24 ticks show it climbing again. It does not turn at 0, only at the -66
// after it.
TEST_F(GameTickTest, PulseBouncesBetweenTheLimits) {
    std::vector<int> seen;
    for (int i = 0; i < 24; ++i) {
        Tick(66);
        seen.push_back(game->m_pulseValue);
    }
    const std::vector<int> expected = {66,  132, 198, 264, 330, 396, 462, 528, 594, 660, 594, 528,
                                       462, 396, 330, 264, 198, 132, 66,  0,   -66, 0,   66,  132};
    EXPECT_EQ(expected, seen);
}

// A disc has expired when its entity no longer jumps or when its handle is empty. At most one goes
// per tick: the first tick takes disc 1 and leaves disc 3 although that has expired too, and the
// second tick passes over the jumper's disc 2 to take disc 3. The x values 1, 2 and 3 serve as
// labels.
TEST_F(GameTickTest, OneExpiredObstacleDiscPerTick) {
    ManagedPtr<Entity> landed = Unit(0, 0.f, 0.f);
    ManagedPtr<Entity> jumping = Unit(0, 100.f, 0.f);
    jumping->m_jumping = 1;
    game->m_fakeCollisions.push_back(Game::FakeCollision{1.f, 1.f, 40, landed});
    game->m_fakeCollisions.push_back(Game::FakeCollision{2.f, 2.f, 40, jumping});
    // An empty handle stands for an entity that is gone; such a disc has to be removable without
    // looking at any entity.
    game->m_fakeCollisions.push_back(Game::FakeCollision{3.f, 3.f, 40, ManagedPtr<Entity>()});

    Tick(66);
    ASSERT_EQ(2u, game->m_fakeCollisions.size());
    EXPECT_EQ(2.f, game->m_fakeCollisions[0].x);
    EXPECT_EQ(3.f, game->m_fakeCollisions[1].x);
    Tick(66);
    ASSERT_EQ(1u, game->m_fakeCollisions.size());
    EXPECT_EQ(2.f, game->m_fakeCollisions[0].x) << "a jumper's disc stays";
}

TEST_F(GameTickTest, FinishedProjectilesReturnToTheHeadOfThePool) {
    // a and c finish on this tick (an instant hit, an ended one); b, a
    // laser field with a live holder, flies on.
    const ManagedPtr<Entity> holder = Unit(1, 0.f, 0.f);
    // Each allocation goes to the head of the active list, so allocating c, b, a makes the list
    // read a, b, c. The order in which the pool gets them back depends on this.
    Projectile* c = game->AllocFreeProjectile(-1);
    Projectile* b = game->AllocFreeProjectile(-1);
    Projectile* a = game->AllocFreeProjectile(-1);
    b->InitProjectile(*game, holder->m_position, holder, holder->m_position, ManagedPtr<Entity>(), 0,
                      PROJECTILE_FIXED_LASER, nullptr, -1);
    // Far longer than the 66 ms of the tick, so the timer cannot end b within this test.
    b->m_state.timer = 1000;
    a->m_state.kind = PROJECTILE_INSTANT;
    c->m_state.kind = PROJECTILE_MISSILE;
    c->m_state.finished = 1;
    ASSERT_EQ(a, game->m_activeProjectiles);
    // Read after the three allocations, so it is the projectile the pool would hand out next. The
    // two freed ones must end up in front of it: c, then a, then this one.
    Projectile* oldHead = game->m_freeProjectiles;

    Tick(66);
    EXPECT_EQ(b, game->m_activeProjectiles);
    EXPECT_EQ(nullptr, b->m_next);
    // Freed in list order, each onto the head.
    EXPECT_EQ(c, game->m_freeProjectiles);
    EXPECT_EQ(a, c->m_next);
    EXPECT_EQ(oldHead, a->m_next);
}

// Fence ends at x 1000 and 1030, y -500 to 500: the fence runs along y.
class FenceTest : public GameTickTest {
protected:
    void SetUp() override {
        GameTickTest::SetUp();
        // A wider map so that the fence lies inside it.
        std::vector<int> flags(32 * 32, 0);
        // Heights belong to the corners of the tiles, so each side needs one more than it has
        // tiles: 33 for 32. The bounds of 6400 units over 32 tiles keep the tile size at 200.
        std::vector<float> heights(33 * 33, 0.f);
        float bounds[6] = {-3200.f, -3200.f, 0.f, 3200.f, 3200.f, 0.f};
        ASSERT_EQ(0, game->InitTerrain(32, 32, flags.data(), heights.data(), bounds));
    }
    // Returns the fence stored in the match and not the local copy, so the caller can watch its
    // active flag change from tick to tick.
    Game::LaserFence& AddFence(bool active, int countdown, int onTime = 2000, int offTime = 1000) {
        Game::LaserFence fence{7, {1000.f, -500.f, 0.f}, {1030.f, 500.f, 0.f}, onTime, offTime, countdown,
                               quarn::u8(active ? 1 : 0), 0};
        game->m_laserFences.push_back(fence);
        return game->m_laserFences.back();
    }
};

TEST_F(FenceTest, CrossingUnitsOnTheGroundAreBurnt) {
    AddFence(true, 2000);
    // The middle of the fence is at x 1015. The unit at 1029 is 14 away and burns; at 1046 it is
    // 31 away and escapes with half size 40, but not with 80. At y 520 the unit is just 20 past
    // the end and still escapes, so its size does not lengthen the fence. Flyers are left alone
    // even in the middle.
    struct Case {
        const char* name;
        float x, y;
        int layer, halfSize;
        bool hit;
    } cases[] = {
        // Half size 40 counts as 60: hit while |x - 1015| < 30.
        {"inside", 1029.f, 0.f, EML_GROUND, 40, true},
        {"across the edge", 1046.f, 0.f, EML_GROUND, 40, false},
        {"big unit reaches farther", 1046.f, 0.f, EML_GROUND, 80, true},
        {"beyond an end", 1015.f, 520.f, EML_GROUND, 40, false},
        {"air", 1015.f, 0.f, EML_AIR, 40, false},
    };
    std::vector<ManagedPtr<Entity>> units;
    for (const Case& c : cases) {
        units.push_back(Unit(1, c.x, c.y, c.layer, c.halfSize));
        // One tick in the beam costs 1000 health. Starting at 5000 keeps burnt units alive, so the
        // loss can be read off as 4000.
        units.back()->SetHealth(5000.f);
    }
    Tick(66);
    for (size_t i = 0; i < units.size(); ++i)
        EXPECT_EQ(cases[i].hit ? 4000.f : 5000.f, units[i]->m_health) << cases[i].name;
}

// Runs the same unit through two active ticks, the first in god mode and the second without. Its
// 900 health is less than the 1000 a tick of burning takes, so the second tick must kill it.
TEST_F(FenceTest, GroundUnitDiesInTheFirstActiveTickUnlessGodMode) {
    AddFence(true, 2000);
    ManagedPtr<Entity> unit = Unit(1, 1015.f, 0.f);
    unit->SetHealth(900.f);
    int deleted = 0;
    // The action raises the counter when it is destroyed, which makes the clearing of the unit's
    // orders at its death visible.
    unit->PushAction(new ScriptedAction(1, 0, &deleted));

    host.godMode = true;
    Tick(66);
    EXPECT_EQ(900.f, unit->m_health);
    EXPECT_NE(ACTION_DEATH, unit->GetActionType());

    // The burnt unit dies: off its owner's list and the live entities, on the dead list.
    const int id = unit->m_id;
    host.godMode = false;
    Tick(66);
    EXPECT_EQ(1, deleted) << "its orders were reset";
    EXPECT_FALSE(unit);
    EXPECT_FALSE(game->m_entityManager->FindEntity(id));
    EXPECT_TRUE(game->GetPlayerById(1, false)->units.empty());
    const ManagedPtr<Entity> corpse = game->m_entityManager->FindDeadEntity(id);
    ASSERT_TRUE(corpse);
    EXPECT_EQ(ACTION_DEATH, corpse->GetActionType());
}

// Runs 10000 ms in steps of 100 and notes when the fence switches. The next switch after 8500
// would come at 10600, outside the run, so the fence ends switched on: three activations against
// two deactivations.
TEST_F(FenceTest, SwitchesByItsCountdownWithSoundAndBeam) {
    // Created off, with the countdown at the on time.
    Game::LaserFence& fence = AddFence(false, 2000);
    std::vector<int> switches;
    for (int t = 1; t <= 100; ++t) {
        // Read before the tick, so that a switch inside the tick shows up as a difference and is
        // booked under the time the tick ends at.
        const bool was = fence.active != 0;
        Tick(100);
        if ((fence.active != 0) != was)
            switches.push_back(t * 100);
    }
    // The tick that finds the countdown spent switches: 2000 ms of ticks,
    // then one more; on for 2000 + 100, off for 1000 + 100.
    const std::vector<int> expected = {2100, 4200, 5300, 7400, 8500};
    EXPECT_EQ(expected, switches);
    // The sound comes from the middle of the fence: x is halfway between 1000 and 1030, y halfway
    // between -500 and 500.
    EXPECT_EQ(3, host.Log().Count("sound sfx_laser_barrier_activate 1015 0"));
    EXPECT_EQ(2, host.Log().Count("sound sfx_laser_barrier_deactivate 1015 0"));
    EXPECT_EQ(2, host.Log().Count("fence effect 0 off"));
    // The beam is redrawn in every active tick.
    EXPECT_EQ(21 + 21 + 15, host.Log().Count("fence effect 0 on"));
}

TEST_F(GameTickTest, TargetsOfTheSelectionAreHighlightedInTheSecondHalfOfEachSecond) {
    ManagedPtr<Entity> mine = Unit(0, 0.f, 0.f);
    ManagedPtr<Entity> target = Unit(1, 300.f, 0.f);
    // The highlight is found through this id: the tick goes from the local player's selected group
    // to each member's target.
    mine->m_targetId = target->m_id;
    game->GetMainPlayer()->group->AddEntity(mine);
    // The entity pass clears the flag only for entities with a scene
    // object, so headless it shows what the tick set.
    struct Case {
        // What counts is the time within the second, and it must be above 500: 500 itself gives no
        // highlight, 566 does, and 1400 counts as 400 and gives none.
        int time;
        int highlighted;
    } cases[] = {{400, 0}, {500, 0}, {566, 1}, {1400, 0}, {1990, 1}};
    for (const Case& c : cases) {
        target->m_highlighted = 0;
        // The clock is set by hand and Update is called directly, because Tick would add 66 ms and
        // shift every case.
        game->m_time = c.time;
        game->Update(66);
        EXPECT_EQ(c.highlighted, target->m_highlighted) << "at " << c.time;
    }
}

TEST_F(GameTickTest, SnapshotHoldsGroundUnitsInListOrder) {
    ManagedPtr<Entity> a = Unit(0, 10.f, 20.f);
    ManagedPtr<Entity> flyer = Unit(0, 30.f, 40.f, EML_AIR);
    ManagedPtr<Entity> b = Unit(1, 50.f, 60.f);
    // Planted as a leftover from a time on the ground. The pass has to reset it to -1 for units it
    // leaves out and not merely skip them.
    flyer->m_snapshotIndex = 0;
    // The fine cell as the previous tick's pass left it: the snapshot is
    // taken before this tick's pass moves it.
    b->m_microX = 12;
    Tick(66);
    ASSERT_EQ(2, game->m_unitSnapshotCount);
    EXPECT_EQ(0, a->m_snapshotIndex);
    EXPECT_EQ(1, b->m_snapshotIndex);
    EXPECT_EQ(-1, flyer->m_snapshotIndex) << "a stale index would hide another unit from its collision test";
    EXPECT_EQ(50.f, game->m_unitSnapshot[1].x);
    EXPECT_EQ(12.f, game->m_unitSnapshot[1].fineX);
    EXPECT_EQ(b->m_microHalfSize, game->m_unitSnapshot[1].fineHalfSize);
    // The entry's handle must refer to the same entity as b, so that index, stored values and
    // handle all agree.
    EXPECT_TRUE(game->m_entityManager->GetSnapshotHandle(1).SharesSlot(b));
}

// Two units more than the snapshot holds. The surplus gets index -1 and no entry, and the count
// stops at the size of the array.
TEST_F(GameTickTest, SnapshotBeyondItsSizeLeavesTheRestOut) {
    std::vector<ManagedPtr<Entity>> units;
    for (int i = 0; i < Game::UNIT_SNAPSHOT_SIZE + 2; ++i)
        units.push_back(Unit(0, float(i % 700) - 350.f, 0.f));
    Tick(66);
    EXPECT_EQ((int)Game::UNIT_SNAPSHOT_SIZE, game->m_unitSnapshotCount);
    EXPECT_EQ(Game::UNIT_SNAPSHOT_SIZE - 1, units[Game::UNIT_SNAPSHOT_SIZE - 1]->m_snapshotIndex);
    EXPECT_EQ(-1, units[Game::UNIT_SNAPSHOT_SIZE]->m_snapshotIndex);
}

// Each update is recorded with its length as given: 400 ms is not shortened, and 0 is written down
// too although such a tick does almost nothing. A replay needs the same sequence of lengths to run
// the same ticks.
TEST_F(GameTickTest, ReplayRecordsEachFrameLength) {
    host.replay->recording = true;
    Tick(66);
    game->Update(400);
    game->Update(0);
    const std::vector<quarn::u32> expected = {66, 400, 0};
    EXPECT_EQ(expected, host.replay->frameLengths);
}

TEST_F(GameTickTest, DebugComputerPlayerComesAndGoesWithTheSwitch) {
    ManagedPtr<Entity> unit = Unit(0, 0.f, 0.f);
    ManagedPtr<Entity> enemy = Unit(1, 300.f, 0.f);
    // The 9s are markers. When the debug computer player takes over, the words of the local
    // player's units are cleared, while the enemy's must keep theirs.
    unit->m_aiWord1 = unit->m_aiWord2 = enemy->m_aiWord1 = 9;

    host.debugAI = true;
    Tick(66);
    Tick(66);
    EXPECT_EQ(1, host.Log().Count("create ai 0 0 1 3 -1")) << "made once, for the local player";
    ASSERT_NE(nullptr, game->m_aiExecutors[0]) << "in the local player's slot";
    EXPECT_EQ(0, unit->m_aiWord1);
    EXPECT_EQ(0, unit->m_aiWord2);
    EXPECT_EQ(9, enemy->m_aiWord1);
    // Two updates in two ticks: the executor already runs in the tick that creates it.
    EXPECT_EQ(2, host.Log().Count("ai update 0"));

    host.debugAI = false;
    Tick(66);
    EXPECT_EQ(nullptr, game->m_aiExecutors[0]);
    EXPECT_EQ(1, host.Log().Count("delete ai 0"));
}

// UpdateMultiplayer through the lockstep manager's double; the level's
// bookkeeping around it (time first, tick count after unless stopped) is
// played by the test.
class MultiplayerTickTest : public GameTickTest {
protected:
    // One frame's tick; true when a connection-lost screen was pushed.
    bool Frame(quarn::u32 dt = 66) {
        // Has to be cleared for every frame. UpdateMultiplayer sets it when a tick may not run,
        // and a value left standing would hold back the tick count in later frames as well.
        game->m_stopTicking = false;
        game->m_time += (int)dt;
        game->m_lastTickLength = (int)dt;
        const bool lost = game->UpdateMultiplayer(dt);
        if (!game->m_stopTicking)
            ++game->m_tickCount;
        return lost;
    }
    RecordingMpManager& mp() { return host.multiplayerManager; }
    // The commander is updated once per tick that really runs, so its log entries count simulated
    // ticks. They add up until the log is cleared.
    int commanderTicks() { return host.Log().Count("commander update"); }
};

// Frame adds 66 ms before it asks the match to tick. When the turn has not arrived,
// UpdateMultiplayer must take those 66 ms back, so two waiting frames leave the clock at 0 and the
// first complete turn brings it to 66.
TEST_F(MultiplayerTickTest, ClientWaitsForAMissingTurnWithoutAdvancingTime) {
    mp().turnComplete = false;
    EXPECT_FALSE(Frame());
    EXPECT_FALSE(Frame());
    EXPECT_EQ(0, commanderTicks());
    EXPECT_EQ(0, game->m_time);
    EXPECT_EQ(0, game->m_tickCount);
    EXPECT_FALSE(game->m_turnReady);

    mp().turnComplete = true;
    EXPECT_FALSE(Frame());
    EXPECT_EQ(1, commanderTicks());
    EXPECT_EQ(66, game->m_time);
    EXPECT_EQ(1, game->m_tickCount);
    EXPECT_TRUE(game->m_turnReady);
    const std::vector<std::string> calls = {"incoming", "client check", "client send"};
    // Compares just the last three calls, those of the frame that ran; whatever the two waiting
    // frames called stands before them.
    EXPECT_EQ(calls, std::vector<std::string>(mp().calls.end() - 3, mp().calls.end()));
}

TEST_F(MultiplayerTickTest, HostRunsUnlessStalledAndSendsWhenItMay) {
    mp().server = true;
    mp().stalled = true;
    mp().serverMaySend = false;
    EXPECT_FALSE(Frame());
    EXPECT_EQ(0, commanderTicks());
    EXPECT_FALSE(game->m_turnReady);
    mp().stalled = false;
    EXPECT_FALSE(Frame());
    EXPECT_EQ(1, commanderTicks());
    const std::vector<std::string> calls = {"incoming", "server check", "incoming", "server check"};
    // Neither frame contains a send, whether stalled or running, because serverMaySend is still
    // false.
    EXPECT_EQ(calls, mp().calls);
    mp().serverMaySend = true;
    Frame();
    EXPECT_EQ("server send", mp().calls.back());
}

// A client that was dropped does not simulate. It gives back the tick it was about to run, asks to
// reconnect and still sends, so the connection can recover.
TEST_F(MultiplayerTickTest, DroppedClientTakesTheTickBackAndReconnects) {
    mp().dropped = true;
    EXPECT_FALSE(Frame());
    EXPECT_EQ(0, commanderTicks());
    EXPECT_EQ(0, game->m_time);
    const std::vector<std::string> calls = {"incoming", "client check", "decrement", "reconnect", "client send"};
    EXPECT_EQ(calls, mp().calls);
    // Already waiting for a turn: the tick was taken back by the wait.
    mp().calls.clear();
    // Now the frame waits anyway. The wait already undoes the tick, so a second decrement would
    // set the client back one tick too many; the list must therefore lack it.
    mp().stalled = true;
    Frame();
    EXPECT_EQ(std::vector<std::string>({"incoming", "client check", "reconnect", "client send"}), mp().calls);
}

TEST_F(MultiplayerTickTest, ConnectionLossPushesTheScreenWithItsReason) {
    // Missing wireless matters only to a local match without bluetooth, and it is the one loss
    // here that is found before the tick. The other losses push their screen in a frame whose tick
    // still runs, hence ticked is true for them. A disconnected host carries on in a local match
    // but not in an online one.
    struct Case {
        const char* name;
        bool server, local, wlan, bluetooth, connected, lobbyLost;
        int pushed; // -1 none
        bool ticked;
    } cases[] = {
        {"local without wireless", false, true, false, false, true, false, IGameStateStack::CONNECTION_LOST_NO_WLAN,
         false},
        {"bluetooth needs no wireless", false, true, false, true, true, false, -1, true},
        {"online without wireless", false, false, false, false, true, false, -1, true},
        {"lobby lost", false, false, true, false, true, true, IGameStateStack::CONNECTION_LOST_LOBBY, true},
        {"client disconnected", false, true, true, false, false, false, IGameStateStack::CONNECTION_LOST_PEER, true},
        {"online host disconnected", true, false, true, false, false, false, IGameStateStack::CONNECTION_LOST_PEER,
         true},
        {"local host plays on alone", true, true, true, false, false, false, -1, true},
    };
    for (const Case& c : cases) {
        // A fresh double and empty records for each case, so that neither flags nor counts carry
        // over from the case before.
        mp() = RecordingMpManager();
        host.stateStack.connectionLost.clear();
        host.Log().Clear();
        mp().server = c.server;
        mp().local = c.local;
        mp().wlan = c.wlan;
        mp().bluetooth = c.bluetooth;
        mp().connected = c.connected;
        mp().lobbyLost = c.lobbyLost;
        EXPECT_EQ(c.pushed >= 0, Frame()) << c.name;
        EXPECT_EQ(c.pushed >= 0 ? std::vector<int>{c.pushed} : std::vector<int>(), host.stateStack.connectionLost)
            << c.name;
        EXPECT_EQ(c.ticked ? 1 : 0, commanderTicks()) << c.name;
    }
}

TEST_F(MultiplayerTickTest, WithoutASessionTheConnectionIsLost) {
    host.noMultiplayer = true;
    EXPECT_TRUE(Frame());
    EXPECT_EQ(std::vector<int>{IGameStateStack::CONNECTION_LOST_PEER}, host.stateStack.connectionLost);
    EXPECT_EQ(0, commanderTicks());
}

// Goes through both roles, since host and client reach the simulation by different paths. The
// lockstep has to be told of exactly those ticks that ran, because its comparison of the two sides
// rests on them.
TEST_F(MultiplayerTickTest, TheLockstepSeesEveryTickRunAndAnOutOfSyncMatchEnds) {
    for (const bool server : {false, true}) {
        SCOPED_TRACE(server ? "host" : "client");
        mp() = RecordingMpManager();
        host.stateStack.connectionLost.clear();
        mp().server = server;
        Frame();
        EXPECT_EQ(1, mp().ticksSimulated);
        // A tick that does not run is not shown.
        mp().turnComplete = false;
        // Both flags are set so that the same lines make either role wait: the client waits for
        // its turn, the host for the stall to end.
        mp().stalled = true;
        Frame();
        EXPECT_EQ(1, mp().ticksSimulated);
        // Found out of sync: the match ends before the tick, with the reason.
        mp().turnComplete = true;
        mp().stalled = false;
        mp().outOfSync = true;
        // The log is not cleared between the roles, so the check compares with the count reached
        // so far.
        const int ticks = commanderTicks();
        EXPECT_TRUE(Frame());
        EXPECT_EQ(ticks, commanderTicks());
        EXPECT_EQ(std::vector<int>{IGameStateStack::CONNECTION_LOST_OUT_OF_SYNC}, host.stateStack.connectionLost);
        EXPECT_EQ("incoming", mp().calls.back()) << "nothing is sent once out of sync";
    }
}

} // namespace
