// The strategy from a simulated battle. A victory that costs more than 85 %
// of the army's hit points, or a defeat that leaves the enemy less than 15 %
// of its own, makes the player train and grow its economy; a clear victory
// makes it expand and research, and train when it has plenty; two weak
// armies only train; a clear defeat trains, and builds with 500 minerals; a
// beaten player without a garrison, a factory and an airbase builds. Training
// without 4 free supply also raises the supply cap. The word is assigned
// whole: every bit not chosen is cleared.
#include "Gameplay/AI/AI_MasterMind.h"

#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Sync/StateFields.h"

#include "Application/Data/RTSStream.h"

namespace {

// Hit points left to the winner below this share of an army make the
// battle a close one.
const float kCloseShare = 0.15f;
// Two armies below these hit points are a small skirmish.
const float kWeakArmy = 300.f;
const float kWeakEnemy = 150.f;
// Free supply below which training needs a higher cap.
const int kSupplyNeeded = 4;

} // namespace

int AI_MasterMind::Run() {
    if (m_replanTimer > 0) {
        m_replanTimer -= m_executor->TickLength();
        return RESULT_KEEP;
    }
    AI_Executor& ai = *m_executor;
    m_replanTimer += ai.Draw(REPLAN_DRAW);

    int remaining = 0;
    ai.SimulateCombat(ai.m_playerId, ai.m_enemyId, ai.m_wouldWin, ai.m_enemyUnitType, remaining);
    const float mine = ai.GetCombatUnitsTotalHp(ai.m_playerId);
    const float theirs = ai.GetCombatUnitsTotalHp(ai.m_enemyId);
    const float left = float(remaining);
    const int units = AI_Executor::AI_STRATEGY_UNITS, base = AI_Executor::AI_STRATEGY_BASE,
              tiers = AI_Executor::AI_STRATEGY_TIERS, economy = AI_Executor::AI_STRATEGY_ECONOMY;

    if (mine == 0.f && ai.CountOfType(UNIT_GARRISON) > 0) {
        ai.m_strategy = units | economy;
        return RESULT_KEEP;
    }
    int strategy = 0;
    bool checkSupply = true;
    if (ai.m_wouldWin) {
        if (mine > 0.f && left < kCloseShare * mine) {
            strategy = units | economy;
            if (ai.CheckResources(400, 300, 0))
                strategy |= base | tiers;
        } else if (mine > 0.f && mine < kWeakArmy && theirs < kWeakEnemy) {
            strategy = units;
            checkSupply = false;
        } else {
            strategy = base | tiers | economy;
            if (ai.CheckResources(500, 300, 0))
                strategy |= units;
        }
    } else {
        if (ai.CountOfType(UNIT_GARRISON) <= 0 && ai.CountOfType(UNIT_FACTORY) <= 0 &&
            ai.CountOfType(UNIT_AIRBASE) <= 0)
            strategy = base;
        else if (mine > 0.f && left < kCloseShare * theirs)
            strategy = units | economy;
        else
            strategy = units;
        if (ai.CheckResources(500, 0, 0))
            strategy |= base;
    }
    if (checkSupply && (strategy & units) && !ai.CheckResources(0, 0, kSupplyNeeded))
        strategy |= AI_Executor::AI_STRATEGY_POP_CAP;
    ai.m_strategy = strategy;
    return RESULT_KEEP;
}

void AI_MasterMind::WriteContinuation(RTSStream& stream) const { stream << int32_t(m_replanTimer); }

bool AI_MasterMind::ReadContinuation(RTSStream& stream) {
    ReadInt(stream, m_replanTimer);
    return !stream.HasError();
}

void AI_MasterMind::VisitState(IStateSink& sink) const {
    AI_Action::VisitState(sink);
    sink.Int("m_replanTimer", m_replanTimer);
}
