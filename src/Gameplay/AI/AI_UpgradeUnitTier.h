#pragma once

#include "Gameplay/AI/AI_Action.h"

// Researches the race's infantry, vehicle and air tiers, then its own upgrades, while the tiers bit is set.
// What it does on each tick belongs to the decision and combat work still to
// come; until then it keeps its place in the list, its fields and its record.
class AI_UpgradeUnitTier : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_UPGRADE_UNIT_TIER; }
    int Run() override { return RESULT_KEEP; }
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

    int m_infantryQueued = 0;
    int m_vehicleQueued = 0;
    int m_airQueued = 0;
    int m_customIndex = 0;  // not saved
};
