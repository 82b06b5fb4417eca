#pragma once

#include "Gameplay/Core/Actions/Action.h"

struct SWayPoint;

// Endless legs between where the unit stood and a point, or a walk along a
// chain of level way points. The patrol stays below its legs and pushes the
// next one whenever it is on top again.
class ActionPatrol : public Action {
public:
    // Way-point legs of this mode walk without collisions; any other mode
    // makes every leg an attack-move.
    enum { MODE_NO_COLLISION = 1 };

    // Toward a point (also what a save is read into).
    explicit ActionPatrol(const quarn::core::vector2df& point = quarn::core::vector2df(0.f, 0.f));
    // Along the chain that starts at the way point.
    explicit ActionPatrol(const SWayPoint& wayPoint);

    int GetType() const override { return ACTION_PATROL; }
    // Takes the home end from the owner; a point no ground path reaches
    // ends the patrol on its first run. With a way point the first leg goes
    // on at once.
    void Start(int mode);
    // With the mode Create stored.
    void Start() override { Start(m_mode); }
    int Run(quarn::u32 dt) override;
    int End(quarn::u32) override { return E_RESULT_DONE; }
    // Both ends move to where the terrain places this unit alone (its new
    // type may walk another layer).
    void ResetLayers() override;
    void SetMode(int mode) { m_mode = mode; }

    const quarn::core::vector2df& GetFarEnd() const { return m_farEnd; }
    const quarn::core::vector2df& GetHomeEnd() const { return m_homeEnd; }
    int GetWayPointId() const { return m_wayPointId; }
    bool IsUnreachable() const { return m_unreachable != 0; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    // The unreachable mark, which the save frame leaves out.
    void WriteContinuation(RTSStream& stream) const override;
    bool ReadContinuation(RTSStream& stream, const EntityManager& entities) override;

private:
    friend struct SOrderFieldAccess;
    void PushLeg(const quarn::core::vector2df& to, quarn::u32 dt, bool wayPointLeg);

    quarn::core::vector2df m_farEnd;
    quarn::core::vector2df m_homeEnd;
    quarn::u8 m_towardFar;
    // The level way point the walk heads for (0 none); kept by id, as saved.
    int m_wayPointId;
    int m_mode;
    quarn::u8 m_unreachable;
};
