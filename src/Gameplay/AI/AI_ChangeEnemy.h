#pragma once

#include "Gameplay/AI/AI_Action.h"

// Switches the executor's enemy every three minutes (six while it is the local player).
// What it does on each tick belongs to the decision and combat work still to
// come; until then it keeps its place in the list, its fields and its record.
class AI_ChangeEnemy : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_CHANGE_ENEMY; }
    int Run() override { return RESULT_KEEP; }
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

    int m_interval = 180000;
};
