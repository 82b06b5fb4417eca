/*
 * Looks for an attacked building and then for an attacked free worker, both in the same run, and
 * sends fighters for each. CheckEntity is test and response in one, and its result ends the scan
 * that called it.
 */
#include "Gameplay/AI/AI_ActionDefendArea.h"

#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include <vector>

int AI_ActionDefendArea::Run() {
    const GamePlayer* player = m_executor->GetPlayer();
    if (!player)
        return RESULT_KEEP;
    // The walks give orders only; the lists they walk stay as they are.
    const std::vector<ManagedPtr<Entity>> buildings(player->buildings.begin(), player->buildings.end());
    for (const ManagedPtr<Entity>& building : buildings)
        if (CheckEntity(building))
            break;
    const std::vector<ManagedPtr<Entity>> units(player->units.begin(), player->units.end());
    for (const ManagedPtr<Entity>& handle : units) {
        const Entity* unit = handle.get();
        // CheckEntity stands last because it gives orders: it must not be reached for a reserved
        // worker.
        if (unit && unit->IsWorker() && unit->m_aiWord1 == AI_Executor::RESERVED_NONE && CheckEntity(handle))
            break;
    }
    return RESULT_KEEP;
}

bool AI_ActionDefendArea::CheckEntity(const ManagedPtr<Entity>& entity) {
    const Entity* attacked = entity.get();
    const Entity* aggressor = attacked ? AI_Executor::LastAggressor(*attacked) : nullptr;
    const GamePlayer* player = m_executor->GetPlayer();
    if (!aggressor || !player)
        return false;
    // Worked out once, so the whole group heads for the same point.
    const quarn::core::vector2df spot = m_executor->ClosestFreeSpot(aggressor->m_position);
    const std::vector<ManagedPtr<Entity>> units(player->units.begin(), player->units.end());
    for (const ManagedPtr<Entity>& handle : units) {
        const Entity* unit = handle.get();
        if (unit && unit->IsFighterUnit() && unit->m_aiWord1 == AI_Executor::RESERVED_NONE && unit->IsIdle() &&
            !unit->m_blocked)
            m_executor->OrderUnit(handle, spot.X, spot.Y, true);
    }
    // True even if no fighter was free to go, so the scan stops at the first attacked entity, not
    // at the first one that got help.
    return true;
}
