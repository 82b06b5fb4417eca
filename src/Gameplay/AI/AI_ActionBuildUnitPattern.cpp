/*
 * Works on the front template alone: resources are checked, then a producer is looked up, and only
 * then does the entry leave the list. While either is lacking nothing moves, so a costly entry
 * holds back the ones behind it.
 */
#include "Gameplay/AI/AI_ActionBuildUnitPattern.h"

#include "Gameplay/AI/AI_ActionRandomUnitBuilder.h"
#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/AI/AI_Production.h"

#include "Gameplay/Core/Entities/Entity.h"

#include "Application/Data/RTSStream.h"

int AI_ActionBuildUnitPattern::Run() {
    if (m_pattern.empty()) {
        m_executor->AddAction(new AI_ActionRandomUnitBuilder(-1));
        return RESULT_DONE;
    }
    const int next = m_pattern.front();
    if (!m_executor->CheckResources(next))
        return RESULT_KEEP;
    const ManagedPtr<Entity> producer = AI_Production::FindIdleProducer(*m_executor, next);
    if (!producer)
        return RESULT_KEEP;
    // Removed before the outcome is known: from 5, 7, 9 the next run goes on with 7, whether or
    // not the queue took 5.
    m_pattern.erase(m_pattern.begin());
    const bool queued = m_executor->BuildUnit(producer, next);
    if (Entity* building = producer.get())
        building->m_aiWord1 = queued ? AI_Executor::RESERVED_PRODUCING : AI_Executor::RESERVED_NONE;
    return RESULT_KEEP;
}

void AI_ActionBuildUnitPattern::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << quarn::u32(m_pattern.size());
    for (int templateId : m_pattern)
        stream << int32_t(templateId);
}

bool AI_ActionBuildUnitPattern::read_from_stream(RTSStream& stream) {
    quarn::u32 count = 0;
    if (!AI_Action::read_from_stream(stream) || !ReadCount(stream, MAX_SAVED_TEMPLATES, "unit templates", count))
        return false;
    // Sized first and filled in place; one template that fails to read fails the whole action.
    m_pattern.assign(count, 0);
    for (int& templateId : m_pattern)
        if (!ReadTemplate(stream, templateId, false))
            return false;
    return true;
}
