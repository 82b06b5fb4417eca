#include "Application/Presentation/CPresentationRandom.h"

#include <sys/time.h>

namespace {

// The millisecond within the current second: what the platform clock
// (S_GetTime) reads on its first call, before main.
uint32_t millisecondOfSecond() {
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<uint32_t>(now.tv_usec / 1000);
}

} // namespace

uint32_t CPresentationRandom::s_seed = millisecondOfSecond();

uint32_t CPresentationRandom::advance() {
    s_seed = s_seed * 1664525u + 1013904223u;
    return s_seed;
}

int CPresentationRandom::getRand() {
    return static_cast<int>(advance() >> 16);
}

int CPresentationRandom::random(int low, int high) {
    const int64_t range = static_cast<int64_t>(high) - low;
    if (range <= 0)
        return 0;
    return static_cast<int>(low + static_cast<int64_t>(advance() >> 16) % range);
}
