/*
 * Takes one job per run, by priority: an exhausted building first, then an understaffed refinery,
 * then an understaffed energy building. Each job returns at once, so later ones wait for another
 * run. The workers' reservation codes are the state shared between runs, as they tell FillThis who
 * is already on the way.
 */
#include "Gameplay/AI/AI_ActionCheckMinesFull.h"

#include "Gameplay/AI/AI_ActionBuildUnit.h"
#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/AI/AI_Production.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Players/GamePlayer.h"

namespace {

// A refinery is spent when its source is gone, an energy building also when the source is still
// there with health at 0 or below. Other buildings never count as spent.
bool IsExhausted(const Entity& building) {
    const Entity* source = building.m_attached.get();
    if (building.IsRefinery())
        return !source;
    if (building.IsEnergyBuilding())
        return !source || source->m_health <= 0.f;
    return false;
}

} // namespace

int AI_ActionCheckMinesFull::Run() {
    const GamePlayer* player = m_executor->GetPlayer();
    if (!player)
        return RESULT_KEEP;
    for (const ManagedPtr<Entity>& handle : player->buildings) {
        const Entity* building = handle.get();
        if (!building || !IsExhausted(*building))
            continue;
        const bool megamite = CGameDatabase::Unit.flag && building->m_props &&
                              building->m_props->typeId == CGameDatabase::Unit[UNIT_MEGAMITE];
        if (!megamite) {
            if (Command* sell = m_executor->StaticCommand("Sell", 0)) {
                sell->Entities().AddEntity(handle);
                m_executor->Execute(*sell);
            }
        }
        return RESULT_KEEP;
    }
    for (const ManagedPtr<Entity>& handle : player->buildings) {
        const Entity* building = handle.get();
        if (building && building->IsRefinery() && AI_Production::IsBelowCapacity(*building) && building->IsIdle()) {
            FillThis(handle);
            return RESULT_KEEP;
        }
    }
    // Refineries are staffed under every strategy; only energy buildings depend on the economy
    // bit.
    if (!(m_executor->m_strategy & AI_Executor::AI_STRATEGY_ECONOMY))
        return RESULT_KEEP;
    for (const ManagedPtr<Entity>& handle : player->buildings) {
        const Entity* building = handle.get();
        if (building && building->IsEnergyBuilding() && AI_Production::IsBelowCapacity(*building) &&
            building->IsIdle()) {
            FillThis(handle);
            return RESULT_KEEP;
        }
    }
    return RESULT_KEEP;
}

// Covers the gap in a single walk over the units. With a capacity of 5 and 2 stored, need is 3; if
// one gatherer is met first, two free workers are sent after it. If only one free worker turns up,
// count ends at 2 and a new worker is ordered.
void AI_ActionCheckMinesFull::FillThis(ManagedPtr<Entity> building) {
    const Entity* target = building.get();
    const GamePlayer* player = m_executor->GetPlayer();
    if (!target || !player)
        return;
    const int need = AI_Production::Capacity(*target) - int(target->StoredWorkerHealth().size());
    const int targetId = target->m_id;
    int count = 0;
    // The walk only gives orders; the player's unit list stays as it is.
    for (const ManagedPtr<Entity>& handle : player->units) {
        Entity* worker = handle.get();
        if (!worker || !worker->IsWorker())
            continue;
        if (worker->m_aiWord1 == AI_Executor::RESERVED_GATHERER) {
            ++count;
            continue;
        }
        if (worker->m_aiWord1 != AI_Executor::RESERVED_NONE || need <= count)
            continue;
        worker->m_aiWord1 = AI_Executor::RESERVED_GATHERER;
        if (Command* follow = m_executor->StaticCommand("Follow", Command::FLAG_UNCHECKED)) {
            follow->Entities().AddEntity(handle);
            // The command names its target by id, not by handle.
            if (int32_t* id = follow->IntValue(0))
                *id = targetId;
            m_executor->Execute(*follow);
        }
        // The follow order gives the code back when it ends; no order, no claim.
        if (!worker->FindActionByType(ACTION_FOLLOW)) {
            worker->m_aiWord1 = AI_Executor::RESERVED_NONE;
            continue;
        }
        ++count;
    }
    if (need > count) {
        // One worker is ordered however wide the gap is. AddAction comes before Start because
        // Start uses the executor, which the constructor does not receive.
        AI_ActionBuildUnit* order = new AI_ActionBuildUnit(m_executor->Equivalent(UNIT_PACKBOT));
        m_executor->AddAction(order);
        order->Start();
    }
}
