/*
 * Spawns one fixed-laser projectile at the owner's position and holds the owner in an animation
 * until a countdown runs out. Start hands radius, damage and period to the projectile, so this
 * order applies no damage itself; Run counts down, animates and tends the loop sound. End marks
 * the projectile finished, silences the loop and returns the owner to idle.
 */
#include "Gameplay/Core/Actions/ActionLaserArray.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/IEntitySounds.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

// The laser keeps its projectile by pool id, not by address: a projectile
// that stopped on its own (its shooter gone) returns to the pool and may fly
// again for another shooter, so every use checks that the id still names
// this owner's fixed laser. The sound handle is the device's own: it is
// neither saved nor part of the state, and only the local player's view of
// the owner (m_visible) decides it.

namespace {

const char* const kLoopSound = "sfx_eschaton_laserarray";
const char* const kEndSound = "sfx_eschaton_laserarray_end";

} // namespace

// Covers an order deleted without End: the handle goes with the order, and nothing else here could
// stop the loop afterwards.
ActionLaserArray::~ActionLaserArray() { StopSound(); }

IEntitySounds* ActionLaserArray::Sounds() {
    Game* game = Match();
    return game && game->m_entityManager ? game->m_entityManager->GetSounds() : nullptr;
}

void ActionLaserArray::StopSound() {
    if (m_sound == 0)
        return;
    if (IEntitySounds* sounds = Sounds())
        sounds->Stop(m_sound);
    // Dropped even when there is no sound interface to ask, so a repeated call does nothing.
    m_sound = 0;
}

// Null covers a beam that is gone, an id now used by another shooter and a missing owner alike, so
// callers need a single test.
Projectile* ActionLaserArray::GetProjectile() const {
    const Game* game = Match();
    if (m_projectileId == NO_PROJECTILE || !game)
        return nullptr;
    Projectile* projectile = game->FindFlyingProjectile(m_projectileId);
    const Entity* owner = m_entity.get();
    if (!projectile || !owner || projectile->m_state.kind != PROJECTILE_FIXED_LASER ||
        projectile->m_shooter.get() != owner)
        return nullptr;
    return projectile;
}

int ActionLaserArray::Start(int radius, int damage, int period) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game)
        return E_RESULT_RUNNING;
    // Cleared first, so that when no projectile can be allocated no stale id remains; the order
    // then still runs its time, without a beam.
    m_projectileId = NO_PROJECTILE;
    if (Projectile* projectile = game->AllocFreeProjectile(-1)) {
        projectile->InitProjectile(*game, owner->m_position, m_entity, owner->m_position, ManagedPtr<Entity>(),
                                   WARHEAD_NONE, PROJECTILE_FIXED_LASER, nullptr, -1);
        // Written after InitProjectile, so nothing it sets up can overwrite these values.
        projectile->m_state.radius = radius;
        projectile->m_state.areaDamage = damage;
        projectile->m_state.timer = period;
        m_projectileId = projectile->m_id;
    }
    if (owner->m_visible) {
        if (IEntitySounds* sounds = Sounds())
            m_sound = sounds->PlayEvent(kLoopSound, owner->m_position);
    }
    return E_RESULT_RUNNING;
}

void ActionLaserArray::UpdateSound(const Entity& owner) {
    IEntitySounds* sounds = Sounds();
    if (!sounds)
        return;
    // Visibility is checked on each run: an owner leaving view loses the loop, and one coming into
    // view gets it started, even if Start was silent.
    if (!owner.m_visible)
        StopSound();
    else if (!sounds->IsPlaying(m_sound))
        m_sound = sounds->PlayEvent(kLoopSound, owner.m_position);
    // Zero after the stop above, when there is nothing left to move; otherwise the loop follows
    // the owner.
    if (m_sound != 0)
        sounds->SetPosition(m_sound, owner.m_position);
}

int ActionLaserArray::Run(quarn::u32 dt) {
    // Tested before the subtraction, so the order ends one run after the time is used up: with 100
    // ms left and 50 ms ticks, two runs leave 0 and the third calls End.
    if (m_timeLeft <= 0)
        return End(dt);
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game || !game->m_entityManager)
        return E_RESULT_DONE;
    owner->SetAnim(*game->m_entityManager, ANIM_ONFIRE, true, true, true);
    m_timeLeft -= int(dt);
    UpdateSound(*owner);
    return E_RESULT_RUNNING;
}

int ActionLaserArray::End(quarn::u32) {
    // Looked up through GetProjectile so that a reused id never finishes another shooter's
    // projectile.
    if (Projectile* projectile = GetProjectile())
        projectile->m_state.finished = 1;
    m_projectileId = NO_PROJECTILE;
    // Comes before the early return below, so the loop stops even when the owner or the match is
    // gone.
    StopSound();
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game || !game->m_entityManager)
        return E_RESULT_DONE;
    owner->SetAnim(*game->m_entityManager, ANIM_IDLE, true, true, true);
    if (owner->m_visible) {
        if (IEntitySounds* sounds = Sounds())
            sounds->PlayEvent(kEndSound, owner->m_position);
    }
    return E_RESULT_DONE;
}

void ActionLaserArray::VisitState(IStateSink& sink) const {
    sink.Int("timeLeft", m_timeLeft);
    sink.Int("projectile", m_projectileId);
}

void ActionLaserArray::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_timeLeft) << quarn::s32(m_projectileId);
}

bool ActionLaserArray::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    // Read into locals first, so a failed or refused load leaves the countdown and the id as they
    // were; the base fields have been read by then.
    quarn::s32 timeLeft = 0, projectile = NO_PROJECTILE;
    stream >> timeLeft >> projectile;
    if (stream.HasError())
        return false;
    // NO_PROJECTILE itself is valid, since an order without a beam saves it; only ids below it are
    // refused.
    if (projectile < NO_PROJECTILE) {
        CGameLog::error("Saved laser array with projectile id %d: refused", int(projectile));
        return false;
    }
    m_timeLeft = timeLeft;
    m_projectileId = projectile;
    return true;
}
