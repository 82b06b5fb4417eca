#pragma once

#include "Gameplay/Core/Actions/TimedAction.h"

// Holds the owner's busy-animation flag for a time (an ability's flash),
// so that moves and attacks leave it alone until the time is up.
class ActionBlockAnim : public TimedAction {
public:
    ActionBlockAnim() : ActionBlockAnim(0) {}
    // The duration Start() holds the flag for.
    explicit ActionBlockAnim(int ms) : TimedAction(ms) {}
    // A blocking order deleted early (its unit's orders cleared) gives the
    // flag back: nothing else would.
    ~ActionBlockAnim() override;

    int GetType() const override { return ACTION_BLOCK_ANIM; }
    // The duration in ms; sets the flag.
    void Start(int ms);
    void Start() override { Start(m_timeLeft); }
    // Counts down; once the time is up clears the flag and ends (3).
    int Run(quarn::u32 dt) override;
};
