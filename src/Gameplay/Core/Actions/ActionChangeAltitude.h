#pragma once

#include "Gameplay/Core/Actions/Action.h"

// The flight height of an air entity: the terrain's flight height plus a
// slow bob of up to 30 units either way, reached at a capped climb rate
// and never above 1500. It stays in the behaviour list for life.
class ActionChangeAltitude : public Action {
public:
    // The bob's turning point and rate (units, units per ms), the ceiling,
    // and the climb rates (units per ms) of the "Eschaton_unit" and of the
    // other flyers.
    enum { BOB_LIMIT = 30, CEILING = 1500 };
    static constexpr float BOB_RATE = 0.01f;
    static constexpr double SLOW_CLIMB = 0.35;
    static constexpr double CLIMB = 0.6;

    ActionChangeAltitude() : m_bob(0.f), m_bobRate(0.f) {}

    int GetType() const override { return ACTION_CHANGE_ALTITUDE; }
    // Draws the bob's start and direction from the match's generator.
    void Start() override;
    int Run(quarn::u32 dt) override;

    float GetBob() const { return m_bob; }
    float GetBobRate() const { return m_bobRate; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    friend struct SOrderFieldAccess;
    float m_bob;
    float m_bobRate;
};
