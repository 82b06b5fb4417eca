/*
 * Finds each entity by id again on every comparison, so the sort handles plain numbers; a missing
 * manager, entity or queue measures 0 and goes ahead of busy buildings.
 */
#include "Gameplay/Core/Commands/ShorterQueueTimeP.h"

#include "Gameplay/Core/Actions/ActionTrainingResearch.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"

int ShorterQueueTimeP::QueueLength(int entityId) const {
    if (!m_game.m_entityManager)
        return 0;
    const ManagedPtr<Entity> entity = m_game.m_entityManager->FindEntity(entityId);
    if (!entity)
        return 0;
    // Create is false because measuring must not give a building a queue it lacks.
    const ActionTrainingResearch* queue =
        ActionTrainingResearch::From(entity->FindTrainingResearchBehavior(m_game, m_jobKind, false));
    return queue ? queue->ComputeQueueLengthMs(ActionTrainingResearch::JOB_BOTH) : 0;
}

bool ShorterQueueTimeP::operator()(int a, int b) const {
    const int lengthA = QueueLength(a);
    const int lengthB = QueueLength(b);
    if (lengthA != lengthB)
        return lengthA < lengthB;
    return a < b;
}
