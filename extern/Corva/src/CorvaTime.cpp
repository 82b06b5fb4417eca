/*
 * Reads the wall clock as seconds in a double and gives time differences cut off at zero.
 */
#include "corva/CorvaTime.h"

#include <sys/time.h>

namespace corva {

double _GetTime() {
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1000000.0;
}

double GetTimeDT(double a, double b) {
    const double dt = b - a;
    return dt < 0.0 ? 0.0 : dt;
}

} // namespace corva
