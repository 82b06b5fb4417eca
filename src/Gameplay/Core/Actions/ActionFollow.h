#pragma once

#include "Gameplay/Core/Actions/Action.h"

// Keeps the owner close to another entity (the base target); the current
// walk is the nested action. A worker that follows a gathering or energy
// building with room for it goes inside and leaves the game.
class ActionFollow : public Action {
public:
    // Ticks to wait after a new walk: FOLLOW_DELAY plus a draw below
    // FOLLOW_DELAY_SPREAD.
    enum { FOLLOW_DELAY = 5, FOLLOW_DELAY_SPREAD = 15 };

    // The entity with the id, looked up in the match (0: none).
    explicit ActionFollow(int entityId = 0);

    int GetType() const override { return ACTION_FOLLOW; }
    void Start() override;
    int Run(quarn::u32 dt) override;
    // Clears the owner's reservation code and drops the walk.
    int End(quarn::u32 dt) override;
    Action** GetSubOrderSlot() override { return &m_subAction; }

    // The number of workers a building takes: 2 x level + 3 for a gathering
    // building, level + 2 for an energy building, 0 for anything else.
    static int WorkerCapacity(const Entity& building);

    int GetDelay() const { return m_delay; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    friend struct SOrderFieldAccess;
    // Whether the worker went inside the building (result 4).
    bool EnterBuilding(Entity& worker, Entity& building);

    int m_delay;
    quarn::core::vector2df m_lastTargetPos;
};
