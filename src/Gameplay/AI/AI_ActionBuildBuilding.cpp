/*
 * Carries one building order through several runs: one finds the builder and notes the cost, later
 * ones check the builder, the energy and the resources, then place. RunBuild holds these steps for
 * both kinds of order, and only Place differs between them.
 */
#include "Gameplay/AI/AI_ActionBuildBuilding.h"

#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include "Application/Data/RTSStream.h"

int AI_ActionBuildBuilding::Run() { return RunBuild(false); }

int AI_ActionBuildBuilding::RunBuild(bool fixedSite) {
    Entity* builder = m_unit.get();
    if (!builder) {
        m_unit = m_executor->FindWorkerToBuildThis(m_templateId);
        m_cost = m_executor->CostOf(m_templateId);
        return RESULT_KEEP;
    }
    if (!fixedSite && builder->m_aiWord1 != AI_Executor::RESERVED_BUILDER) {
        m_unit = ManagedPtr<Entity>();
        return RESULT_KEEP;
    }
    const GamePlayer* player = m_executor->GetPlayer();
    if (!player)
        return RESULT_FAILED;
    // Waiting is pointless when no energy comes in: a cost of 100 against 80 stored ends the order
    // here.
    if (!m_executor->HasEnergyBuilding() && m_cost.energy > player->energy)
        return RESULT_FAILED;
    if (m_executor->CheckResources(m_templateId)) {
        // A builder that got no order is handed back; whoever ordered the
        // building asks again later.
        if (!Place())
            if (Entity* idle = m_unit.get())
                if (idle->m_aiWord1 == AI_Executor::RESERVED_BUILDER)
                    idle->m_aiWord1 = AI_Executor::RESERVED_NONE;
        return RESULT_DONE;
    }
    // Lets the worker go while the player saves up. Without a fixed site the next run sees the
    // changed code and drops the handle, and the one after searches again.
    builder->m_aiWord1 = AI_Executor::RESERVED_NONE;
    return RESULT_KEEP;
}

bool AI_ActionBuildBuilding::Place() { return m_executor->PlaceBuilding(m_unit, m_templateId); }

void AI_ActionBuildBuilding::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_templateId);
}

bool AI_ActionBuildBuilding::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    return ReadTemplate(stream, m_templateId, false);
}
