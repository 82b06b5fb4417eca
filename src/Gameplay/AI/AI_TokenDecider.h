#pragma once

#include "Gameplay/AI/AI_Action.h"

// Writes the strategy word from the unit orders each building grants.
// What it does on each tick belongs to the decision and combat work still to
// come; until then it keeps its place in the list, its fields and its record.
class AI_TokenDecider : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_TOKEN_DECIDER; }
    int Run() override { return RESULT_KEEP; }
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

    int m_tokensPerBuilding = 0;
};
