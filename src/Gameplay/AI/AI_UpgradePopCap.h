#pragma once

#include "Gameplay/AI/AI_Action.h"

// Researches the race's supply-cap upgrade up to level 2 while the supply-cap bit is set.
// What it does on each tick belongs to the decision and combat work still to
// come; until then it keeps its place in the list, its fields and its record.
class AI_UpgradePopCap : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_UPGRADE_POP_CAP; }
    int Run() override { return RESULT_KEEP; }
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

    int m_level = 0;
    bool m_pending = false;
};
