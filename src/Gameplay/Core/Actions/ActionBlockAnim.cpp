/*
 * Sets the owner's m_blocked at Start and clears it when the countdown ends or the action is
 * destroyed, if the owner still exists by then.
 */
#include "Gameplay/Core/Actions/ActionBlockAnim.h"

#include "Gameplay/Core/Entities/Entity.h"

ActionBlockAnim::~ActionBlockAnim() {
    if (Entity* owner = m_entity.get())
        owner->m_blocked = 0;
}

void ActionBlockAnim::Start(int ms) {
    m_timeLeft = ms;
    if (Entity* owner = m_entity.get())
        owner->m_blocked = 1;
}

int ActionBlockAnim::Run(quarn::u32 dt) {
    if (!CountDown(dt))
        return E_RESULT_RUNNING;
    if (Entity* owner = m_entity.get())
        owner->m_blocked = 0;
    return E_RESULT_DONE;
}
