#pragma once

#include "Gameplay/Core/Actions/Action.h"

// The order every unit and turret falls back to when its stack empties. It
// puts the aggressive guard on top of itself for combat units and turrets,
// counts how long the unit has stood, and sends an unarmed unit running
// from whoever shoots at it. It stays until a command clears the stack.
class ActionIdle : public Action {
public:
    // Run's answer: keep the order, nothing below runs.
    enum { E_RESULT_IDLE = 6 };
    // How far (world units) a unit runs from an attacker it cannot hit.
    enum { FLEE_DISTANCE = 400 };

    ActionIdle() : m_idleTime(0), m_startTick(0) {}

    int GetType() const override { return ACTION_IDLE; }
    // Idle animation unless the owner is still being built; then the guard
    // for every entity but workers and plain buildings.
    void Start(quarn::u32 dt);
    // With the tick length Create stored.
    void Start() override { Start(m_startTick); }
    int Run(quarn::u32 dt) override;
    int End(quarn::u32) override { return E_RESULT_DONE; }

    // ms spent idle; not saved (a loaded idle order counts from 0).
    int GetIdleTime() const { return m_idleTime; }
    void SetIdleTime(int ms) { m_idleTime = ms; }
    void SetStartTick(quarn::u32 dt) { m_startTick = dt; }

    void VisitState(IStateSink& sink) const override;

private:
    friend struct SOrderFieldAccess;
    // Runs from the aggressor when the owner cannot answer it.
    void FleeFromAggressor(Game& game, Entity& owner);

    int m_idleTime;
    quarn::u32 m_startTick;
};
