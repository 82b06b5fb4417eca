#pragma once

#include "Gameplay/AI/AI_Action.h"

// Switches the executor's enemy every three minutes (six while it fights a
// player no computer plays) to the first player in index order that regards
// the computer player as an enemy and is not the current enemy. It never
// finishes.
class AI_ChangeEnemy : public AI_Action {
public:
    // ms between two switches.
    enum { INTERVAL = 180000, HUMAN_INTERVAL = 360000 };

    int GetType() const override { return AI_ACTION_CHANGE_ENEMY; }
    int Run() override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    void VisitState(IStateSink& sink) const override;

    int m_interval = INTERVAL;
};
