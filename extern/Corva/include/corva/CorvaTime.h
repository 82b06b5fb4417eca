#pragma once

namespace corva {

// Wall-clock time in seconds (gettimeofday).
double _GetTime();
// b - a, or 0 when that is negative.
double GetTimeDT(double a, double b);

} // namespace corva
