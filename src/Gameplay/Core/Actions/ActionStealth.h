#pragma once

#include "Gameplay/Core/Actions/Action.h"

class EntityManager;

// The timed cloak of the Cloak ability (a behaviour). Start sets the owner's
// stealthed flag; the cloak's time runs down each tick, four times faster
// the other way near a power building, and when it is spent the flag is
// cleared and the behaviour ends. A reveal (the owner's reveal timer above
// 0) clears the flag for good while the time keeps running: only a new
// Start conceals the owner again.
class ActionStealth : public Action {
public:
    // A power building (a "Power Node" or a "Tokamak" of any owner) closer
    // than this recharges a running cloak.
    enum { RECHARGE_REACH = 400, RECHARGE_RATE = 4 };

    ActionStealth() : m_timeLeft(0), m_duration(0) {}

    int GetType() const override { return ACTION_STEALTH; }
    // Full time (ms), also for a cloak already running.
    void Start(int duration);
    int Run(quarn::u32 dt) override;
    int End(quarn::u32) override { return E_RESULT_DONE; }

    int GetTimeLeft() const { return m_timeLeft; }
    int GetDuration() const { return m_duration; }

    // Whether a building of either power type, of any owner, lies within
    // the reach of the entity in 3D (squared distances, below reach²).
    static bool IsNearPowerBuilding(const EntityManager& manager, const Entity& entity, float reach);

    void VisitState(IStateSink& sink) const override;
    // After the frame: s32 time left, s32 duration.
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    friend struct SStealthFieldAccess;

    int m_timeLeft;
    int m_duration;
};
