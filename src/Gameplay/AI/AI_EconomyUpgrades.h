#pragma once

#include "Gameplay/AI/AI_Action.h"

// While the economy bit is set, researches the gathering upgrade of one
// refinery (up to level 2) or energy building (up to level 1) at a time:
// state 0 chooses the building (m_unit) and notes the research's first
// level cost, state 1 waits until the player can pay and queues it.
class AI_EconomyUpgrades : public AI_Action {
public:
    enum E_STATE { STATE_CHOOSING = 0, STATE_WAITING = 1 };
    // By race - 1: the refinery's and the energy building's upgrade.
    enum { RACES = 3 };
    static const int C_ECONOMY_UPGRADES[RACES][2];

    int GetType() const override { return AI_ACTION_ECONOMY_UPGRADES; }
    int Run() override;

    int m_state = STATE_CHOOSING;
    int m_researchId = 0;

private:
    // Chooses the first building of the kind whose level is at most the
    // limit; false when none qualifies or the race has no research.
    bool Choose(bool refinery, int levelLimit);
};
