#include "Application/Memory/GameRandom.h"

#include <sys/time.h>

namespace {

// The millisecond within the current second: what the platform clock reads
// on its first call, before main.
uint32_t millisecondOfSecond() {
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<uint32_t>(now.tv_usec / 1000);
}

} // namespace

uint32_t g_nRandomSeed = millisecondOfSecond();

int getRand() {
    g_nRandomSeed = g_nRandomSeed * 1664525u + 1013904223u;
    return static_cast<int>(g_nRandomSeed >> 16);
}

int random(int low, int high) {
    const int64_t range = static_cast<int64_t>(high) - low;
    if (range <= 0)
        return 0;
    g_nRandomSeed = g_nRandomSeed * 1664525u + 1013904223u;
    return static_cast<int>(low + static_cast<int64_t>(g_nRandomSeed >> 16) % range);
}
