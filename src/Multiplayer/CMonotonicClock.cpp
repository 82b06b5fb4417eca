/*
 * Reports milliseconds since its first call; the u32 wraps after about 49.7 days, which unsigned
 * differences between two readings survive.
 */
#include "Multiplayer/CMonotonicClock.h"

#include <ctime>

quarn::u32 CMonotonicClock::nowMs() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ms = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    static const long long s_first = ms;
    return static_cast<quarn::u32>(ms - s_first);
}
