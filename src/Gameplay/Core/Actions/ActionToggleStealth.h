#pragma once

#include "Gameplay/Core/Actions/Action.h"

// The cloak the ToggleCloak ability switches on and off (a behaviour). It
// holds an energy reserve (ms of cloak) that drains while the cloak is on
// and recharges near a power building either way. The owner is concealed
// while the cloak is on and energy is left, except in a tick in which an
// enemy "Aegis" stands close; a reserve driven below 0 switches the cloak
// off. One at exactly 0 stays on, concealing nothing until it recharges.
class ActionToggleStealth : public Action {
public:
    enum { RECHARGE_REACH = 600, RECHARGE_RATE = 4, AEGIS_REACH = 1300 };

    ActionToggleStealth() : m_active(false), m_energy(0), m_capacity(0) {}

    int GetType() const override { return ACTION_TOGGLE_STEALTH; }
    // Full energy (ms), switched on.
    void Start(int capacity);
    // Plays the switch's sound to the local player, then flips the cloak.
    void Toggle();
    int Run(quarn::u32 dt) override;
    int End(quarn::u32) override { return E_RESULT_DONE; }

    bool IsActive() const { return m_active; }
    int GetEnergy() const { return m_energy; }
    int GetCapacity() const { return m_capacity; }

    void VisitState(IStateSink& sink) const override;
    // After the frame: u8 switched on, then (aligned) s32 energy, s32 capacity.
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    friend struct SStealthFieldAccess;
    bool IsAegisNear(const Game& game, const Entity& owner) const;

    bool m_active;
    int m_energy;
    int m_capacity;
};
