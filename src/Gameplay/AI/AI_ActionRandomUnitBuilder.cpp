/*
 * Trains units in two steps spread over separate runs: one run gathers what may be trained and
 * draws a choice into m_chosen, and a later run turns that choice into a build order once the
 * resources suffice. GatherCandidates goes through the player's buildings and, for each, its
 * training entries; the order of the resulting list decides which unit a drawn index means. The
 * choice is saved, so a loaded game goes on waiting for the same unit.
 */
#include "Gameplay/AI/AI_ActionRandomUnitBuilder.h"

#include "Gameplay/AI/AI_ActionBuildUnit.h"
#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include "Application/Data/RTSStream.h"

namespace {

const int kProducerTypes[] = {UNIT_GARRISON, UNIT_FACTORY, UNIT_AIRBASE, UNIT_RESEARCH_FACILITY};

} // namespace

void AI_ActionRandomUnitBuilder::GatherCandidates(std::vector<int>& out) const {
    out.clear();
    const Game* game = m_executor->GetGame();
    const GamePlayer* player = m_executor->GetPlayer();
    const CGameDatabase* database = game ? game->GetDatabase() : nullptr;
    if (!player || !database)
        return;
    int producers[sizeof(kProducerTypes) / sizeof(kProducerTypes[0])];
    // A negative result stands for no type and is skipped in the comparison below.
    for (size_t i = 0; i < sizeof(kProducerTypes) / sizeof(kProducerTypes[0]); ++i)
        producers[i] = m_executor->Equivalent(kProducerTypes[i]);
    const bool energy = m_executor->HasEnergyBuilding();
    for (const ManagedPtr<Entity>& handle : player->buildings) {
        const Entity* building = handle.get();
        if (!building || !building->m_props || !building->IsIdle() ||
            building->m_aiWord1 != AI_Executor::RESERVED_NONE)
            continue;
        const int type = building->m_props->typeId;
        bool producer = false;
        for (int candidate : producers)
            producer = producer || (candidate >= 0 && candidate == type);
        if (!producer)
            continue;
        for (const TrainingBuildProps* entry : database->Tech().GetTrainingBuildVector(type)) {
            if (!entry || !player->CanBuildUnit(*game, entry->product).IsOk())
                continue;
            // Without an energy building, a unit that costs energy is left out even when
            // CanBuildUnit allows it.
            if (!energy && m_executor->CostOf(entry->product).energy != 0)
                continue;
            out.push_back(entry->product);
        }
    }
}

int AI_ActionRandomUnitBuilder::Run() {
    if (!(m_executor->m_strategy & AI_Executor::AI_STRATEGY_UNITS) || !m_executor->GetPlayer())
        return RESULT_KEEP;
    // No new draw is made while a choice stands. Ordering the unit clears it, and the next draw
    // comes in a later run.
    if (m_chosen != -1) {
        if (m_executor->CheckResources(m_chosen)) {
            AI_ActionBuildUnit* order = new AI_ActionBuildUnit(m_chosen);
            m_executor->AddAction(order);
            order->Start();
            m_chosen = -1;
        } else if (!m_executor->HasEnergyBuilding() && m_executor->CostOf(m_chosen).energy >= 0) {
            // Drawn again later.
            m_chosen = -1;
        }
        return RESULT_KEEP;
    }
    std::vector<int> candidates;
    GatherCandidates(candidates);
    // With four entries the drawn index runs from 0 to 3. With none, m_chosen stays -1 and a later
    // run gathers again.
    if (!candidates.empty())
        m_chosen = candidates[size_t(m_executor->Draw(int(candidates.size())))];
    return RESULT_KEEP;
}

void AI_ActionRandomUnitBuilder::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_chosen);
}

bool AI_ActionRandomUnitBuilder::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    return ReadTemplate(stream, m_chosen, true);
}
