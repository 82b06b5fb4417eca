/*
 * Each run goes through the damaged buildings, and for each through the workers, until one worker
 * settles the matter: one already repairing ends the run, a free one is claimed and sent. The
 * reservation code on the worker is what later runs recognise it by; the action keeps no state of
 * its own here.
 */
#include "Gameplay/AI/AI_RepairBase.h"

#include "Gameplay/AI/AI_ActionBuildUnit.h"
#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Players/GamePlayer.h"

namespace {

// The maximum loses any fraction before the comparison: with a maximum of 100.5, health 100.2 is
// not below 100 and needs no repair. Unfinished buildings do not count as damaged.
bool IsDamaged(const Entity& building) {
    return building.m_health < float(int(building.m_maxHealth)) && building.m_constructionLeft == 0;
}

} // namespace

int AI_RepairBase::Run() {
    const GamePlayer* player = m_executor->GetPlayer();
    if (!player)
        return RESULT_KEEP;
    for (const ManagedPtr<Entity>& buildingHandle : player->buildings) {
        const Entity* building = buildingHandle.get();
        if (!building || !IsDamaged(*building))
            continue;
        for (const ManagedPtr<Entity>& handle : player->units) {
            Entity* unit = handle.get();
            if (!unit || !unit->IsWorker())
                continue;
            if (unit->m_aiWord1 == AI_Executor::RESERVED_REPAIRER)
                return RESULT_KEEP;
            // A worker reserved for another job, such as scouting, is passed over.
            if (unit->m_aiWord1 != AI_Executor::RESERVED_NONE)
                continue;
            unit->m_aiWord1 = AI_Executor::RESERVED_REPAIRER;
            if (Command* repair = m_executor->StaticCommand("Repair", Command::FLAG_UNCHECKED)) {
                repair->Entities().AddEntity(handle);
                if (int32_t* target = repair->IntValue(0))
                    *target = building->m_id;
                m_executor->Execute(*repair);
            }
            // The repair order gives the code back when it ends; no order, no claim.
            if (Entity* repairer = handle.get())
                if (!repairer->FindActionByType(ACTION_REPAIR))
                    repairer->m_aiWord1 = AI_Executor::RESERVED_NONE;
            return RESULT_KEEP;
        }
        // Reached when no worker was free or repairing. The loop goes on, so three damaged
        // buildings add three of these actions in one run.
        AI_ActionBuildUnit* worker = new AI_ActionBuildUnit(m_executor->Equivalent(UNIT_PACKBOT));
        m_executor->AddAction(worker);
        worker->Start();
    }
    return RESULT_KEEP;
}
