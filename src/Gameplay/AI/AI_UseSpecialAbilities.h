#pragma once

#include "Gameplay/AI/AI_Action.h"

// Uses the special abilities of the race's units.
// What it does on each tick belongs to the decision and combat work still to
// come; until then it keeps its place in the list, its fields and its record.
class AI_UseSpecialAbilities : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_USE_SPECIAL_ABILITIES; }
    int Run() override { return RESULT_KEEP; }
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

    int m_transformTimer = 0;
    int m_timerA = 0;
    int m_timerB = 0;
};
