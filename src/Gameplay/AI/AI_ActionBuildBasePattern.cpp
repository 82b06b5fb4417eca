/*
 * Matches an ordered list of slots against what the player owns, serving at most one open slot per
 * run. Run looks for the first slot without a holder and passes it to Fill, which claims a
 * building or a worker or else adds a build order. The claim code on the entity and the handle in
 * the slot are set together. The executor's m_basePatternDone tells whether the last full walk met
 * no open slot.
 */
#include "Gameplay/AI/AI_ActionBuildBasePattern.h"

#include "Gameplay/AI/AI_ActionBuildBuilding.h"
#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Actions/ActionBuildLockUnit.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include "Application/Data/RTSStream.h"

void AI_ActionBuildBasePattern::AddBuildingToPattern(int templateId) {
    BuildingSlot slot;
    slot.m_templateId = templateId;
    m_slots.push_back(slot);
}

int AI_ActionBuildBasePattern::Run() {
    if (!(m_executor->m_strategy & AI_Executor::AI_STRATEGY_BASE))
        return RESULT_KEEP;
    // One building at a time.
    if (m_executor->FindAction(AI_ACTION_BUILD_BUILDING, false))
        return RESULT_KEEP;
    // Order is priority: with slots A, B and C where B and C are open, this run serves B alone,
    // and C has to wait until B has a holder.
    for (BuildingSlot& slot : m_slots) {
        Entity* holder = slot.m_holder.get();
        if (!holder) {
            Fill(slot);
            return RESULT_KEEP;
        }
        // A worker holds a slot only as long as it has its build order. The slot opened here is
        // not filled in this pass; a later run finds it empty and looks for the finished building.
        if (holder->IsWorker() && !ActionBuildLockUnit::Of(*holder))
            slot.m_holder = ManagedPtr<Entity>();
    }
    m_executor->m_basePatternDone = true;
    return RESULT_KEEP;
}

// Tries three sources in turn: an unclaimed building, a reserved builder already ordered to put
// this template up, and last a new build order. The last leaves the slot open, so a later run has
// to pick up the worker or building that came of it.
void AI_ActionBuildBasePattern::Fill(BuildingSlot& slot) {
    const GamePlayer* player = m_executor->GetPlayer();
    const Game* game = m_executor->GetGame();
    const CGameDatabase* database = game ? game->GetDatabase() : nullptr;
    const UnitProps* equivalent = database ? database->GetTemplateEquivalent(slot.m_templateId, m_executor->m_race) : nullptr;
    if (!player || !equivalent)
        return;
    const int wanted = equivalent->typeId;
    // A laser array that lost its top still stands for the whole.
    const bool unitTypes = CGameDatabase::Unit.flag;
    const int noTop = unitTypes ? CGameDatabase::Unit[UNIT_ESCHATON_BUILDING_NO_TOP] : -1;
    const int whole = unitTypes ? CGameDatabase::Unit[UNIT_ESCHATON_BUILD] : -1;
    for (const ManagedPtr<Entity>& handle : player->buildings) {
        Entity* building = handle.get();
        // A code other than 0 marks an earlier claim, so two slots of one template take two
        // different buildings.
        if (!building || !building->m_props || building->m_aiWord2 != 0)
            continue;
        int type = building->m_props->typeId;
        if (type == noTop)
            type = whole;
        if (type == wanted) {
            building->m_aiWord2 = AI_Executor::PATTERN_CLAIMED;
            slot.m_holder = handle;
            return;
        }
    }
    for (const ManagedPtr<Entity>& handle : player->units) {
        Entity* worker = handle.get();
        if (!worker || !worker->IsWorker() || worker->m_aiWord2 != 0 ||
            worker->m_aiWord1 != AI_Executor::RESERVED_BUILDER)
            continue;
        const ActionBuildLockUnit* order = ActionBuildLockUnit::Of(*worker);
        if (order && order->GetTemplateId() == wanted) {
            worker->m_aiWord2 = AI_Executor::PATTERN_CLAIMED;
            slot.m_holder = handle;
            return;
        }
    }
    m_executor->m_basePatternDone = false;
    m_executor->AddAction(new AI_ActionBuildBuilding(wanted));
}

void AI_ActionBuildBasePattern::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    // The count goes first because the reader sizes its list from it.
    stream << quarn::u32(m_slots.size());
    for (const BuildingSlot& slot : m_slots)
        stream << int32_t(slot.m_templateId) << int32_t(IdOf(slot.m_holder));
}

bool AI_ActionBuildBasePattern::read_from_stream(RTSStream& stream) {
    quarn::u32 count = 0;
    if (!AI_Action::read_from_stream(stream) || !ReadCount(stream, MAX_SAVED_SLOTS, "pattern slots", count))
        return false;
    m_slots.assign(count, BuildingSlot());
    for (BuildingSlot& slot : m_slots) {
        int32_t templateId = 0, holder = 0;
        stream >> templateId >> holder;
        slot.m_templateId = templateId;
        slot.m_loadedHolderId = uint32_t(holder);
    }
    return !stream.HasError();
}

// Reading leaves the holders empty, so this has to happen before Run, which would otherwise take
// each slot for an open one.
void AI_ActionBuildBasePattern::PostLoadResolvePointers() {
    AI_Action::PostLoadResolvePointers();
    for (BuildingSlot& slot : m_slots) {
        slot.m_holder = ResolveId(slot.m_loadedHolderId);
        slot.m_loadedHolderId = 0;
    }
}
