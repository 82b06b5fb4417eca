/*
 * Weighs the units ordered so far against an allowance that grows with the number of buildings,
 * and assigns the strategy anew on each run. The only setting, the allowance per building, is
 * saved with the action.
 */
#include "Gameplay/AI/AI_TokenDecider.h"

#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/StateFields.h"

#include "Application/Data/RTSStream.h"

#include <cstdint>

int AI_TokenDecider::Run() {
    AI_Executor& ai = *m_executor;
    const GamePlayer* player = ai.GetPlayer();
    // Counting in 64 bits keeps the product below from overflowing an int. Without a player the
    // count is 0.
    const int64_t buildings = player ? int64_t(player->buildings.size()) : 0;
    // With 4 buildings at 3 tokens the allowance is 12: the twelfth ordered unit still leaves the
    // player training, the thirteenth turns it to building.
    if (ai.m_basePatternDone || buildings * m_tokensPerBuilding >= ai.m_unitsOrdered) {
        ai.m_strategy = AI_Executor::AI_STRATEGY_UNITS;
        if (ai.CountOfType(UNIT_GARRISON) == 0)
            ai.m_strategy |= AI_Executor::AI_STRATEGY_BASE;
    } else {
        ai.m_strategy = AI_Executor::AI_STRATEGY_BASE | AI_Executor::AI_STRATEGY_ECONOMY;
        if (ai.CheckResources(500, 500, 0))
            ai.m_strategy |= AI_Executor::AI_STRATEGY_UNITS;
    }
    return RESULT_KEEP;
}

void AI_TokenDecider::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_tokensPerBuilding);
}

bool AI_TokenDecider::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    ReadInt(stream, m_tokensPerBuilding);
    return !stream.HasError();
}

void AI_TokenDecider::VisitState(IStateSink& sink) const {
    AI_Action::VisitState(sink);
    sink.Int("m_tokensPerBuilding", m_tokensPerBuilding);
}
