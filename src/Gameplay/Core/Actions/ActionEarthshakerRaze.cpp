/*
 * Drives the strike as a small state machine paced by the owner's animations: Run ignores its time
 * argument and asks each tick whether the current animation has finished. The first finish makes
 * Fire launch the projectile and start the second animation; the next one releases the unit and
 * ends the order. m_phase tells the two finishes apart, so it is saved along with the blast
 * values.
 */
#include "Gameplay/Core/Actions/ActionEarthshakerRaze.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

#include "quarn/core/quaternion.h"

using quarn::core::quaternion;
using quarn::core::vector2df;
using quarn::core::vector3df;

ActionEarthshakerRaze::ActionEarthshakerRaze(const vector2df& point, int blastRadius, int blastDamage)
    : m_blastRadius(blastRadius), m_blastDamage(blastDamage), m_phase(PHASE_WINDING_UP) {
    m_point = point;
}

ActionEarthshakerRaze::~ActionEarthshakerRaze() {
    if (Entity* owner = m_entity.get())
        owner->m_blocked = 0;
}

// If the owner, match or entity manager is missing, the busy flag stays untouched, and the same
// test in Run ends the order.
void ActionEarthshakerRaze::Start() {
    Entity* owner = m_entity.get();
    Game* game = Match();
    m_phase = PHASE_WINDING_UP;
    if (!owner || !game || !game->m_entityManager)
        return;
    owner->m_blocked = 1;
    owner->SetAnim(*game->m_entityManager, ANIM_RANGE, false, true, true);
}

vector3df ActionEarthshakerRaze::TurnHalfway(const vector3df& facing, const vector2df& from, const vector2df& to) {
    vector3df wanted(to.X - from.X, to.Y - from.Y, facing.Z);
    wanted.normalize();
    quaternion arc;
    arc.rotationFromTo(facing, wanted);
    quaternion half;
    // Slerping from no rotation to the full arc at 0.5 gives half the turn: facing (1, 0, 0) with
    // the point along +Y becomes about (0.71, 0.71, 0).
    half.slerp(quaternion(), arc, 0.5f);
    return half * facing;
}

// Needs the entity manager, which Run has checked. With no free projectile the blow is skipped,
// but animation and phase still advance, so the order can end.
void ActionEarthshakerRaze::Fire(Game& game, Entity& owner) {
    if (Projectile* strike = game.AllocFreeProjectile(-1)) {
        const float ground = game.m_terrain ? game.m_terrain->GetGroundUnitZ(m_point.X, m_point.Y) : 0.f;
        // Start and impact share x and y, so the strike drops vertically: over ground at 120 it
        // starts at 4620.
        const vector3df from(m_point.X, m_point.Y, ground + float(STRIKE_HEIGHT));
        const vector3df at(m_point.X, m_point.Y, ground);
        strike->InitProjectile(game, from, owner.m_self, at, ManagedPtr<Entity>(), STRIKE_WARHEAD, PROJECTILE_FAST_BOMB,
                               nullptr, -1);
        // Set after InitProjectile so that this order's values are the ones that stand.
        strike->m_state.radius = m_blastRadius;
        strike->m_damage = m_blastDamage;
        strike->m_state.impactSound = IMPACT_SOUND;
    }
    owner.SetAnim(*game.m_entityManager, ANIM_TRANSFORM, false, true, true);
    m_phase = PHASE_FIRED;
}

int ActionEarthshakerRaze::Run(quarn::u32) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game || !game->m_entityManager)
        return E_RESULT_DONE;
    // Sampled once, before Fire changes the animation. The fired test must stay ahead of the
    // firing step: the other way round, this same value would end the order in the tick it fired.
    const bool finished = owner->IsCurrentAnimFinished();
    if (m_phase == PHASE_FIRED && finished) {
        owner->m_blocked = 0;
        owner->SetAnim(*game->m_entityManager, ANIM_IDLE, true, true, true);
        return E_RESULT_DONE;
    }
    if (m_phase == PHASE_WINDING_UP && finished)
        Fire(*game, *owner);
    owner->m_direction = TurnHalfway(owner->m_direction, owner->GetPos2D(), m_point);
    return E_RESULT_RUNNING;
}

void ActionEarthshakerRaze::VisitState(IStateSink& sink) const {
    sink.Int("blastRadius", m_blastRadius);
    sink.Int("blastDamage", m_blastDamage);
    sink.Int("phase", m_phase);
}

void ActionEarthshakerRaze::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_blastRadius) << quarn::s32(m_blastDamage) << quarn::s32(m_phase);
}

bool ActionEarthshakerRaze::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 radius = 0, damage = 0, phase = 0;
    stream >> radius >> damage >> phase;
    if (stream.HasError())
        return false;
    // Another phase would match neither branch of Run, leaving the unit busy with an order that
    // never ends.
    if (phase != PHASE_WINDING_UP && phase != PHASE_FIRED) {
        CGameLog::error("Saved raze in phase %d: refused", int(phase));
        return false;
    }
    m_blastRadius = radius;
    m_blastDamage = damage;
    m_phase = phase;
    return true;
}
