#include "quarn/core/Timer.h"

#include <sys/time.h>

namespace quarn {
namespace os {

u32 Timer::StartRealTime = 0;
u32 Timer::StaticTime = 0;
u32 Timer::LastVirtualTime = 0;
f32 Timer::VirtualTimerSpeed = 1.0f;
s32 Timer::VirtualTimerStopCounter = 0;
u32 Timer::TickCount = 0;
Timer::RealTimeSource Timer::s_realTimeSource = 0;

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
    return LastVirtualTime + (u32)((f32)(StaticTime - StartRealTime) * VirtualTimerSpeed);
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

void Timer::setSpeed(f32 speed) {
    setTime(getTime());
    VirtualTimerSpeed = speed < 0.0f ? 0.0f : speed;
}

void Timer::tick() {
    StaticTime = getRealTime();
    ++TickCount;
}

} // namespace os
} // namespace quarn
