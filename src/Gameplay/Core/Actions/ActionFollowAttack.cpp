/*
 * Does no fighting itself: Start hands the work to orders pushed on the owner's stack, and Run
 * watches the front of that stack to learn when they are gone.
 */
#include "Gameplay/Core/Actions/ActionFollowAttack.h"

#include "Gameplay/Core/Actions/ActionAggressiveFollow.h"
#include "Gameplay/Core/Actions/ActionAttack.h"

#include "Gameplay/Core/Entities/Entity.h"

void ActionFollowAttack::Start(const ManagedPtr<Entity>& target) {
    m_target = target;
    Entity* owner = m_entity.get();
    if (!owner)
        return;
    if (!owner->IsTurret()) {
        ActionAggressiveFollow* chase = new ActionAggressiveFollow;
        owner->PushAction(chase);
        chase->Start(target);
    }
    // Pushed after the chase, so the attack lies above it.
    ActionAttack* attack = new ActionAttack(false);
    owner->PushAction(attack);
    attack->Start(target);
}

int ActionFollowAttack::Run(quarn::u32 dt) {
    const Entity* owner = m_entity.get();
    // A missing owner or an empty stack also falls through to End.
    if (owner && !owner->m_actions.empty() && owner->m_actions.front() != this)
        return E_RESULT_RUN_BELOW;
    return End(dt);
}

int ActionFollowAttack::End(quarn::u32) {
    if (Entity* owner = m_entity.get())
        owner->m_aiWord1 = 0;
    return E_RESULT_DONE;
}

int ActionFollowAttack::GetTargetId() const { return m_target ? m_target->m_id : -1; }
