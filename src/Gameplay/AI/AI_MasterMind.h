#pragma once

#include "Gameplay/AI/AI_Action.h"

// Writes the strategy word from a simulated battle against the enemy, at random intervals.
// What it does on each tick belongs to the decision and combat work still to
// come; until then it keeps its place in the list, its fields and its record.
class AI_MasterMind : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_MASTER_MIND; }
    int Run() override { return RESULT_KEEP; }

    int m_replanTimer = 0;  // not saved
};
