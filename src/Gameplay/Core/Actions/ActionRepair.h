#pragma once

#include "Gameplay/Core/Actions/Action.h"

// A unit's order to mend a building (the target): it walks next to it, then
// adds REPAIR_STEP hit points for every full second it stands there, up to
// the building's maximum, or while it is still under construction up to
// the share of the maximum that the construction has reached. One step per
// run at most: a long tick carries its excess over to the next one. The
// repair costs nothing.
class ActionRepair : public Action {
public:
    enum { REPAIR_STEP = 10, STEP_MS = 1000, REPAIR_ACHIEVEMENT = 53 };

    ActionRepair();
    explicit ActionRepair(ManagedPtr<Entity> target);

    int GetType() const override { return ACTION_REPAIR; }
    // Walks to the closest free spot next to the target and takes the
    // target as the owner's order target.
    void Start() override;
    int Run(quarn::u32 dt) override;
    // Forgets the order target and the computer player's claim; finished.
    int End(quarn::u32 dt) override;

    int GetElapsedMs() const { return m_elapsedMs; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    // The highest health the repair may bring the target to.
    static int RepairLimit(const Entity& target);

    // ms gathered toward the next step.
    int m_elapsedMs;
    // Unused; zero from Start, kept in saved games.
    float m_reserved[2];
};
