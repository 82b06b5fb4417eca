/*
 * Counts down on the bombed entity and then damages it once. Run spends the time and, when it is
 * below 0, calls Explode and ends the behaviour. The effect and the sound depend on the match
 * host, but the damage does not, so the outcome is the same without one.
 */
#include "Gameplay/Core/Actions/ActionTimedBomb.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"

int ActionTimedBomb::Run(quarn::u32 dt) {
    Entity* target = m_entity.get();
    Game* game = Match();
    if (!target || !game || !game->m_entityManager)
        return E_RESULT_DONE;
    // With a duration of 100 and a dt of 50 the time goes 50, 0, -50, and the fourth call
    // explodes.
    if (m_timeLeft >= 0) {
        m_timeLeft -= int(dt);
        return E_RESULT_RUNNING;
    }
    Explode(*game, *target);
    return E_RESULT_DONE;
}

void ActionTimedBomb::Explode(Game& game, Entity& target) {
    if (game.m_level) {
        // Visibility decides only on the effect; the sound asks just for a local player.
        if (target.m_visible) {
            quarn::core::vector3df at = target.m_position;
            at.Z += float(EXPLOSION_RAISE);
            game.m_level->StartExplosionEffect(EXPLOSION_EFFECT, at);
        }
        if (game.GetPlayerById(game.m_mainPlayerId, true))
            game.m_level->PlaySoundEvent("sfx_slammer_demolition_explode", target.m_position, false);
    }
    // The player number was stored with the bomb and no attacking entity is named, so the unit
    // that planted it need not exist any more.
    target.DamageEntity(*game.m_entityManager, m_attackerPlayer, ManagedPtr<Entity>(), m_damage, 1.f);
}

float ActionTimedBomb::GetTimeLeftFactor() const {
    return m_duration != 0 ? float(m_timeLeft) / float(m_duration) : 0.f;
}

void ActionTimedBomb::VisitState(IStateSink& sink) const {
    sink.Int("duration", m_duration);
    sink.Int("timeLeft", m_timeLeft);
    sink.Int("damage", m_damage);
    sink.Int("attackerPlayer", m_attackerPlayer);
}

void ActionTimedBomb::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_timeLeft) << quarn::s32(m_damage) << quarn::s32(m_attackerPlayer) << quarn::s32(m_duration);
}

// The values come in the writer's order, which differs from the order of the fields. They go into
// locals first, so a failed read leaves the bomb's own values as they were.
bool ActionTimedBomb::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 timeLeft = 0, damage = 0, attacker = 0, duration = 0;
    stream >> timeLeft >> damage >> attacker >> duration;
    if (stream.HasError())
        return false;
    m_timeLeft = timeLeft;
    m_damage = damage;
    m_attackerPlayer = attacker;
    m_duration = duration;
    return true;
}
