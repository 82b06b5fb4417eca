/*
 * Works through the infantry, vehicle and air upgrades in that order and then through the race's
 * custom list, trying at most one entry per run. A counter for each of the three keeps an upgrade
 * from being queued again before its level shows, and m_customIndex marks the place in the custom
 * list. The counters are saved in the action's record, the index in the continuation block.
 */
#include "Gameplay/AI/AI_UpgradeUnitTier.h"

#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/AI/AI_Research.h"

#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/StateFields.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

// These three tables are indexed by race - 1. An upgrade may serve several steps: race 2 has 55 in
// all three, so once its level rises all three are closed.
const int AI_UpgradeUnitTier::C_INFANTRY_UPGRADES[RACES] = {53, 55, 56};
const int AI_UpgradeUnitTier::C_VEHICLE_UPGRADES[RACES] = {54, 55, 57};
const int AI_UpgradeUnitTier::C_AIR_UPGRADES[RACES] = {54, 55, 58};
// Entries are taken from left to right; -1 fills up the shorter lists and stops the advance there.
const int AI_UpgradeUnitTier::C_CUSTOM_UPGRADES[RACES][CUSTOM_UPGRADES] = {
    {24, 32, 34, 35, 1, 31}, // race 1
    {25, 37, 39, 40, 49, -1}, // race 2
    {42, 44, 45, 2, 43, -1}, // race 3
};

int AI_UpgradeUnitTier::Run() {
    AI_Executor& ai = *m_executor;
    const GamePlayer* player = ai.GetPlayer();
    const int race = ai.m_race;
    if (!(ai.m_strategy & AI_Executor::AI_STRATEGY_TIERS) || !player || race < 1 || race > RACES)
        return RESULT_KEEP;
    const int infantry = C_INFANTRY_UPGRADES[race - 1];
    const int vehicle = C_VEHICLE_UPGRADES[race - 1];
    const int air = C_AIR_UPGRADES[race - 1];
    // An open step holds back the ones after it even when it cannot be paid: without a garrison
    // the vehicle upgrade is not tried. A queued step lets the next one start without waiting for
    // its completion.
    if (player->GetResearchLevel(infantry) == 0 && m_infantryQueued == 0)
        TryResearch(ai.Equivalent(UNIT_GARRISON), infantry, m_infantryQueued);
    else if (player->GetResearchLevel(vehicle) == 0 && m_vehicleQueued == 0)
        TryResearch(ai.Equivalent(UNIT_FACTORY), vehicle, m_vehicleQueued);
    else if (player->GetResearchLevel(air) == 0 && m_airQueued == 0)
        TryResearch(ai.Equivalent(UNIT_AIRBASE), air, m_airQueued);
    else
        ResearchCustom(race);
    return RESULT_KEEP;
}

// The enabling building only has to exist; the research itself is queued at the command centres.
// With none of those the counter stays 0, and the step is tried again on a later run.
void AI_UpgradeUnitTier::TryResearch(int enablingTemplate, int research, int& counter) {
    AI_Executor& ai = *m_executor;
    if (ai.CountOfTemplate(enablingTemplate) <= 0)
        return;
    const ResearchProps* props = AI_Research::Find(ai, research);
    if (!props)
        return;
    m_cost = AI_Research::Cost(*props, 0);
    if (ai.CheckResources(m_cost.minerals, m_cost.energy, 0))
        counter += AI_Research::QueueAtEvery(ai, research, ai.Equivalent(UNIT_COMMAND_CENTER));
}

// Relies on Run having checked the race. A position past the list means that the work is done.
void AI_UpgradeUnitTier::ResearchCustom(int race) {
    if (m_customIndex < 0 || m_customIndex >= CUSTOM_UPGRADES)
        return;
    const int research = C_CUSTOM_UPGRADES[race - 1][m_customIndex];
    if (research < 0)
        return;
    AI_Executor& ai = *m_executor;
    const ResearchProps* props = AI_Research::Find(ai, research);
    if (!props)
        return;
    // Each entry is priced at its first level. With the index at 3 and two researching buildings
    // it moves to 5; with none it stays.
    m_cost = AI_Research::Cost(*props, 0);
    // One step for each building that researches it: two such buildings
    // skip the next entry.
    if (ai.CheckResources(m_cost.minerals, m_cost.energy, 0))
        m_customIndex += AI_Research::QueueAtEvery(ai, research, props->researcher);
}

void AI_UpgradeUnitTier::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_infantryQueued);
    stream << int32_t(m_vehicleQueued);
    stream << int32_t(m_airQueued);
}

// Must read the counters in the order in which write_to_stream puts them.
bool AI_UpgradeUnitTier::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    ReadInt(stream, m_infantryQueued);
    ReadInt(stream, m_vehicleQueued);
    ReadInt(stream, m_airQueued);
    return !stream.HasError();
}

void AI_UpgradeUnitTier::WriteContinuation(RTSStream& stream) const { stream << int32_t(m_customIndex); }

// Only a negative position is refused. One past the end can arise in play, for example 5 + 2 = 7,
// and ResearchCustom simply returns on it.
bool AI_UpgradeUnitTier::ReadContinuation(RTSStream& stream) {
    int index = 0;
    ReadInt(stream, index);
    if (stream.HasError())
        return false;
    if (index < 0) {
        CGameLog::error("Computer player: a tier researcher's custom upgrade position %d is negative", index);
        return false;
    }
    // Assigned only after both checks, so a failed read keeps the old position.
    m_customIndex = index;
    return true;
}

void AI_UpgradeUnitTier::VisitState(IStateSink& sink) const {
    AI_Action::VisitState(sink);
    sink.Int("m_infantryQueued", m_infantryQueued);
    sink.Int("m_vehicleQueued", m_vehicleQueued);
    sink.Int("m_airQueued", m_airQueued);
    sink.Int("m_customIndex", m_customIndex);
}
