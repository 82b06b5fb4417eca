#include "../Actions/ActionMatchFixture.h"

#include "support/TempDataDir.h"

#include "Gameplay/Core/Entities/Projectile.h"

#include "Application/Data/RTSStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using quarn::core::vector2df;
using quarn::core::vector3df;

namespace {

class ProjectileTest : public ActionMatchTest {
protected:
    void SetUp() override {
        ActionMatchTest::SetUp();
        BuildOpenGrid(32);
        weapon.range = 5;
        weapon.damage = 10;
        weapon.windup = 100;
        shooterProps = walker;
        shooterProps.weapons[0] = &weapon;
    }
    ManagedPtr<Entity> Shooter(const vector2df& at) { return Spawn(at, 1, 1u << EEK_UNIT, &shooterProps); }
    Projectile* Launch(const ManagedPtr<Entity>& shooter, const ManagedPtr<Entity>& target, int kind) {
        weapon.projectileType = kind;
        game->InitProjectile(shooter, target, &weapon);
        return game->GetActiveProjectiles();
    }
    int FlyingCount() const {
        int n = 0;
        for (const Projectile* p = game->GetActiveProjectiles(); p; p = p->m_next)
            ++n;
        return n;
    }

    WeaponProps weapon;
    UnitProps shooterProps;
};

// The pool holds 101 shots: the 102nd launch does nothing; a projectile
// taken by id leaves the free list clean, and an id that is not free gives
// none.
TEST_F(ProjectileTest, PoolRunsOutAfterOneHundredAndOneShots) {
    const ManagedPtr<Entity> shooter = Shooter(At(4, 4));
    const ManagedPtr<Entity> target = Spawn(At(8, 4), 2);
    for (int i = 0; i < Game::PROJECTILE_POOL_SIZE; ++i)
        ASSERT_NE(nullptr, Launch(shooter, target, PROJECTILE_MISSILE));
    EXPECT_EQ(nullptr, game->GetFreeProjectiles());
    Projectile* head = game->GetActiveProjectiles();
    Launch(shooter, target, PROJECTILE_MISSILE);
    EXPECT_EQ(head, game->GetActiveProjectiles());
    EXPECT_EQ(Game::PROJECTILE_POOL_SIZE, FlyingCount());
    EXPECT_EQ(nullptr, game->AllocFreeProjectile(-1));

    // Fly them all out (their target is gone), then take one by id.
    target->DestroyEntity(*game->m_entityManager);
    game->Update(TICK);
    EXPECT_EQ(0, FlyingCount());
    EXPECT_EQ(nullptr, game->FindFlyingProjectile(40));
    Projectile* taken = game->AllocFreeProjectile(40);
    ASSERT_NE(nullptr, taken);
    EXPECT_EQ(40, taken->GetId());
    EXPECT_EQ(taken, game->FindFlyingProjectile(40));
    EXPECT_FALSE(taken->m_shooter);
    EXPECT_EQ(0, taken->m_state.kind);
    EXPECT_EQ(nullptr, game->AllocFreeProjectile(40)) << "already flying";
}

// First updates: a shot at a target closer than 70 units hits at once; a
// missile at distance 0 hits on its first update; a bomb whose remaining
// distance is below one whole unit explodes; shots whose shooter (or, for
// a missile, target) is gone end without a hit.
TEST_F(ProjectileTest, FirstUpdatesHitOrEndByKind) {
    const ManagedPtr<Entity> shooter = Shooter(At(4, 4));
    const ManagedPtr<Entity> close = Spawn(vector2df(At(4, 4).X + 60.f, At(4, 4).Y), 2);
    Projectile* shot = Launch(shooter, close, PROJECTILE_SHOT);
    const float before = close->m_health;
    EXPECT_FALSE(shot->Update(*game, TICK));
    EXPECT_LT(close->m_health, before);

    const ManagedPtr<Entity> onTop = Spawn(At(4, 4), 2);
    Projectile* missile = Launch(shooter, onTop, PROJECTILE_MISSILE);
    EXPECT_FALSE(missile->Update(*game, TICK));
    EXPECT_LT(onTop->m_health, 100.f);

    Projectile* bomb = game->AllocFreeProjectile(-1);
    const vector3df at(At(10, 10).X, At(10, 10).Y, 0.f);
    const ManagedPtr<Entity> underBomb = Spawn(At(10, 10), 2);
    bomb->InitProjectile(*game, vector3df(at.X + 0.5f, at.Y, 0.f), shooter, at, ManagedPtr<Entity>(), 0,
                         PROJECTILE_BOMB, nullptr, -1);
    bomb->m_state.radius = 100;
    bomb->m_state.areaDamage = 30;
    EXPECT_TRUE(bomb->Update(*game, TICK)) << "the first update only sets off";
    EXPECT_FALSE(bomb->Update(*game, 1));
    EXPECT_EQ(70.f, underBomb->m_health);

    const ManagedPtr<Entity> far = Spawn(At(12, 4), 2);
    Projectile* orphan = Launch(shooter, far, PROJECTILE_MISSILE);
    far->DestroyEntity(*game->m_entityManager);
    EXPECT_FALSE(orphan->Update(*game, TICK));
}

// A lightning chains from its target to enemy units within its range (at
// most chain jumps + 1 of them), and hurts them by halving factors from
// 0.5 in chain order; a victim gone before the hit is skipped without
// halving.
TEST_F(ProjectileTest, LightningChainsAndHalvesTheDamage) {
    const ManagedPtr<Entity> shooter = Shooter(At(2, 2));
    const ManagedPtr<Entity> target = Spawn(At(4, 10), 2);
    std::vector<ManagedPtr<Entity>> line;
    for (int i = 1; i <= 8; ++i)
        line.push_back(Spawn(At(4 + 2 * i, 10), 2));
    Projectile* bolt = Launch(shooter, target, PROJECTILE_LIGHTNING);
    EXPECT_EQ(1000, bolt->m_state.radius);
    EXPECT_EQ(5, bolt->m_state.chainJumps);
    bolt->m_damage = 64;
    EXPECT_TRUE(bolt->Update(*game, TICK));
    ASSERT_EQ(6, bolt->m_state.chainCount);
    for (int v = 0; v < 6; ++v)
        EXPECT_EQ(line[(size_t)v].get(), bolt->m_victims[v].get()) << v;
    line[1]->DestroyEntity(*game->m_entityManager);
    EXPECT_TRUE(bolt->Update(*game, TICK)) << "34 of the 100 ms left";
    EXPECT_EQ(100.f, target->m_health);
    EXPECT_FALSE(bolt->Update(*game, TICK));
    EXPECT_EQ(100.f - 64.f, target->m_health);
    const float lost[] = {32.f, 0.f, 16.f, 8.f, 4.f, 2.f, 0.f, 0.f};
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i]) {
            EXPECT_EQ(100.f - lost[i], line[i]->m_health) << i;
        }
    }

    // No enemy near the target: only the target is struck.
    const ManagedPtr<Entity> lonely = Spawn(At(28, 28), 2);
    Projectile* single = Launch(shooter, lonely, PROJECTILE_LIGHTNING);
    single->Update(*game, TICK);
    EXPECT_EQ(0, single->m_state.chainCount);
}

// A flying projectile's record reads back with the same state, weapon-less
// (no table), victims, shooter and target once the pointers are resolved.
TEST_F(ProjectileTest, SavedRecordReadsBack) {
    kvtest::TempDataDir dir;
    const ManagedPtr<Entity> shooter = Shooter(At(2, 2));
    const ManagedPtr<Entity> target = Spawn(At(4, 10), 2);
    const ManagedPtr<Entity> victim = Spawn(At(6, 10), 2);
    Projectile* bolt = Launch(shooter, target, PROJECTILE_LIGHTNING);
    bolt->Update(*game, TICK);
    ASSERT_EQ(1, bolt->m_state.chainCount);
    {
        RTSStream out(RTSStream::MODE_WRITE, "shot.svd");
        out << *bolt;
        ASSERT_TRUE(out.Close());
    }
    Projectile copy(bolt->GetId());
    {
        RTSStream in(RTSStream::MODE_READ, "shot.svd");
        in >> copy;
        EXPECT_FALSE(in.HasError());
    }
    copy.PostLoadResolvePointers(*game->m_entityManager);
    EXPECT_EQ(0, std::memcmp(static_cast<const void*>(&bolt->m_state), static_cast<const void*>(&copy.m_state),
                             sizeof(copy.m_state)));
    EXPECT_EQ(shooter.get(), copy.m_shooter.get());
    EXPECT_EQ(target.get(), copy.m_target.get());
    EXPECT_EQ(victim.get(), copy.m_victims[0].get());
    EXPECT_EQ(nullptr, copy.m_weapon);
}

// The state block is written field by field at its fixed offsets, little-
// endian and unaligned in the stream, its pad bytes as 0 whatever memory
// holds there; read back, pad bytes of the file are not taken in.
TEST_F(ProjectileTest, SavedStateBlockHasItsFieldLayout) {
    kvtest::TempDataDir dir;
    Projectile shot(3);
    shot.m_state.start = vector3df(1.5f, -2.f, 0.25f);
    shot.m_state.drawnDirection.Z = -1.f;
    shot.m_state.chainCount = 2;
    shot.m_state.shooterPlayer = -7;
    shot.m_state.visible = 1;
    shot.m_state.finished = 1;
    shot.m_state.padding[0] = shot.m_state.padding[1] = shot.m_state.padding[2] = 0xAB;
    shot.m_state.speed = 3.7f;
    shot.m_state.radius = 500;
    shot.m_state.impactSound = -1;
    {
        RTSStream out(RTSStream::MODE_WRITE, "shot.svd");
        out << quarn::u8(9) << shot;
        ASSERT_TRUE(out.Close());
    }
    const std::vector<unsigned char> bytes = kvtest::readFile("data/shot.svd");
    ASSERT_GE(bytes.size(), 1u + 152u);
    const auto word = [&](size_t offset) {
        const size_t at = 1 + offset;
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    const auto bitsOf = [](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits;
    };
    EXPECT_EQ(9, bytes[0]) << "the block follows the byte without alignment";
    EXPECT_EQ(bitsOf(1.5f), word(0));
    EXPECT_EQ(bitsOf(-2.f), word(4));
    EXPECT_EQ(bitsOf(-1.f), word(92));
    EXPECT_EQ(2u, word(96));
    EXPECT_EQ(uint32_t(-7), word(112));
    EXPECT_EQ((std::vector<unsigned char>{1, 0, 0, 0, 1, 0, 0, 0}),
              std::vector<unsigned char>(bytes.begin() + 1 + 116, bytes.begin() + 1 + 124));
    EXPECT_EQ(bitsOf(3.7f), word(124));
    EXPECT_EQ(500u, word(136));
    EXPECT_EQ(uint32_t(-1), word(148));

    std::vector<unsigned char> padded = bytes;
    padded[1 + 121] = padded[1 + 122] = padded[1 + 123] = 0x5C;
    ASSERT_TRUE(kvtest::writeFile("data/shot.svd", padded));
    Projectile copy(3);
    {
        RTSStream in(RTSStream::MODE_READ, "shot.svd");
        quarn::u8 first = 0;
        in >> first >> copy;
        EXPECT_FALSE(in.HasError());
    }
    shot.m_state.padding[0] = shot.m_state.padding[1] = shot.m_state.padding[2] = 0;
    EXPECT_EQ(0, std::memcmp(static_cast<const void*>(&shot.m_state), static_cast<const void*>(&copy.m_state),
                             sizeof(copy.m_state)));
}

// Every fence with the id goes, with its sound at the middle of its ends;
// an unknown id removes nothing.
TEST_F(ProjectileTest, DestroyLaserFenceRemovesEveryFenceWithTheId) {
    game->SetLaserFence(5, 1, vector3df(0, 0, 0), vector3df(400, 0, 0), 1000, 500);
    game->SetLaserFence(6, 1, vector3df(0, 0, 0), vector3df(0, 400, 0), 1000, 500);
    game->SetLaserFence(5, 2, vector3df(200, 200, 0), vector3df(600, 200, 0), 800, 300);
    ASSERT_EQ(3u, game->m_laserFences.size());
    EXPECT_EQ(1000, game->m_laserFences[0].countdown);
    EXPECT_EQ(2, game->m_laserFences[2].scriptValue);
    game->DestroyLaserFence(7);
    EXPECT_EQ(3u, game->m_laserFences.size());
    game->DestroyLaserFence(5);
    ASSERT_EQ(1u, game->m_laserFences.size());
    EXPECT_EQ(6, game->m_laserFences[0].id);
    EXPECT_EQ(1, host.Log().Count("sound sfx_laser_barrier_deactivate 200 0"));
    EXPECT_EQ(1, host.Log().Count("sound sfx_laser_barrier_deactivate 400 200"));
}

} // namespace
