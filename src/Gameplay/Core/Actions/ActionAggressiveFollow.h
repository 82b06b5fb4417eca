#pragma once

#include "Gameplay/Core/Actions/Action.h"

// The chase below an attack order: it walks the owner toward its target
// until the target is well inside weapon reach, and plans the walk anew
// every few runs when the target moved. A "Mangler" may leap onto its
// target from 400 to 700 units beyond the target's radius.
class ActionAggressiveFollow : public Action {
public:
    // Runs between two plans: REPATH_TICKS plus a draw below REPATH_SPREAD.
    enum { REPATH_TICKS = 5, REPATH_SPREAD = 15 };
    // Reach (tiles) of an owner without a weapon for the target's layer.
    enum { UNARMED_RANGE = 5 };
    // The leap window beyond the target's radius.
    enum { LEAP_MIN = 400, LEAP_MAX = 700 };

    ActionAggressiveFollow();

    int GetType() const override { return ACTION_AGGRESSIVE_FOLLOW; }
    void Start(const ManagedPtr<Entity>& target);
    int Run(quarn::u32 dt) override;
    // Drops the walk; 3.
    int End(quarn::u32 dt) override;
    Action** GetSubOrderSlot() override { return &m_subAction; }

    // Plans a walk next to the target (none while the owner holds position).
    void LaunchMoveToTarget();

    int GetRepathTicks() const { return m_repathTicks; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    friend struct SOrderFieldAccess;
    // The "Mangler"'s leap; true when it decided the run (the result in out).
    bool RunLeap(quarn::u32 dt, int& out);

    quarn::core::vector2df m_lastTargetPos;
    int m_repathTicks;
};
