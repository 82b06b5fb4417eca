#pragma once

#include "Gameplay/Core/Actions/Action.h"

// The suicide dive: the unit walks next to its target, then flies straight
// into it at 2 units per ms; within 200 units it damages the target and dies.
// A target that is gone ends the order with the diver unharmed.
class ActionStartDive : public Action {
public:
    enum { HIT_DISTANCE = 200, DIVE_SPEED = 2, DIVER_HEALTH = -100 };

    ActionStartDive() : ActionStartDive(ManagedPtr<Entity>(), 0) {}
    ActionStartDive(const ManagedPtr<Entity>& target, int damage);

    int GetType() const override { return ACTION_START_DIVE; }
    // Walks next to the target (the walk runs on top first).
    void Start() override;
    int Run(quarn::u32 dt) override;

    int GetDamage() const { return m_damage; }

    void VisitState(IStateSink& sink) const override;
    // After the frame: damage.
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    int m_damage;
};
