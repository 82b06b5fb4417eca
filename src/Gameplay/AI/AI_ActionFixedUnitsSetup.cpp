/*
 * Works on a list of slots, each holding a template, a place and the handle of the unit that fills
 * it. Start builds the list, and Run walks it: a slot with an empty handle goes to Replace, and
 * one whose unit is idle and too far off goes to SendBack. Replace either fills the slot at once
 * or orders training; in that case the slot stays empty until a later run finds a free unit of its
 * template.
 */
#include "Gameplay/AI/AI_ActionFixedUnitsSetup.h"

#include "Gameplay/AI/AI_ActionBuildUnit.h"
#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/AI/AI_Production.h"

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include "Application/Data/RTSStream.h"

namespace {

// A unit farther than 300 units (squared, in 3D) has strayed.
const float kStraySquared = 90000.f;

} // namespace

void AI_ActionFixedUnitsSetup::Start() {
    const GamePlayer* player = m_executor->GetPlayer();
    if (!player)
        return;
    for (const ManagedPtr<Entity>& handle : player->units) {
        Entity* unit = handle.get();
        if (!unit)
            continue;
        // Set before the test below, so a unit with no producer type is reserved as well, but it
        // gets no slot and is not replaced when lost.
        unit->m_aiWord1 = AI_Executor::RESERVED_DEFENDER;
        if (!unit->m_props || AI_Production::ProducerType(*m_executor, unit->m_props->typeId) < 0)
            continue;
        UnitSlot slot;
        slot.m_templateId = unit->m_props->typeId;
        slot.m_position = unit->m_position;
        slot.m_holder = handle;
        m_unitSlots.push_back(slot);
    }
}

void AI_ActionFixedUnitsSetup::SendBack(const ManagedPtr<Entity>& unit, const quarn::core::vector3df& to) const {
    Command* attack = m_executor->StaticCommand("AttackArea", Command::FLAG_UNCHECKED);
    if (!attack)
        return;
    attack->Entities().AddEntity(unit);
    if (quarn::core::vector3df* point = attack->PositionValue(0))
        *point = quarn::core::vector3df(to.X, to.Y, 0.f);
    m_executor->Execute(*attack);
}

void AI_ActionFixedUnitsSetup::Replace(UnitSlot& slot) {
    for (const ManagedPtr<Entity>& handle : m_executor->GetPlayer()->units) {
        Entity* unit = handle.get();
        if (unit && unit->m_props && unit->m_props->typeId == slot.m_templateId &&
            unit->m_aiWord1 == AI_Executor::RESERVED_NONE) {
            // Reserved at once, so that another empty slot of the same template cannot take this
            // unit in the same run.
            unit->m_aiWord1 = AI_Executor::RESERVED_DEFENDER;
            slot.m_holder = handle;
            return;
        }
    }
    AI_ActionBuildUnit* order = new AI_ActionBuildUnit(slot.m_templateId);
    m_executor->AddAction(order);
    order->Start();
}

int AI_ActionFixedUnitsSetup::Run() {
    // While a training order is pending the whole pass is skipped, sending back included, so a
    // slot still waiting for its unit does not order a second one.
    if (!m_executor->GetPlayer() || m_executor->FindAction(AI_ACTION_BUILD_UNIT, false))
        return RESULT_KEEP;
    for (UnitSlot& slot : m_unitSlots) {
        Entity* unit = slot.m_holder.get();
        if (!unit) {
            Replace(slot);
            continue;
        }
        const quarn::core::vector3df offset = unit->m_position - slot.m_position;
        const float squared = offset.X * offset.X + offset.Y * offset.Y + offset.Z * offset.Z;
        // An offset of (200, 200, 100) gives 40000 + 40000 + 10000 = 90000, which is not above the
        // limit, so the unit stays. A busy unit is left alone at any distance.
        if (squared > kStraySquared && unit->IsIdle())
            SendBack(slot.m_holder, slot.m_position);
    }
    return RESULT_KEEP;
}

void AI_ActionFixedUnitsSetup::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << quarn::u32(m_unitSlots.size());
    for (const UnitSlot& slot : m_unitSlots)
        stream << int32_t(slot.m_templateId) << slot.m_position << int32_t(IdOf(slot.m_holder));
}

bool AI_ActionFixedUnitsSetup::read_from_stream(RTSStream& stream) {
    quarn::u32 count = 0;
    if (!AI_Action::read_from_stream(stream) || !ReadCount(stream, MAX_SAVED_SLOTS, "unit slots", count))
        return false;
    m_unitSlots.assign(count, UnitSlot());
    for (UnitSlot& slot : m_unitSlots) {
        int32_t holder = 0;
        if (!ReadTemplate(stream, slot.m_templateId, false))
            return false;
        stream >> slot.m_position >> holder;
        // Only the id is kept here. PostLoadResolvePointers must turn it into a handle before the
        // first Run, which would otherwise take the slot for a lost unit.
        slot.m_loadedHolderId = uint32_t(holder);
    }
    return !stream.HasError();
}

void AI_ActionFixedUnitsSetup::PostLoadResolvePointers() {
    AI_Action::PostLoadResolvePointers();
    for (UnitSlot& slot : m_unitSlots) {
        slot.m_holder = ResolveId(slot.m_loadedHolderId);
        slot.m_loadedHolderId = 0;
    }
}
