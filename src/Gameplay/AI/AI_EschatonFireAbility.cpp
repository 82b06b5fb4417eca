/*
 * Keeps a unit near the closest enemy on the ground for a limited time. Each run takes the tick's
 * length off the timer, searches the enemy's units and, failing those, its buildings, and sends
 * the unit towards the find when it is too far away. The continuation carries the remaining time
 * across a save.
 */
#include "Gameplay/AI/AI_EschatonFireAbility.h"

#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

#include <cfloat>

namespace {

// The unit follows its target while it is farther than 400 units (squared).
const float kFollowSquared = 160000.f;

float DistanceSquared3D(const Entity& a, const Entity& b) {
    const quarn::core::vector3df d = a.m_position - b.m_position;
    return d.X * d.X + d.Y * d.Y + d.Z * d.Z;
}

// The nearest entity of the list on the ground, strictly nearer than best.
const Entity* NearestOnGround(const CHandleList& list, const Entity& from, float& best) {
    const Entity* nearest = nullptr;
    for (const ManagedPtr<Entity>& handle : list) {
        const Entity* e = handle.get();
        if (!e || e->m_layer != EML_GROUND)
            continue;
        const float squared = DistanceSquared3D(*e, from);
        // The strict comparison keeps the first of two equally near entities.
        if (squared < best) {
            best = squared;
            nearest = e;
        }
    }
    return nearest;
}

} // namespace

int AI_EschatonFireAbility::Run() {
    Entity* unit = m_unit.get();
    if (!unit)
        return RESULT_DONE;
    m_timer -= m_executor->TickLength();
    // With ticks of 100 ms, run 250 brings 25000 to exactly 0 and still follows; run 251 goes
    // below 0, frees the unit and ends the action.
    if (m_timer < 0) {
        unit->m_aiWord1 = AI_Executor::RESERVED_NONE;
        return RESULT_DONE;
    }
    const Game* game = m_executor->GetGame();
    const GamePlayer* enemy = game ? game->GetPlayerById(m_executor->m_enemyId, true) : nullptr;
    if (!enemy)
        return RESULT_KEEP;
    float best = FLT_MAX;
    const Entity* target = NearestOnGround(enemy->units, *unit, best);
    // A failed search leaves best at FLT_MAX, so the buildings start without a distance limit.
    if (!target)
        target = NearestOnGround(enemy->buildings, *unit, best);
    // At exactly 400 units no order is given. While the target is farther, each run orders the
    // unit to the target's current position.
    if (target && best > kFollowSquared)
        m_executor->OrderUnit(m_unit, target->m_position.X, target->m_position.Y, false);
    return RESULT_KEEP;
}

void AI_EschatonFireAbility::VisitState(IStateSink& sink) const {
    AI_Action::VisitState(sink);
    sink.Int("m_timer", m_timer);
}

void AI_EschatonFireAbility::WriteContinuation(RTSStream& stream) const { stream << int32_t(m_timer); }

bool AI_EschatonFireAbility::ReadContinuation(RTSStream& stream) {
    // Reading into a local leaves m_timer unchanged when the value is refused.
    int32_t timer = 0;
    stream >> timer;
    if (stream.HasError())
        return false;
    // A follower lives from FOLLOW_MS down to 0 and goes below it: no other
    // time was ever written.
    if (timer < 0 || timer > FOLLOW_MS) {
        CGameLog::error("Computer player: a laser array's follow time of %d ms is outside 0 to %d", int(timer),
                        int(FOLLOW_MS));
        return false;
    }
    m_timer = timer;
    return true;
}
