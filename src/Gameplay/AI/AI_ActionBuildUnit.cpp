/*
 * Splits training a unit into a claim and a payment. Start has to come before Run, since a Run
 * without a producer ends the action at once, which also covers a producer lost during the wait.
 * While resources are short the producer stays reserved.
 */
#include "Gameplay/AI/AI_ActionBuildUnit.h"

#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/AI/AI_Production.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include "Application/Data/RTSStream.h"

void AI_ActionBuildUnit::Start() {
    m_unit = AI_Production::FindIdleProducer(*m_executor, m_templateId);
    if (Entity* producer = m_unit.get())
        producer->m_aiWord1 = AI_Executor::RESERVED_PRODUCER;
    m_cost = m_executor->CostOf(m_templateId);
}

int AI_ActionBuildUnit::Run() {
    Entity* producer = m_unit.get();
    if (!producer)
        return RESULT_DONE;
    const GamePlayer* player = m_executor->GetPlayer();
    if (!player)
        return RESULT_FAILED;
    // With no energy building, a cost of 50 against 30 stored could never be met by waiting.
    if (!m_executor->HasEnergyBuilding() && m_cost.energy > player->energy)
        return RESULT_FAILED;
    if (!m_executor->CheckResources(m_templateId))
        return RESULT_KEEP;
    // A queue that took nothing leaves the producer free, not reserved for good.
    const bool queued = m_executor->BuildUnit(m_unit, m_templateId);
    // The handle is resolved again, since BuildUnit ran after the first lookup.
    if (Entity* still = m_unit.get())
        still->m_aiWord1 = queued ? AI_Executor::RESERVED_PRODUCING : AI_Executor::RESERVED_NONE;
    return RESULT_DONE;
}

void AI_ActionBuildUnit::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_templateId);
}

bool AI_ActionBuildUnit::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    return ReadTemplate(stream, m_templateId, true);
}
