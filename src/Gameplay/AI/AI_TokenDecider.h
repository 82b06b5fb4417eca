#pragma once

#include "Gameplay/AI/AI_Action.h"

// A simpler decision maker: each building grants m_tokensPerBuilding unit
// orders; while the ordered non-worker units have not used them up (or the
// base pattern is complete) the player trains, otherwise it builds and grows
// its economy, training too when rich. It never finishes and assigns the
// whole strategy word. No set-up creates it; saved games may hold it.
class AI_TokenDecider : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_TOKEN_DECIDER; }
    int Run() override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    void VisitState(IStateSink& sink) const override;

    int m_tokensPerBuilding = 0;
};
