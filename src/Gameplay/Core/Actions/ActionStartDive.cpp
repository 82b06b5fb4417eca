/*
 * Sends a unit into its target in two stages: Start orders a walk to a spot beside it, then Run
 * closes the remaining distance in a straight line until the hit damages the target and kills the
 * diver. Both look the target up afresh through its handle, and Run ends the order once either
 * unit is gone. The damage is the one value this class adds to the saved action.
 */
#include "Gameplay/Core/Actions/ActionStartDive.h"

#include "Gameplay/Core/Actions/ActionDeath.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/RTSStream.h"

using quarn::core::vector2df;
using quarn::core::vector3df;

ActionStartDive::ActionStartDive(const ManagedPtr<Entity>& target, int damage) : m_damage(damage) {
    m_target = target;
}

void ActionStartDive::Start() {
    Entity* owner = m_entity.get();
    const Entity* target = m_target.get();
    Game* game = Match();
    if (!owner || !target || !game || !game->m_entityManager)
        return;
    owner->m_targetId = target->m_id;
    vector2df spot = target->GetPos2D();
    // Without a terrain the walk's goal is the target's own position.
    if (game->m_terrain)
        game->m_terrain->GetClosestPosition(m_entity, m_target, spot);
    owner->IssueMoveAction(*game->m_entityManager, spot, true, nullptr);
}

int ActionStartDive::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    Entity* target = m_target.get();
    Game* game = Match();
    if (!target || !owner || !game || !game->m_entityManager)
        return E_RESULT_DONE;
    const vector3df v = target->m_position - owner->m_position;
    const float length = v.getLength();
    if (length < float(HIT_DISTANCE)) {
        IMatchHost* level = game->m_level;
        if (level && game->GetPlayerById(game->m_mainPlayerId, true))
            level->PlaySoundEvent("sfx_banekite_deathdive_dive", target->m_position, false);
        // The empty handle names no attacking entity; the damage goes in under the diver's player
        // number.
        target->DamageEntity(*game->m_entityManager, owner->m_playerId, ManagedPtr<Entity>(), m_damage, 1.f);
        owner->SetHealth(float(DIVER_HEALTH));
        ActionDeath* death = new ActionDeath;
        owner->PushAction(death);
        death->Start();
        return E_RESULT_RUNNING;
    }
    // The length is at least 200 here, so this never divides by zero. With a dt of 50 the step is
    // 100 units: from 250 away the diver comes to 150 and hits a standing target on the next tick.
    const vector3df step = v * (1.f / length);
    owner->m_position += step * float(DIVE_SPEED * int(dt));
    owner->m_direction = step;
    return E_RESULT_RUNNING;
}

void ActionStartDive::VisitState(IStateSink& sink) const { sink.Int("damage", m_damage); }

void ActionStartDive::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_damage);
}

bool ActionStartDive::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 damage = 0;
    stream >> damage;
    if (stream.HasError())
        return false;
    m_damage = damage;
    return true;
}
