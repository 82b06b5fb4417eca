// The beams and special animations over a loaded match: lightning and
// laser beams from the beam pool, a laser shot's beam from its launch to
// its target point for as long as it burns, a lightning's chain, the
// fences' beams by index; the time-freeze sphere's clips by its clock; the
// mega units' jumps played out after their order lets them go; the flash
// post effect on a chain; and a laser fight whose state hash is the same
// with the beams and animations kept every tick and without them.
#include "Gamestates/Level/CLevelPostEffect.h"
#include "Gamestates/Level/CWorldAnimations.h"
#include "Gamestates/Level/CWorldBeams.h"
#include "Gamestates/Level/PostEffects.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CPool.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "headlessmatch/CMatchRunner.h"
#include "support/TempDataDir.h"
#include "support/video/SDriverHolder.h"
#include "writers/FileOutput.h"
#include "writers/GameDbSample.h"
#include "writers/SampleLevel.h"

#include "quarn/io/CFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using quarn::core::vector3df;

const int LaserTemplate = 3;

CMatchRunner::SSetup matchFiles(int entities) {
    const kvwriters::SampleLevel level = kvwriters::BuildSampleLevel(16, entities, {10000 + LaserTemplate});
    const kvwriters::GameDbSample database =
        kvwriters::BuildGameDbSample(24, nullptr, nullptr, false, LaserTemplate);
    CMatchRunner::SSetup setup;
    setup.levelFile = "sample.lvc";
    setup.libraryFile = "gol.bin";
    setup.database = database.database;
    setup.strings = database.strings;
    EXPECT_TRUE(kvwriters::writeFile(setup.levelFile, level.level));
    EXPECT_TRUE(kvwriters::writeFile(setup.libraryFile, level.library));
    return setup;
}

std::vector<ManagedPtr<Entity>> entitiesOf(const Game& game) {
    std::vector<ManagedPtr<Entity>> out;
    for (const ManagedPtr<Entity>& e : game.m_entityManager->GetEntities())
        if (e)
            out.push_back(e);
    return out;
}

// Four laser units in a row, players 1 and 2 in turn.
class WorldBeamsTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(runner.Load(matchFiles(4)));
        game = runner.GetGame();
        level_ = runner.GetLevel();
        units = entitiesOf(*game);
        ASSERT_EQ(4u, units.size());
        for (const ManagedPtr<Entity>& e : units)
            e->ResetActions();
        // The first tick puts them in the local player's sight.
        runner.Tick();
    }
    size_t used(int pool) const { return level_->GetPool(pool)->GetUsed(); }
    // A tick, then the beams as the tick's projectile pass shows them.
    void tick() {
        runner.Tick();
        beams.UpdateProjectiles(*level_, game->m_activeProjectiles);
    }
    const WeaponProps* laser() const { return units[0]->m_props->weapons[0]; }

    CMatchRunner runner;
    Game* game = nullptr;
    CLevel* level_ = nullptr;
    std::vector<ManagedPtr<Entity>> units;
    CWorldBeams beams;
};

TEST_F(WorldBeamsTest, OnlyLightningAndLaserTakeABeamAndAnEmptyPoolGivesNone) {
    const struct {
        int type;
        bool beam;
    } cases[] = {{CWorldBeams::LIGHTNING, true}, {CWorldBeams::LASER, true}, {0, false}, {5, false}, {8, false}};
    for (const auto& c : cases) {
        const size_t before = used(CWorldBeams::BEAM_POOL);
        CGameObject* beam = CWorldBeams::StartLightning(*level_, c.type);
        EXPECT_EQ(c.beam, beam != nullptr) << "type " << c.type;
        EXPECT_EQ(before + (c.beam ? 1 : 0), used(CWorldBeams::BEAM_POOL)) << "type " << c.type;
        CWorldBeams::UpdateLightning(*level_, beam, vector3df(), vector3df(), true);
        EXPECT_EQ(before, used(CWorldBeams::BEAM_POOL)) << "type " << c.type << " given back";
    }
    // Stretched: the object stands at the end and shows.
    CGameObject* beam = CWorldBeams::StartLightning(*level_, CWorldBeams::LASER);
    ASSERT_TRUE(beam);
    CWorldBeams::UpdateLightning(*level_, beam, vector3df(0, 0, 0), vector3df(100, 0, 0), false);
    EXPECT_EQ(vector3df(100, 0, 0), beam->GetPosition());
    EXPECT_TRUE(beam->IsEnabled());
    CWorldBeams::UpdateLightning(*level_, nullptr, vector3df(), vector3df(), true);

    level_->GetPool(CWorldBeams::BEAM_POOL)->SetLimit(3);
    std::vector<CGameObject*> taken;
    for (int i = 0; i < 1000; ++i) {
        CGameObject* more = CWorldBeams::StartLightning(*level_, CWorldBeams::LIGHTNING);
        if (!more)
            break;
        taken.push_back(more);
    }
    ASSERT_LT(taken.size(), 1000u);
    EXPECT_EQ(nullptr, CWorldBeams::StartLightning(*level_, CWorldBeams::LASER)) << "the pool is out";
}

TEST_F(WorldBeamsTest, ALaserShotsBeamRunsFromItsLaunchToItsTargetWhileItBurns) {
    ASSERT_TRUE(laser());
    ASSERT_EQ(kvwriters::SAMPLE_LASER_WARHEAD, laser()->warheadType);
    game->InitProjectile(units[0], units[3], laser());
    const Projectile* shot = game->m_activeProjectiles;
    ASSERT_TRUE(shot);
    const int id = shot->m_id;
    tick();
    ASSERT_TRUE(game->m_activeProjectiles && game->m_activeProjectiles->m_id == id);
    CGameObject* beam = beams.GetProjectileBeam(id, 0);
    ASSERT_TRUE(beam);
    EXPECT_EQ(1u, used(CWorldBeams::BEAM_POOL));
    EXPECT_EQ(shot->m_state.targetPoint, beam->GetPosition()) << "a laser is not lifted";
    EXPECT_TRUE(beam->IsEnabled());
    EXPECT_EQ(nullptr, beams.GetProjectileBeam(id, 1)) << "only a lightning draws its chain";

    // Out of the local player's sight the beam goes back; it comes again
    // with the sight.
    units[0]->m_visible = 0;
    units[3]->m_visible = 0;
    tick();
    ASSERT_TRUE(game->m_activeProjectiles);
    EXPECT_EQ(nullptr, beams.GetProjectileBeam(id, 0));
    EXPECT_EQ(0u, used(CWorldBeams::BEAM_POOL));
    units[3]->m_visible = 1;
    tick();
    beam = beams.GetProjectileBeam(id, 0);
    ASSERT_TRUE(beam);
    EXPECT_EQ(1u, used(CWorldBeams::BEAM_POOL));

    // Kept, not taken again, while the shot burns; given back once it hits.
    int ticks = 0;
    while (game->m_activeProjectiles && ticks++ < 40) {
        tick();
        if (game->m_activeProjectiles) {
            EXPECT_EQ(beam, beams.GetProjectileBeam(id, 0));
        }
    }
    EXPECT_LT(ticks, 40);
    EXPECT_EQ(nullptr, beams.GetProjectileBeam(id, 0));
    EXPECT_EQ(0u, beams.GetProjectileCount());
    EXPECT_EQ(0u, used(CWorldBeams::BEAM_POOL));

    // A shot released by the match gives its beams back at once.
    game->InitProjectile(units[0], units[3], laser());
    tick();
    ASSERT_TRUE(game->m_activeProjectiles);
    level_->ReleaseProjectileGraphics(*game->m_activeProjectiles);
    beams.ReleaseProjectile(*level_, game->m_activeProjectiles->m_id);
    EXPECT_EQ(0u, used(CWorldBeams::BEAM_POOL));
}

TEST_F(WorldBeamsTest, ALightningIsLiftedAndChainsFromItsTargetToEachVictim) {
    WeaponProps lightning = *laser();
    lightning.warheadType = CWorldBeams::LIGHTNING;
    game->InitProjectile(units[0], units[1], &lightning);
    tick();
    Projectile* shot = game->m_activeProjectiles;
    ASSERT_TRUE(shot);
    // Its chain jumps on to the other enemy and the friend beside it.
    shot->m_victims[0] = units[3];
    shot->m_victims[1] = units[2];
    shot->m_state.chainCount = 2;
    tick();
    CGameObject* main = beams.GetProjectileBeam(shot->m_id, 0);
    ASSERT_TRUE(main);
    EXPECT_EQ(shot->m_state.targetPoint + vector3df(0, 0, CWorldBeams::LIGHTNING_LIFT), main->GetPosition());
    for (int i = 0; i < shot->m_state.chainCount; ++i) {
        CGameObject* link = beams.GetProjectileBeam(shot->m_id, 1 + i);
        ASSERT_TRUE(link) << "chain " << i;
        EXPECT_EQ(shot->m_victims[i]->m_position + vector3df(0, 0, CWorldBeams::CHAIN_LIFT), link->GetPosition());
    }
    EXPECT_EQ(3u, used(CWorldBeams::BEAM_POOL));
    // A victim that has gone takes its link with it; the next one's link
    // still starts from the target.
    CGameObject* last = beams.GetProjectileBeam(shot->m_id, 2);
    shot->m_victims[0] = ManagedPtr<Entity>();
    tick();
    EXPECT_EQ(nullptr, beams.GetProjectileBeam(shot->m_id, 1));
    EXPECT_EQ(last, beams.GetProjectileBeam(shot->m_id, 2));
    EXPECT_EQ(units[2]->m_position + vector3df(0, 0, CWorldBeams::CHAIN_LIFT), last->GetPosition());
}

TEST_F(WorldBeamsTest, FenceBeamsFollowTheirIndexBurnWithAFlickerAndGoBack) {
    beams.AddFence(*level_, 0);
    beams.AddFence(*level_, 1);
    CGameObject* first = beams.GetFenceBeam(0);
    CGameObject* second = beams.GetFenceBeam(1);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(second->IsEnabled()) << "a new fence is off";
    const vector3df a(0, 0, 50), b(300, 0, 50);
    for (int frame = 0; frame < 20; ++frame) {
        beams.ShowFence(*level_, 1, a, b);
        const vector3df at = second->GetPosition();
        EXPECT_EQ(b.X, at.X);
        EXPECT_GE(at.Z, b.Z - 2.f);
        EXPECT_LE(at.Z, b.Z + 2.f);
    }
    EXPECT_TRUE(second->IsEnabled());
    beams.HideFence(*level_, 1);
    EXPECT_FALSE(second->IsEnabled());
    // The first goes: the second moves down to its index.
    beams.RemoveFence(*level_, 0);
    EXPECT_EQ(second, beams.GetFenceBeam(0));
    EXPECT_EQ(nullptr, beams.GetFenceBeam(1));
    EXPECT_EQ(1u, used(CWorldBeams::BEAM_POOL));
    beams.RemoveFence(*level_, 5);
    EXPECT_EQ(1u, used(CWorldBeams::BEAM_POOL));
}

TEST_F(WorldBeamsTest, TheTimeFreezeSphereSpawnsIdlesAndClosesByItsClock) {
    CWorldAnimations animations;
    const vector3df at(100, 200, 0);
    CGameObject* sphere = animations.AddChronosphere(*level_, at, 1400);
    ASSERT_TRUE(sphere);
    EXPECT_EQ(at, sphere->GetPosition());
    EXPECT_EQ(1u, used(CWorldAnimations::CHRONOSPHERE_POOL));
    // 1400 ms: "spawn" for its first 700, then its closing clip at once.
    const struct {
        int dt;
        CWorldAnimations::E_CHRONOSPHERE_STATE state;
    } steps[] = {{699, CWorldAnimations::SPAWNING},
                 {1, CWorldAnimations::IDLE},
                 {1, CWorldAnimations::DISAPPEARING},
                 {698, CWorldAnimations::DISAPPEARING}};
    for (const auto& step : steps) {
        animations.Update(*level_, step.dt);
        ASSERT_EQ(1u, animations.GetChronospheres().size());
        EXPECT_EQ(step.state, animations.GetChronospheres()[0].state) << "after " << step.dt;
    }
    animations.Update(*level_, 1);
    EXPECT_TRUE(animations.GetChronospheres().empty());
    EXPECT_EQ(0u, used(CWorldAnimations::CHRONOSPHERE_POOL));

    // Two spheres: the first's end still advances the second in that update.
    animations.AddChronosphere(*level_, at, 100);
    animations.AddChronosphere(*level_, at, 3000);
    animations.Update(*level_, 100);
    ASSERT_EQ(1u, animations.GetChronospheres().size());
    EXPECT_EQ(2900, animations.GetChronospheres()[0].remaining);
}

TEST_F(WorldBeamsTest, AJumpShowsUntilItsOrderLetsItGoAndItHasPlayedOut) {
    CWorldAnimations animations;
    const vector3df at(300, 100, 20);
    CGameObject* jump = animations.DrawMegaUnitAnim(*level_, 20, 2, at, -1);
    ASSERT_TRUE(jump);
    EXPECT_EQ(at, jump->GetPosition());
    EXPECT_TRUE(jump->IsEnabled());
    animations.ShowJump(*level_, jump, false);
    animations.Update(*level_, 33);
    EXPECT_TRUE(animations.IsJumpPlaying(jump)) << "kept while its order holds it";
    EXPECT_EQ(1u, used(20));
    // The sample's element has no clips: nothing is left to play.
    animations.FreeJump(*level_, jump);
    animations.Update(*level_, 33);
    EXPECT_FALSE(animations.IsJumpPlaying(jump));
    EXPECT_EQ(0u, used(20));

    // The match keeps its own time: the level hands the presentation a copy.
    int time = -1;
    level_->DrawMegaUnitAnim(20, 1, at, time);
    EXPECT_EQ(-1, time);
}

TEST(LevelPostEffect, TheFlashLightsOnItsFirstFrameAndGoesOutAfterEightSeconds) {
    kvtest::TempDataDir dir;
    quarn::video::SDriverCreationParameters parameters;
    parameters.windowSize = quarn::core::dimension2di(1024, 600);
    quarn::video::SDriverHolder<quarn::video::CRecordingDriver> driver(parameters);
    boost::intrusive_ptr<quarn::io::IFileSystem> fs(new quarn::io::CFileSystem());
    boost::intrusive_ptr<CHaldenSceneManager> scene(new CHaldenSceneManager(driver.get(), fs), false);
    PostEffects chain(scene.get());
    chain.DesactivateEffect();

    // Without a chain, as the level's frame has it, nothing starts.
    CLevelPostEffect effect;
    effect.Start(CLevelPostEffect::FLASH);
    effect.Update(33);
    EXPECT_EQ(CLevelPostEffect::NONE, effect.GetKind());

    effect.Attach(&chain);
    effect.Start(CLevelPostEffect::FLASH);
    EXPECT_EQ(-1, chain.GetActiveEffect()) << "the first update lights it";
    effect.Update(33);
    EXPECT_EQ(EPE_FLASH, chain.GetActiveEffect());
    int elapsed = 33;
    while (elapsed < 8000 - 33) {
        effect.Update(33);
        elapsed += 33;
    }
    EXPECT_EQ(EPE_FLASH, chain.GetActiveEffect()) << "still lit short of eight seconds";
    for (int frame = 0; frame < 3 && effect.GetKind() != CLevelPostEffect::NONE; ++frame)
        effect.Update(33);
    EXPECT_EQ(CLevelPostEffect::NONE, effect.GetKind());
    EXPECT_EQ(-1, chain.GetActiveEffect());

    // Stopped early: the chain's effect goes off.
    effect.Start(CLevelPostEffect::FLASH);
    effect.Update(33);
    effect.Stop();
    EXPECT_EQ(-1, chain.GetActiveEffect());
    EXPECT_EQ(0, effect.GetElapsedMs());
}

// A fight of laser units, with or without the beams and animations kept
// each tick on all it shows.
uint64_t laserFight(bool withBeams, size_t& mostBeams) {
    CMatchRunner runner;
    EXPECT_TRUE(runner.Load(matchFiles(6)));
    Game& game = *runner.GetGame();
    CLevel& level = *runner.GetLevel();
    CWorldBeams beams;
    CWorldAnimations animations;
    mostBeams = 0;
    const std::vector<ManagedPtr<Entity>> units = entitiesOf(game);
    for (int tick = 1; tick <= 80; ++tick) {
        // The same shots in both runs: each unit fires on the next now and then.
        if (tick % 10 == 0)
            for (size_t i = 0; i + 1 < units.size(); ++i)
                if (units[i] && units[i + 1] && units[i]->m_props)
                    game.InitProjectile(units[i], units[i + 1], units[i]->m_props->weapons[0]);
        runner.Tick();
        if (!withBeams)
            continue;
        beams.UpdateProjectiles(level, game.m_activeProjectiles);
        if (tick == 5) {
            beams.AddFence(level, 0);
            animations.AddChronosphere(level, vector3df(0, 0, 0), 1000);
            animations.FreeJump(level, animations.DrawMegaUnitAnim(level, 21, 1, vector3df(0, 0, 0), -1));
        }
        beams.ShowFence(level, 0, vector3df(0, 0, 0), vector3df(500, 0, 0));
        animations.Update(level, CMatchRunner::TICK_MS);
        mostBeams = std::max<size_t>(mostBeams, level.GetPool(CWorldBeams::BEAM_POOL)->GetUsed());
    }
    return runner.Hash();
}

TEST(WorldBeamsMatch, TheStateHashIsTheSameWithBeamsAndAnimationsOnAndOff) {
    kvtest::TempDataDir dir;
    size_t none = 0, shown = 0;
    const uint64_t plain = laserFight(false, none);
    EXPECT_EQ(plain, laserFight(true, shown));
    EXPECT_GT(shown, 1u) << "the units fought with their lasers";
}

} // namespace
