#pragma once

#include "Gameplay/AI/AI_Action.h"

// Keeps a laser array's unit close to the enemy for 25 seconds.
// What it does on each tick belongs to the decision and combat work still to
// come; until then it keeps its place in the list, its fields and its record.
class AI_EschatonFireAbility : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_ESCHATON_FIRE_ABILITY; }
    int Run() override { return RESULT_KEEP; }

    int m_timer = 25000;  // not saved
};
