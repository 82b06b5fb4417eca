/*
 * Takes a unit through fuse, blast animation and death, with m_phase deciding what a Run does.
 * Start arms the fuse; Run counts it, calls Blast, waits for the animation and then hands over to
 * an ActionDeath kept in m_subAction. The action ends once that death reports E_RESULT_DESTROY.
 * The phase moves only forward until Start is called again.
 */
#include "Gameplay/Core/Actions/ActionSelfdestruct.h"

#include "Gameplay/Core/Actions/ActionDeath.h"
#include "Gameplay/Core/Match/EnemyUnits.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

#include <cstdint>

int ActionSelfdestruct::Start(quarn::u32, int radius, int damage) {
    m_radius = radius;
    m_damage = damage;
    m_ticks = 0;
    m_phase = PHASE_FUSE;
    return E_RESULT_RUNNING;
}

int ActionSelfdestruct::Run(quarn::u32 dt) {
    if (m_phase == PHASE_DYING) {
        // The death took the unit to the dead list: only it knows the owner now.
        const int result = m_subAction ? m_subAction->Run(dt) : int(E_RESULT_DESTROY);
        if (result != E_RESULT_DESTROY)
            return E_RESULT_RUNNING;
        delete m_subAction;
        m_subAction = nullptr;
        return End(dt);
    }
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game || !game->m_entityManager)
        return E_RESULT_DONE;
    if (m_phase == PHASE_FUSE) {
        // The fuse counts runs, not ms: dt plays no part. The blast falls in the run that brings
        // the count to FUSE_TICKS, and the animation is first looked at in the run after it.
        if (++m_ticks >= FUSE_TICKS)
            Blast(*game, *owner);
        return E_RESULT_RUNNING;
    }
    if (!owner->IsCurrentAnimFinished())
        return E_RESULT_RUNNING;
    m_phase = PHASE_DYING;
    ActionDeath* death = new ActionDeath;
    delete m_subAction;
    m_subAction = death;
    death->AttachToEntity(m_entity);
    death->Start();
    return E_RESULT_RUNNING;
}

void ActionSelfdestruct::Blast(Game& game, Entity& owner) {
    EntityManager& manager = *game.m_entityManager;
    // m_radius is in tiles, r in world units. An r of 50000 shows the need for 64 bits below: its
    // square, 2500000000, is past the largest 32-bit int, 2147483647.
    const int r = int(double(m_radius) * double(TILE_SIZE));
    // Squared in 64 bits: a radius from a script or a save may be large.
    const float reachSq = float(int64_t(r) * int64_t(r));
    const ManagedPtr<Entity> self = owner.m_self;
    // A unit the blast kills leaves its owner's list while it is walked.
    EntityManager::CListWalk walk(manager);
    ForEachEnemyUnit(game, owner, [&](const ManagedPtr<Entity>& handle) {
        Entity* unit = handle.get();
        if (!unit)
            return true;
        // The distance is taken in three dimensions, so height counts too, and a unit exactly on
        // the edge is hit. The damage is the same at any distance within reach.
        const quarn::core::vector3df d = unit->m_position - owner.m_position;
        if (reachSq >= d.X * d.X + d.Y * d.Y + d.Z * d.Z)
            unit->DamageEntity(manager, owner.m_playerId, self, m_damage, 1.f);
        return true;
    });
    owner.SetAnim(manager, ANIM_SELFDESTRUCT, false, true, true);
    owner.SetHealth(0.f);
    m_phase = PHASE_ANIMATION;
}

void ActionSelfdestruct::VisitState(IStateSink& sink) const {
    sink.Int("ticks", m_ticks);
    sink.Int("phase", m_phase);
    sink.Int("radius", m_radius);
    sink.Int("damage", m_damage);
}

void ActionSelfdestruct::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_ticks) << quarn::s32(m_phase) << quarn::s32(m_radius) << quarn::s32(m_damage);
}

bool ActionSelfdestruct::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 ticks = 0, phase = 0, radius = 0, damage = 0;
    stream >> ticks >> phase >> radius >> damage;
    if (stream.HasError())
        return false;
    // In the dying phase Run works through m_subAction alone, so a save in that phase without one
    // is refused, as is a phase outside the known range. The members are set only after these
    // tests and keep their values on a refusal.
    if (phase < PHASE_FUSE || phase > PHASE_DYING || (phase == PHASE_DYING && !m_subAction)) {
        CGameLog::error("Saved self-destruct in phase %d without its death: refused", int(phase));
        return false;
    }
    m_ticks = ticks;
    m_phase = phase;
    m_radius = radius;
    m_damage = damage;
    return true;
}
