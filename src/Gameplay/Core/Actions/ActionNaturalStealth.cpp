/*
 * Drains m_stealthValue by dt while it is 1 or more, and conceals the owner on runs that find it
 * lower.
 */
#include "Gameplay/Core/Actions/ActionNaturalStealth.h"

#include "Gameplay/Core/Entities/Entity.h"

int ActionNaturalStealth::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    if (!owner)
        return E_RESULT_DONE;
    if (owner->m_stealthValue >= 1) {
        owner->m_stealthValue -= int(dt);
        owner->m_stealthed = 0;
    } else {
        owner->m_stealthed = 1;
    }
    return E_RESULT_RUNNING;
}
