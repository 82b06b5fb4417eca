#include "quarn/core/Timer.h"

#include "quarn/core/Printer.h"

#include <sys/time.h>

#include <cmath>

namespace quarn {
namespace os {

u32 Timer::StartRealTime = 0;
u32 Timer::StaticTime = 0;
u32 Timer::LastVirtualTime = 0;
f32 Timer::VirtualTimerSpeed = 1.0f;
s32 Timer::VirtualTimerStopCounter = 0;
u32 Timer::TickCount = 0;
Timer::RealTimeSource Timer::s_realTimeSource = 0;

namespace {

// Elapsed real time scaled by the speed; a product no u32 holds saturates
// instead of being undefined.
u32 scaledElapsed(u32 elapsed, f32 speed) {
    const f32 product = (f32)elapsed * speed;
    if (!(product > 0.0f))
        return 0;
    if (product >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return (u32)product;
}

} // namespace

u32 Timer::getRealTime() {
    if (s_realTimeSource)
        return s_realTimeSource();
    timeval now;
    gettimeofday(&now, 0);
    return (u32)now.tv_sec * 1000u + (u32)(now.tv_usec / 1000);
}

void Timer::setRealTimeSource(RealTimeSource source) { s_realTimeSource = source; }

void Timer::initTimer() { StaticTime = StartRealTime = getRealTime(); }

u32 Timer::getTime() {
    if (isStopped())
        return LastVirtualTime;
    // The sum saturates too: wrapping would run the clock backwards.
    const u32 step = scaledElapsed(StaticTime - StartRealTime, VirtualTimerSpeed);
    if (step > 0xFFFFFFFFu - LastVirtualTime)
        return 0xFFFFFFFFu;
    return LastVirtualTime + step;
}

void Timer::setTime(u32 time) {
    StaticTime = getRealTime();
    StartRealTime = StaticTime;
    LastVirtualTime = time;
}

void Timer::stopTimer() {
    if (!isStopped())
        LastVirtualTime = getTime();
    --VirtualTimerStopCounter;
}

void Timer::startTimer() {
    ++VirtualTimerStopCounter;
    if (!isStopped())
        setTime(LastVirtualTime);
}

// A speed that is not a number would poison every later time; a negative one
// freezes the clock, which callers may mean, so it is kept as 0 but logged.
void Timer::setSpeed(f32 speed) {
    if (!std::isfinite(speed)) {
        os::Printer::log("Timer speed refused: not a finite number", ELL_WARNING);
        return;
    }
    setTime(getTime());
    if (speed < 0.0f) {
        os::Printer::log("Negative timer speed stops the clock", ELL_WARNING);
        speed = 0.0f;
    }
    VirtualTimerSpeed = speed;
}

void Timer::tick() {
    StaticTime = getRealTime();
    ++TickCount;
}

} // namespace os
} // namespace quarn
