#include "Gameplay/Core/Actions/ActionStun.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"

ActionStun::~ActionStun() { Release(); }

void ActionStun::StunEntity(Entity& entity, int ms) {
    if (Action* running = entity.FindActionByType(ACTION_STUN)) {
        static_cast<ActionStun*>(running)->ResetTimer(ms);
        return;
    }
    ActionStun* stun = new ActionStun;
    entity.PushAction(stun);
    stun->Start(ms);
}

void ActionStun::Start(int ms) {
    m_timeLeft = ms;
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game)
        return;
    if (IMatchHost* level = game->m_level) {
        level->EnableEntityAnimation(owner->m_id, false);
        m_frozen = true;
        quarn::core::vector3df at = owner->m_position;
        at.Z += float(EFFECT_RAISE);
        m_effect = level->DrawStunEffect(at);
    }
    if (game->m_entityManager)
        owner->PauseAttackSound(*game->m_entityManager);
}

void ActionStun::ResetTimer(int ms) {
    if (ms > m_timeLeft)
        m_timeLeft = ms;
}

void ActionStun::Release() {
    Game* game = Match();
    IMatchHost* level = game ? game->m_level : nullptr;
    if (level && m_effect)
        level->FreeEffect(m_effect);
    m_effect = nullptr;
    const Entity* owner = m_entity.get();
    if (level && m_frozen && owner)
        level->EnableEntityAnimation(owner->m_id, true);
    m_frozen = false;
}

int ActionStun::Run(quarn::u32 dt) {
    m_timeLeft -= int(dt);
    if (m_timeLeft > 0)
        return E_RESULT_RUNNING;
    Release();
    Game* game = Match();
    if (Entity* owner = m_entity.get())
        if (game && game->m_entityManager)
            owner->ResumeAttackSound(*game->m_entityManager);
    return E_RESULT_DONE;
}

void ActionStun::VisitState(IStateSink& sink) const { sink.Int("timeLeft", m_timeLeft); }

void ActionStun::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_timeLeft);
}

bool ActionStun::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 timeLeft = 0;
    stream >> timeLeft;
    if (stream.HasError())
        return false;
    m_timeLeft = timeLeft;
    return true;
}
