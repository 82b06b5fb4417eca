/*
 * Moves a float linearly from start to target as Advance adds time.
 */
#include "corva/Fader.h"

namespace corva {

float Fader::Value() const {
    if (elapsed >= duration)
        return target;
    if (duration > 0.0f)
        return start + (target - start) * elapsed / duration;
    return start;
}

void Fader::StartTowards(float newTarget, float time) {
    // Read first, while the old target and times still stand: halfway from 0 to 1 gives a new
    // start of 0.5.
    start = Value();
    target = newTarget;
    elapsed = 0.0f;
    duration = time;
    done = false;
}

void Fader::SetDone(float value) {
    start = value;
    target = value;
    elapsed = 0.0f;
    duration = 0.0f;
    done = true;
}

void Fader::Advance(float dt) {
    // done turns true one call after elapsed has reached duration.
    if (elapsed < duration)
        elapsed += dt;
    else
        done = true;
}

} // namespace corva
