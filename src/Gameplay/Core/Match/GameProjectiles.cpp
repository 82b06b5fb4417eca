#include "Gameplay/Core/Match/Game.h"

#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Match/IMatchHost.h"

#include <new>

namespace {

// A lightning of a unit jumps this far, this many times more.
const int kLightningRadius = 1000;
const int kLightningJumps = 5;

} // namespace

Projectile* Game::AllocFreeProjectile(int id) {
    Projectile** link = &m_freeProjectiles;
    if (!*link)
        return nullptr;
    if (id >= 0 && id != (*link)->m_id) {
        while (*link && (*link)->m_id != id)
            link = &(*link)->m_next;
        if (!*link)
            return nullptr;
    }
    Projectile* projectile = *link;
    *link = projectile->m_next;
    // Cleaned in place: the same slot and id, everything else as new.
    const int keptId = projectile->m_id;
    projectile->~Projectile();
    new (projectile) Projectile(keptId);
    projectile->m_next = m_activeProjectiles;
    m_activeProjectiles = projectile;
    return projectile;
}

// Cleaned and in id order, not as it finished at the head: the pool then
// follows from which projectiles fly, which a saved game holds, and never
// from how or in which order earlier ones finished, which it does not. A
// loaded match hands out the same projectile next as the match that was
// saved, and a free projectile holds no entity.
void Game::ReleaseProjectile(Projectile* projectile) {
    const int keptId = projectile->m_id;
    projectile->~Projectile();
    new (projectile) Projectile(keptId);
    Projectile** link = &m_freeProjectiles;
    while (*link && (*link)->m_id < projectile->m_id)
        link = &(*link)->m_next;
    projectile->m_next = *link;
    *link = projectile;
}

void Game::InitProjectile(const ManagedPtr<Entity>& shooter, const ManagedPtr<Entity>& target,
                          const WeaponProps* weapon) {
    const Entity* from = shooter.get();
    const Entity* to = target.get();
    if (!from || !to || !weapon)
        return;
    Projectile* projectile = AllocFreeProjectile(-1);
    if (!projectile)
        return;
    projectile->InitProjectile(*this, from->m_position, shooter, to->m_position, target, weapon->warheadType,
                               weapon->projectileType, weapon, -1);
    if (weapon->projectileType == PROJECTILE_LIGHTNING) {
        projectile->m_state.radius = kLightningRadius;
        projectile->m_state.chainJumps = kLightningJumps;
    }
}

Projectile* Game::FindFlyingProjectile(int id) const {
    for (Projectile* p = m_activeProjectiles; p; p = p->m_next)
        if (p->m_id == id)
            return p;
    return nullptr;
}

void Game::SetLaserFence(int id, int value, const quarn::core::vector3df& a, const quarn::core::vector3df& b,
                         int onTime, int offTime) {
    LaserFence fence;
    fence.id = id;
    fence.pointA = a;
    fence.pointB = b;
    fence.onTime = onTime;
    fence.offTime = offTime;
    fence.countdown = onTime;
    // A new fence starts off; its first countdown is its on time.
    fence.active = 0;
    fence.scriptValue = value;
    m_laserFences.push_back(fence);
    if (m_level)
        m_level->AddFenceEffect(int(m_laserFences.size()) - 1);
}

void Game::DestroyLaserFence(int id) {
    for (size_t i = 0; i < m_laserFences.size();) {
        const LaserFence& fence = m_laserFences[i];
        if (fence.id != id) {
            ++i;
            continue;
        }
        if (m_level) {
            const quarn::core::vector3df middle((fence.pointA.X + fence.pointB.X) * 0.5f,
                                                (fence.pointA.Y + fence.pointB.Y) * 0.5f,
                                                (fence.pointA.Z + fence.pointB.Z) * 0.5f);
            m_level->PlaySoundEvent("sfx_laser_barrier_deactivate", middle, true);
            m_level->RemoveFenceEffect(int(i));
        }
        m_laserFences.erase(m_laserFences.begin() + std::ptrdiff_t(i));
    }
}
