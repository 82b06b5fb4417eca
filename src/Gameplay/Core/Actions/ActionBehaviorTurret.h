#pragma once

#include "Gameplay/Core/Actions/Action.h"

// The look-around of an entity with a turret-mounted weapon: while it is
// not attacking, its aim swings to a new heading up to 60 degrees either
// side every 0.7 to 1.7 s. It stays in the behaviour list for life.
class ActionBehaviorTurret : public Action {
public:
    // The first swing comes after FIRST_LOOK ms, the next ones after
    // LOOK_DELAY plus a draw below LOOK_SPREAD; a swing turns by a draw
    // below SWING_SPREAD less SWING_SPREAD / 2 degrees.
    enum { FIRST_LOOK = 1000, LOOK_DELAY = 700, LOOK_SPREAD = 1000, SWING_SPREAD = 120 };

    ActionBehaviorTurret() : m_lookTimer(0), m_startTime(0) {}
    explicit ActionBehaviorTurret(quarn::u32 startTime) : m_lookTimer(0), m_startTime(startTime) {}

    int GetType() const override { return ACTION_BEHAVIOR_TURRET; }
    const char* GetNameType() const { return "Turret"; }
    // The first swing's delay; the aim straight up the map.
    void Start(quarn::u32 time);
    // With the time Create stored.
    void Start() override { Start(m_startTime); }
    int Run(quarn::u32 dt) override;
    int End(quarn::u32) override { return E_RESULT_DONE; }

    int GetLookTimer() const { return m_lookTimer; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    friend struct SOrderFieldAccess;
    int m_lookTimer;
    // Read only by Start.
    quarn::u32 m_startTime;
};
