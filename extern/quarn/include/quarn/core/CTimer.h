/*
 * Lets holders of an ITimer drive os::Timer; the class has no fields of its own, so two instances
 * act on the same clock.
 */
#pragma once

#include "quarn/core/ITimer.h"
#include "quarn/core/Timer.h"

namespace quarn {

// The device's timer object: every operation forwards to os::Timer.
class CTimer : public ITimer {
public:
    u32 getRealTime() const override { return os::Timer::getRealTime(); }
    u32 getTime() const override { return os::Timer::getTime(); }
    void setTime(u32 time) override { os::Timer::setTime(time); }
    void stop() override { os::Timer::stopTimer(); }
    void start() override { os::Timer::startTimer(); }
    // The default follows the static type, so a call through an ITimer pointer does not take this
    // 1.0f.
    void setSpeed(f32 speed = 1.0f) override { os::Timer::setSpeed(speed); }
    f32 getSpeed() const override { return os::Timer::getSpeed(); }
    bool isStopped() const override { return os::Timer::isStopped(); }
    void tick() override { os::Timer::tick(); }
};

} // namespace quarn
