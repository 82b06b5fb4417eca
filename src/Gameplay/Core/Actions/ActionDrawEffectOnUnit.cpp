/*
 * Keeps an effect drawn at its owner's position until a timer runs out. Start stores the effect id
 * and draws once; Run counts down and draws again at the current position, and the destructor
 * hands the instance back to the level.
 */
#include "Gameplay/Core/Actions/ActionDrawEffectOnUnit.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"

ActionDrawEffectOnUnit::~ActionDrawEffectOnUnit() {
    Game* game = Match();
    if (m_effect && game && game->m_level)
        game->m_level->FreeEffect(m_effect);
}

void ActionDrawEffectOnUnit::Draw() {
    Game* game = Match();
    const Entity* owner = m_entity.get();
    // The current instance is passed in and replaced by the one returned, so m_effect holds the
    // instance the destructor must free.
    if (game && game->m_level && owner)
        m_effect = game->m_level->DrawEffectAtPos(m_effectId, owner->m_position, m_effect);
}

void ActionDrawEffectOnUnit::Start(int effectId) {
    m_effectId = effectId;
    Draw();
}

int ActionDrawEffectOnUnit::Run(quarn::u32 dt) {
    // The time is checked before it is reduced: 30 ms with 16 ms ticks goes 30, 14, -2, and the
    // third run ends it.
    if (m_timeLeft <= 0)
        return E_RESULT_DONE;
    m_timeLeft -= int(dt);
    Draw();
    return E_RESULT_RUNNING;
}

void ActionDrawEffectOnUnit::VisitState(IStateSink& sink) const {
    sink.Int("timeLeft", m_timeLeft);
    sink.Int("effectId", m_effectId);
}

void ActionDrawEffectOnUnit::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_timeLeft) << quarn::s32(m_effectId);
}

bool ActionDrawEffectOnUnit::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 timeLeft = 0, effectId = 0;
    stream >> timeLeft >> effectId;
    if (stream.HasError())
        return false;
    m_timeLeft = timeLeft;
    m_effectId = effectId;
    return true;
}
