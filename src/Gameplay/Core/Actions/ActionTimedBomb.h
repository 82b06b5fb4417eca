#pragma once

#include "Gameplay/Core/Actions/Action.h"

// A bomb's countdown on the bombed entity (a behaviour): when it has run
// out the bomb explodes, shows its blast where the local player sees it,
// plays its sound and damages the entity on behalf of the bomber's owner.
class ActionTimedBomb : public Action {
public:
    enum { EXPLOSION_EFFECT = 7, EXPLOSION_RAISE = 400 };

    ActionTimedBomb() : ActionTimedBomb(0, 0, -1) {}
    // The countdown (ms), the damage and the player credited with it.
    ActionTimedBomb(int duration, int damage, int attackerPlayer)
        : m_duration(duration), m_timeLeft(duration), m_damage(damage), m_attackerPlayer(attackerPlayer) {}

    int GetType() const override { return ACTION_TIMED_BOMB; }
    // Counts down while time is left (0 included); then explodes and ends (3).
    int Run(quarn::u32 dt) override;
    int GetTotalTime() const override { return m_duration; }
    // The part of the countdown still to run; 0 for a bomb without one.
    float GetTimeLeftFactor() const override;

    int GetTimeLeft() const { return m_timeLeft; }
    int GetDamage() const { return m_damage; }
    int GetAttackerPlayer() const { return m_attackerPlayer; }

    void VisitState(IStateSink& sink) const override;
    // After the frame: time left, damage, attacker player, duration.
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    friend struct SDeathFieldAccess;
    void Explode(Game& game, Entity& target);

    int m_duration;
    int m_timeLeft;
    int m_damage;
    int m_attackerPlayer;
};
