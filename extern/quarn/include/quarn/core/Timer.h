#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace os {

// The process-wide virtual clock in milliseconds. getTime is computed from
// the real time sampled at the last tick, so it changes only at ticks.
class Timer {
public:
    static u32 getRealTime();
    static void initTimer();
    static void initVirtualTimer() { initTimer(); }
    static u32 getTime();
    static void setTime(u32 time);
    static void stopTimer();
    static void startTimer();
    static bool isStopped() { return VirtualTimerStopCounter != 0; }
    static void setSpeed(f32 speed);
    static f32 getSpeed() { return VirtualTimerSpeed; }
    static void tick();

    // Replaces the wall clock (null restores it); for tests that need exact
    // elapsed times.
    typedef u32 (*RealTimeSource)();
    static void setRealTimeSource(RealTimeSource source);

    static u32 StartRealTime;
    static u32 StaticTime;
    static u32 LastVirtualTime;
    static f32 VirtualTimerSpeed;
    static s32 VirtualTimerStopCounter;
    static u32 TickCount;

private:
    static RealTimeSource s_realTimeSource;
};

} // namespace os
} // namespace quarn
