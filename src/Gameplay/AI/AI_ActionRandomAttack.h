#pragma once

#include "Gameplay/AI/AI_Action.h"

#include "quarn/core/vector2d.h"

#include <vector>

// An attack wave. It waits until the player has enough free fighters,
// claims them all (the group, m_units), adds the next wave to the executor,
// plans a route from the target finder's target to the group and marches
// the group from way point to way point towards the target, falling back
// one way point when the group meets superior enemies. It ends when the
// last way point is reached (the units go free) or when no route leads
// there (they stay claimed).
class AI_ActionRandomAttack : public AI_Action {
public:
    enum E_STATE { STATE_GATHER = 0, STATE_RECRUIT = 1, STATE_PLAN = 2, STATE_ADVANCE = 3, STATE_MARCH = 4,
                   STATE_FALL_BACK = 5 };
    // A saved route holds at most this many way points.
    enum { MAX_SAVED_WAYPOINTS = 4096 };

    int GetType() const override { return AI_ACTION_RANDOM_ATTACK; }
    int Run() override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    void VisitState(IStateSink& sink) const override;

    // Sends every unit of the group to its spot round the current way
    // point, attack-moving or walking.
    void IssueGroupOrder(bool attack);
    // Whether no unit of the group is still on its way (attack-moving, or
    // walking) and farther than 800 from the current way point.
    bool CheckGroupOrder(bool attack) const;
    // Whether the enemies within 1000 of the first attacked unit of the
    // group outweigh its friends; false while none is attacked.
    bool CheckRetreat();

    // Free fighters needed before the wave starts.
    int m_unitCount = 0;
    // The current way point in m_waypoints; -1 once the list is empty.
    int m_waypointIndex = 0;
    // The route, the target's spot first and the group's place last.
    std::vector<quarn::core::vector2df> m_waypoints;
    int m_state = STATE_GATHER;

private:
    int CountFreeFighters() const;
    void Recruit();
    void Plan();
    // The current way point, null when the index is outside the route.
    const quarn::core::vector2df* Waypoint() const;
};
