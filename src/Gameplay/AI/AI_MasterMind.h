#pragma once

#include "Gameplay/AI/AI_Action.h"

// The skirmish player's decision maker: at random intervals of 0 to 9875 ms
// it simulates the battle against the enemy and rewrites the whole strategy
// word from the outcome, the two armies' health and what the player can
// pay. It never finishes. Its record is the common part alone; the time to
// the next decision goes into the saved game's continuation block.
class AI_MasterMind : public AI_Action {
public:
    // The next decision comes this many ms at most after the last one.
    enum { REPLAN_DRAW = 9876 };

    int GetType() const override { return AI_ACTION_MASTER_MIND; }
    int Run() override;
    void WriteContinuation(RTSStream& stream) const override;
    bool ReadContinuation(RTSStream& stream) override;
    void VisitState(IStateSink& sink) const override;

    // ms to the next decision; 0 decides on the next run.
    int m_replanTimer = 0; // not in the record
};
