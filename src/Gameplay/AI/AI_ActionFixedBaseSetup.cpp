/*
 * Remembers which buildings stood where when Start ran and has lost ones put up again on the same
 * spot. Start fills two parallel lists, Run checks them entry by entry through IsSatisfied and
 * orders the first one missing. While such an order is held no other is made, so a ruined base
 * comes back one building at a time, in list order.
 */
#include "Gameplay/AI/AI_ActionFixedBaseSetup.h"

#include "Gameplay/AI/AI_ActionBuildBuildingAtPosition.h"
#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/AI/AI_Production.h"

#include "Gameplay/Core/Actions/ActionBuildLockUnit.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

// Appends without clearing, so a second call would list the buildings twice.
void AI_ActionFixedBaseSetup::Start() {
    const GamePlayer* player = m_executor->GetPlayer();
    if (!player)
        return;
    for (const ManagedPtr<Entity>& handle : player->buildings) {
        const Entity* building = handle.get();
        // A type with a negative ProducerType is left out of the lists, so its loss is not
        // answered.
        if (!building || !building->m_props || AI_Production::ProducerType(*m_executor, building->m_props->typeId) < 0)
            continue;
        m_types.push_back(building->m_props->typeId);
        m_positions.push_back(building->m_position);
    }
}

// An entry is met by a building of its type on the spot or by a worker whose build order has that
// type; the order's site is not compared. The player is used unchecked, so callers test for it
// first, as Run does.
bool AI_ActionFixedBaseSetup::IsSatisfied(int type, const quarn::core::vector3df& position) const {
    const GamePlayer& player = *m_executor->GetPlayer();
    for (const ManagedPtr<Entity>& handle : player.buildings) {
        const Entity* building = handle.get();
        // Exactly where it stood: a building one tile off does not count.
        if (building && building->m_props && building->m_props->typeId == type &&
            building->m_position.X == position.X && building->m_position.Y == position.Y)
            return true;
    }
    for (const ManagedPtr<Entity>& handle : player.units) {
        const Entity* worker = handle.get();
        const ActionBuildLockUnit* order = worker && worker->IsWorker() ? ActionBuildLockUnit::Of(*worker) : nullptr;
        if (order && order->GetTemplateId() == type)
            return true;
    }
    return false;
}

int AI_ActionFixedBaseSetup::Run() {
    if (!m_executor->GetPlayer() || m_executor->FindAction(AI_ACTION_BUILD_BUILDING_AT_POSITION, false))
        return RESULT_KEEP;
    // With entries 1 and 3 lost, the order goes out for 1; entry 3 has its turn once 1 is
    // satisfied and the order is gone.
    for (size_t i = 0; i < m_types.size() && i < m_positions.size(); ++i) {
        if (IsSatisfied(m_types[i], m_positions[i]))
            continue;
        AI_ActionBuildBuildingAtPosition* rebuild = new AI_ActionBuildBuildingAtPosition(m_types[i], m_positions[i]);
        m_executor->AddAction(rebuild);
        // Start follows AddAction, as the constructor gives the new action no executor.
        rebuild->Start();
        return RESULT_KEEP;
    }
    return RESULT_KEEP;
}

void AI_ActionFixedBaseSetup::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << quarn::u32(m_types.size());
    for (int type : m_types)
        stream << int32_t(type);
    stream << quarn::u32(m_positions.size());
    for (const quarn::core::vector3df& position : m_positions)
        stream << position;
}

bool AI_ActionFixedBaseSetup::read_from_stream(RTSStream& stream) {
    quarn::u32 count = 0;
    if (!AI_Action::read_from_stream(stream) || !ReadCount(stream, MAX_SAVED_BUILDINGS, "base buildings", count))
        return false;
    m_types.assign(count, 0);
    for (int& type : m_types)
        if (!ReadTemplate(stream, type, false))
            return false;
    if (!ReadCount(stream, MAX_SAVED_BUILDINGS, "base positions", count))
        return false;
    // Entry i of one list belongs to entry i of the other, so 4 types with 3 positions cannot be
    // paired and the load fails.
    if (count != m_types.size()) {
        CGameLog::error("Computer player: %zu base buildings but %u positions saved", m_types.size(), count);
        stream.SetError();
        return false;
    }
    m_positions.assign(count, quarn::core::vector3df(0.f, 0.f, 0.f));
    for (quarn::core::vector3df& position : m_positions)
        stream >> position;
    return !stream.HasError();
}
