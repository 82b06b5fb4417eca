#pragma once

#include "Gameplay/AI/AI_Action.h"

// Orders another energy building whenever the player's minerals pass the
// allowed amount per energy building (or, without one, pass 199, or no
// refinery is idle below its capacity). Made only when a game is loaded.
class AI_ActionBalanceMineralsEnergy : public AI_Action {
public:
    explicit AI_ActionBalanceMineralsEnergy(int ratio) : m_ratio(ratio) {}

    int GetType() const override { return AI_ACTION_BALANCE_MINERALS_ENERGY; }
    int Run() override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

    // Minerals allowed per energy building.
    int m_ratio;
};
