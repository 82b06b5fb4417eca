/*
 * Holds a unit still for a time and undoes the presentation afterwards. StunEntity is the entry
 * point: it either prolongs a running stun or pushes and starts a new one. Start freezes the model
 * and draws the effect, Run waits for the countdown, and Release reverses both, called from Run at
 * the end and from the destructor.
 */
#include "Gameplay/Core/Actions/ActionStun.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"

ActionStun::~ActionStun() { Release(); }

void ActionStun::StunEntity(Entity& entity, int ms) {
    if (Action* running = entity.FindActionByType(ACTION_STUN)) {
        static_cast<ActionStun*>(running)->ResetTimer(ms);
        return;
    }
    ActionStun* stun = new ActionStun;
    // Pushed before it is started, because Start works on the owner held in m_entity.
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

// Runs twice for a stun that ends normally, from Run and again from the destructor. Clearing the
// effect pointer and the flag makes the second call do nothing, so the effect is not freed twice.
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
    if (!CountDown(dt))
        return E_RESULT_RUNNING;
    Release();
    Game* game = Match();
    if (Entity* owner = m_entity.get())
        if (game && game->m_entityManager)
            owner->ResumeAttackSound(*game->m_entityManager);
    return E_RESULT_DONE;
}
