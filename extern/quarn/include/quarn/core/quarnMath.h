#pragma once

#include "quarn/core/quarnTypes.h"

#include <cmath>
#include <cstdlib>

namespace quarn {
namespace core {

// Tolerances of the approximate comparisons.
const s32 ROUNDING_ERROR_S32 = 0;
const f32 ROUNDING_ERROR_f32 = 0.000001f;
const f64 ROUNDING_ERROR_f64 = 0.00000001;

const f32 PI = 3.14159265359f;
const f32 RECIPROCAL_PI = 1.0f / PI;
const f32 HALF_PI = PI / 2.0f;
const f64 PI64 = 3.1415926535897932384626433832795028841971693993751;
const f64 RECIPROCAL_PI64 = 1.0 / PI64;

// Degrees to radians and back, in both precisions.
const f32 DEGTORAD = PI / 180.0f;
const f32 RADTODEG = 180.0f / PI;
const f64 DEGTORAD64 = PI64 / 180.0;
const f64 RADTODEG64 = 180.0 / PI64;

// The position of the highest set bit: floor(log2(n)), and 0 for 0 and 1.
inline u32 floorLog2(u32 n) {
    u32 log = 0;
    while (n > 1) {
        n >>= 1;
        ++log;
    }
    return log;
}

inline f32 radToDeg(f32 radians) { return RADTODEG * radians; }
inline f64 radToDeg(f64 radians) { return RADTODEG64 * radians; }
inline f32 degToRad(f32 degrees) { return DEGTORAD * degrees; }
inline f64 degToRad(f64 degrees) { return DEGTORAD64 * degrees; }

template <class T>
inline const T& min_(const T& a, const T& b) { return a < b ? a : b; }
template <class T>
inline const T& min_(const T& a, const T& b, const T& c) { return a < b ? min_(a, c) : min_(b, c); }
template <class T>
inline const T& max_(const T& a, const T& b) { return a < b ? b : a; }
template <class T>
inline const T& max_(const T& a, const T& b, const T& c) { return a < b ? max_(b, c) : max_(a, c); }
template <class T>
inline T abs_(const T& a) { return a < (T)0 ? -a : a; }
// Linear interpolation: a at t = 0, b at t = 1.
template <class T>
inline T lerp(const T& a, const T& b, const f32 t) { return (T)(a * (1.f - t)) + (b * t); }
template <class T>
inline const T clamp(const T& value, const T& low, const T& high) { return min_(max_(value, low), high); }
template <class T>
inline void swap(T& a, T& b) { T c(a); a = b; b = c; }

inline bool equals(const f64 a, const f64 b, const f64 tolerance = ROUNDING_ERROR_f64) {
    return (a + tolerance >= b) && (a - tolerance <= b);
}
inline bool equals(const f32 a, const f32 b, const f32 tolerance = ROUNDING_ERROR_f32) {
    return (a + tolerance >= b) && (a - tolerance <= b);
}
inline bool equals(const s32 a, const s32 b, const s32 tolerance = ROUNDING_ERROR_S32) {
    return (a + tolerance >= b) && (a - tolerance <= b);
}
inline bool equals(const u32 a, const u32 b, const s32 tolerance = ROUNDING_ERROR_S32) {
    return (a + tolerance >= b) && (a - tolerance <= b);
}

inline bool iszero(const f64 a, const f64 tolerance = ROUNDING_ERROR_f64) { return std::fabs(a) <= tolerance; }
inline bool iszero(const f32 a, const f32 tolerance = ROUNDING_ERROR_f32) { return std::fabs(a) <= tolerance; }
// The magnitude in 64 bits: masking the sign bit would call the smallest
// value zero and put every other negative value out of tolerance.
inline bool iszero(const s32 a, const s32 tolerance = 0) { return (a < 0 ? -(s64)a : (s64)a) <= tolerance; }
inline bool iszero(const u32 a, const u32 tolerance = 0) { return a <= tolerance; }

inline f32 reciprocal(const f32 f) { return 1.f / f; }
inline f64 reciprocal(const f64 f) { return 1.0 / f; }
inline f32 reciprocal_squareroot(const f32 f) { return 1.f / sqrtf(f); }
inline f64 reciprocal_squareroot(const f64 f) { return 1.0 / std::sqrt(f); }
inline s32 reciprocal_squareroot(const s32 x) { return static_cast<s32>(reciprocal_squareroot(static_cast<f32>(x))); }
inline f32 squareroot(const f32 f) { return sqrtf(f); }
inline f64 squareroot(const f64 f) { return std::sqrt(f); }
inline s32 squareroot(const s32 f) { return static_cast<s32>(squareroot(static_cast<f32>(f))); }

inline s32 floor32(f32 x) { return (s32)floorf(x); }
inline s32 ceil32(f32 x) { return (s32)ceilf(x); }
inline s32 round32(f32 x) { return (s32)roundf(x); }
// Truncation toward zero that stays defined for values no s32 holds: those
// saturate, and NaN gives 0.
inline s32 truncateSaturated32(f32 x) {
    if (std::isnan(x))
        return 0;
    if (x >= 2147483648.0f)
        return 2147483647;
    if (x <= -2147483648.0f)
        return -2147483647 - 1;
    return (s32)x;
}
// The s32 sum of two s32 values, saturated at the range instead of
// overflowing.
inline s32 addSaturated32(s32 a, s32 b) {
    const s64 sum = (s64)a + (s64)b;
    return sum > 2147483647 ? 2147483647 : sum < -2147483647 - 1 ? -2147483647 - 1 : (s32)sum;
}
inline s32 subSaturated32(s32 a, s32 b) {
    const s64 difference = (s64)a - (s64)b;
    return difference > 2147483647 ? 2147483647 : difference < -2147483647 - 1 ? -2147483647 - 1 : (s32)difference;
}
inline f32 round_(f32 x) { return floorf(x + 0.5f); }
inline f32 fract(f32 x) { return x - floorf(x); }

inline bool isPowerOfTwo(u32 x) { return x != 0 && (x & (x - 1)) == 0; }

} // namespace core
} // namespace quarn
