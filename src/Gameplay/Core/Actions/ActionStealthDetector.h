#pragma once

#include "Gameplay/Core/Actions/Action.h"

// A stealth detector (a behaviour of its specials): every period it reveals
// the enemy units within its radius (x and y) by setting their reveal
// timers. Its timer starts at 0 and a scan comes once it has fallen below
// 0, so a new detector scans on its second tick. A turret detects only once
// built and, unless its race is 3, after its owner's detection research.
class ActionStealthDetector : public Action {
public:
    // The race whose turrets need no research to detect.
    enum { RACE_DETECTS_UNRESEARCHED = 3 };

    ActionStealthDetector() : ActionStealthDetector(0, 0, 0, 0) {}
    // Radius (units), first timer, period and reveal time (ms).
    ActionStealthDetector(int radius, int timer, int period, int revealTime)
        : m_radius(radius), m_timer(timer), m_period(period), m_revealTime(revealTime) {}

    int GetType() const override { return ACTION_STEALTH_DETECTOR; }
    int Run(quarn::u32 dt) override;

    int GetRadius() const { return m_radius; }
    int GetTimer() const { return m_timer; }
    int GetPeriod() const { return m_period; }
    int GetRevealTime() const { return m_revealTime; }

    void VisitState(IStateSink& sink) const override;
    // After the frame: s32 radius, timer, period, reveal time.
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    friend struct SStealthFieldAccess;
    bool Detects(const Game& game, const Entity& owner) const;
    void Scan(const Game& game, const Entity& owner) const;

    int m_radius;
    int m_timer;
    int m_period;
    int m_revealTime;
};
