#include "Gameplay/Core/Actions/ActionIdle.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/IStateSink.h"

void ActionIdle::Start(quarn::u32) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (owner && game && game->m_entityManager && owner->m_constructionLeft == 0)
        owner->SetAnim(*game->m_entityManager, ANIM_IDLE, true, true, true);
}

int ActionIdle::Run(quarn::u32 dt) {
    m_idleTime += int(dt);
    return E_RESULT_IDLE;
}

// The start tick is read only by Start, before any tick runs the order.
void ActionIdle::VisitState(IStateSink& sink) const { sink.Int("idleTime", m_idleTime); }
