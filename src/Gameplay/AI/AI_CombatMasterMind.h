#pragma once

#include "Gameplay/AI/AI_Action.h"

#include "quarn/core/vector2d.h"

// Leads the army: attacks while a victory is expected, keeps the attackers round a leader and pulls them back.
// What it does on each tick belongs to the decision and combat work still to
// come; until then it keeps its place in the list, its fields and its record.
class AI_CombatMasterMind : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_COMBAT_MASTER_MIND; }
    int Run() override { return RESULT_KEEP; }

    int m_phase = 0;  // not saved
    quarn::core::vector2df m_lastLeaderPos = quarn::core::vector2df(0.f, 0.f);  // not saved
    int m_timer = 0;  // not saved
};
