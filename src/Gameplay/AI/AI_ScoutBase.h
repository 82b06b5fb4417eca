#pragma once

#include "Gameplay/AI/AI_Action.h"

// Sends a worker, after a random wait between the two delays, to look at
// the enemy's main buildings and outermost gathering building.
// What it does on each tick belongs to the combat work still to come; until
// then it keeps its place in the list, its fields and its record.
class AI_ScoutBase : public AI_Action {
public:
    AI_ScoutBase(int minDelay, int maxDelay) : m_minDelay(minDelay), m_maxDelay(maxDelay) {}

    int GetType() const override { return AI_ACTION_SCOUT_BASE; }
    int Run() override { return RESULT_KEEP; }
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

    int m_minDelay;
    int m_maxDelay;
    int m_countdown = 0;
    int m_state = 0;
    int m_scoutedPlayer = 0;
};
