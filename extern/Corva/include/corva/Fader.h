#pragma once

namespace corva {

// A linear fade from start to target over a duration (seconds), advanced by
// the emitter pass. A new fader stands at 1: start 0, target 1, no duration.
struct Fader {
    float start = 0.0f;
    float target = 1.0f;
    float elapsed = 0.0f;
    float duration = 0.0f;
    bool done = true;

    // The target once the time is up; the start while a zero-length fade has not run.
    float Value() const;
    // From the value it has now towards target over time seconds.
    void StartTowards(float newTarget, float time);
    // Jumps to a value with nothing left to run.
    void SetDone(float value);
    // Adds dt while time is left, else marks the fade done.
    void Advance(float dt);
    float TimeLeft() const { return duration - elapsed; }
};

} // namespace corva
