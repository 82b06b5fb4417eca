#pragma once

#include "Gameplay/AI/AI_Action.h"

// Keeps the unit that fired a laser array close to the enemy for 25 s of
// game time: while the nearest enemy ground unit (or, without one, ground
// building) is more than 400 units away, the unit goes to it. Ends when the
// unit is gone, or when the time is up, releasing the unit.
class AI_EschatonFireAbility : public AI_Action {
public:
    enum { FOLLOW_MS = 25000 };

    int GetType() const override { return AI_ACTION_ESCHATON_FIRE_ABILITY; }
    int Run() override;
    void VisitState(IStateSink& sink) const override;
    // The record leaves the timer out; the continuation keeps it.
    void WriteContinuation(RTSStream& stream) const override;
    bool ReadContinuation(RTSStream& stream) override;

    // ms left; not in the record.
    int m_timer = FOLLOW_MS;
};
