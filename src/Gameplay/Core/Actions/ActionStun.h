#pragma once

#include "Gameplay/Core/Actions/TimedAction.h"

class CGameObject;

// Freezes a unit for a time: nothing below it runs, no command takes the
// unit, its model stands still under the stun effect and its attack sound
// pauses. Deleting a stun early undoes the presentation as its end does.
// A loaded stun shows no effect and leaves the model running.
class ActionStun : public TimedAction {
public:
    enum { EFFECT_RAISE = 300 };

    ActionStun() : ActionStun(0) {}
    // The duration Start() stuns for.
    explicit ActionStun(int ms) : TimedAction(ms), m_effect(nullptr), m_frozen(false) {}
    ~ActionStun() override;

    // Stuns the entity for ms: a running stun is raised to ms when that is
    // longer (never shortened), otherwise a new stun goes on top of its orders.
    static void StunEntity(Entity& entity, int ms);

    int GetType() const override { return ACTION_STUN; }
    void Start(int ms);
    void Start() override { Start(m_timeLeft); }
    // Raises the time left to ms when that is more.
    void ResetTimer(int ms);
    int Run(quarn::u32 dt) override;
    bool IsInterruptible() const override { return false; }

private:
    void Release();

    CGameObject* m_effect;
    // Whether this stun froze the owner's model.
    bool m_frozen;
};
