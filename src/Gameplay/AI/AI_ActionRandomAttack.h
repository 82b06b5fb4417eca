#pragma once

#include "Gameplay/AI/AI_Action.h"

#include "quarn/core/vector2d.h"

#include <vector>

// An attack wave: gathers free fighters, marches them along way points to
// the target finder's target and falls back when outmatched.
// What it does on each tick belongs to the combat work still to come; until
// then it keeps its place in the list, its fields and its record.
class AI_ActionRandomAttack : public AI_Action {
public:
    // A saved route holds at most this many way points.
    enum { MAX_SAVED_WAYPOINTS = 4096 };

    int GetType() const override { return AI_ACTION_RANDOM_ATTACK; }
    int Run() override { return RESULT_KEEP; }
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

    int m_unitCount = 0;
    int m_waypointIndex = 0;
    std::vector<quarn::core::vector2df> m_waypoints;
    int m_state = 0;
};
