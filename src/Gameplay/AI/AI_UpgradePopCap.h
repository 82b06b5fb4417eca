#pragma once

#include "Gameplay/AI/AI_Action.h"

// While the supply-cap bit is set, researches the race's supply-cap upgrade
// at its command centres up to level 2: it queues the next level once the
// player can pay (m_pending), waits until the player's level rises past
// m_level, and again; then it stays idle. It never finishes. No set-up
// creates it; saved games may hold it.
class AI_UpgradePopCap : public AI_Action {
public:
    // By race - 1 (races 1 to 3).
    enum { RACES = 3, MAX_LEVEL = 2 };
    static const int C_POP_CAP_UPGRADES[RACES];

    int GetType() const override { return AI_ACTION_UPGRADE_POP_CAP; }
    int Run() override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    void VisitState(IStateSink& sink) const override;

    int m_level = 0;
    bool m_pending = false;
};
