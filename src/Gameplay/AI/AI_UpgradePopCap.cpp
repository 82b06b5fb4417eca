/*
 * Alternates between two phases kept in m_pending: while it is clear, a run prices the next level
 * and queues it; while it is set, runs only watch the player's research level. Both m_level and
 * m_pending are saved, so a loaded game goes on waiting instead of queueing again.
 */
#include "Gameplay/AI/AI_UpgradePopCap.h"

#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/AI/AI_Research.h"

#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/StateFields.h"

#include "Application/Data/RTSStream.h"

const int AI_UpgradePopCap::C_POP_CAP_UPGRADES[RACES] = {27, 28, 29};

int AI_UpgradePopCap::Run() {
    AI_Executor& ai = *m_executor;
    const GamePlayer* player = ai.GetPlayer();
    const int race = ai.m_race;
    // The race must be checked before it indexes the table, which has entries for races 1 to 3
    // only.
    if (!(ai.m_strategy & AI_Executor::AI_STRATEGY_POP_CAP) || m_level >= MAX_LEVEL || !player || race < 1 ||
        race > RACES)
        return RESULT_KEEP;
    const int research = C_POP_CAP_UPGRADES[race - 1];
    const int level = player->GetResearchLevel(research);
    if (m_pending) {
        if (m_level < level) {
            // Takes over the player's level instead of adding one, so a rise from 0 to 2 is
            // followed in a single step.
            m_level = level;
            m_pending = false;
        }
        return RESULT_KEEP;
    }
    const ResearchProps* props = AI_Research::Find(ai, research);
    if (!props)
        return RESULT_KEEP;
    // Levels reached and cost entries line up: m_level 0 prices the first level, 1 the second.
    m_cost = AI_Research::Cost(*props, m_level);
    if (ai.CheckResources(m_cost.minerals, m_cost.energy, 0)) {
        AI_Research::QueueAtEvery(ai, research, ai.Equivalent(UNIT_COMMAND_CENTER));
        m_pending = true;
    }
    return RESULT_KEEP;
}

void AI_UpgradePopCap::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_level);
    stream << quarn::u8(m_pending ? 1 : 0);
}

bool AI_UpgradePopCap::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    ReadInt(stream, m_level);
    // The flag is stored as one byte; any value but 0 counts as set.
    quarn::u8 pending = 0;
    stream >> pending;
    m_pending = pending != 0;
    return !stream.HasError();
}

void AI_UpgradePopCap::VisitState(IStateSink& sink) const {
    AI_Action::VisitState(sink);
    sink.Int("m_level", m_level);
    sink.Int("m_pending", m_pending);
}
