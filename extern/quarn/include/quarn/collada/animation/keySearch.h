#pragma once

#include "quarn/core/quarnTypes.h"

#include <cstring>

// Key searches over the stored key times of an animation, generic over the
// stored element type and the units per second: (s32, 1000) for
// milliseconds, (u8, 30) and (u16, 30) for frame numbers. Times in are
// milliseconds. Frame keys are compared in frames: the time divided by the
// float 33.333332 in single precision. findKeyFrameNo gives the key at or
// before the time and whether the time lies strictly between it and the
// next key; findKeyFrameNoEx adds the interpolation test and the ratio.
namespace quarn {
namespace collada {
namespace keysearch {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "key data is read in place as little-endian");

// One frame in milliseconds: the float for the search, the double for key times.
constexpr f32 FRAME_MS = 33.333332f;
constexpr f64 FRAME_MS_DOUBLE = 33.333332;

template <class T>
inline T load(const u8* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <class T, int UNITS>
struct STimes {
    static_assert(UNITS == 1000 || UNITS == 30, "milliseconds or frames at 30 per second");
    static f32 at(const u8* times, s32 i) { return static_cast<f32>(load<T>(times + sizeof(T) * i)); }
    // The time in the stored unit, as the search compares it.
    static f32 searched(s32 time) {
        return UNITS == 1000 ? static_cast<f32>(time) : static_cast<f32>(time) / FRAME_MS;
    }
    // Key i in milliseconds as a float, not truncated.
    static f32 milliseconds(const u8* times, s32 i) { return UNITS == 1000 ? at(times, i) : at(times, i) * FRAME_MS; }
    // Key i in whole milliseconds (single precision, truncated).
    static s32 wholeMilliseconds(const u8* times, s32 i) {
        return UNITS == 1000 ? static_cast<s32>(load<T>(times + sizeof(T) * i))
                             : static_cast<s32>(at(times, i) * FRAME_MS);
    }
};

template <class T, int UNITS>
__attribute__((always_inline)) inline bool betweenKeys(const u8* times, s32 n, s32 time, s32 key) {
    return static_cast<f32>(time) != STimes<T, UNITS>::milliseconds(times, key) && key != n - 1;
}

// The largest i >= 1 with times[i] <= t, else 0 (times[0] is never compared).
// Out of line: the hint search makes it the rare path.
template <class T, int UNITS>
__attribute__((noinline)) s32 binarySearch(const u8* times, s32 n, f32 t) {
    s32 lo = 1, hi = n - 1;
    while (lo <= hi) {
        const s32 mid = (lo + hi) >> 1;
        if (t < STimes<T, UNITS>::at(times, mid))
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return hi;
}

// Up to three keys forward or one back from the hint, else the binary search.
template <class T, int UNITS>
__attribute__((always_inline)) inline s32 hintSearch(const u8* times, s32 n, f32 t, s32 hint) {
    typedef STimes<T, UNITS> K;
    const s32 h = hint < 0 ? 0 : hint > n - 1 ? n - 1 : hint;
    if (K::at(times, h) > t) {
        if (h > 0 && K::at(times, h - 1) <= t)
            return h - 1;
        return binarySearch<T, UNITS>(times, n, t);
    }
    if (h == n - 1)
        return h;
    if (K::at(times, h + 1) >= t)
        return h;
    if (h + 1 == n - 1)
        return n - 1;
    if (K::at(times, h + 2) >= t)
        return h + 1;
    if (h + 2 == n - 1)
        return h + 2;
    if (K::at(times, h + 3) >= t)
        return h + 2;
    return binarySearch<T, UNITS>(times, n, t);
}

template <class T, int UNITS>
inline bool findKeyFrameNo(const u8* times, s32 n, s32 time, s32& key) {
    key = binarySearch<T, UNITS>(times, n, STimes<T, UNITS>::searched(time));
    return betweenKeys<T, UNITS>(times, n, time, key);
}

template <class T, int UNITS>
__attribute__((always_inline)) inline bool findKeyFrameNo(const u8* times, s32 n, s32 time, s32& key, s32 hint) {
    key = hintSearch<T, UNITS>(times, n, STimes<T, UNITS>::searched(time), hint);
    return betweenKeys<T, UNITS>(times, n, time, key);
}

// The ratio of time between keys key and key + 1, clamped to 0 ... 1.
template <class T, int UNITS>
__attribute__((always_inline)) inline f32 ratioBetween(const u8* times, s32 time, s32 key) {
    // Differences in 64 bits: key times from a file may lie anywhere.
    const s64 t0 = STimes<T, UNITS>::wholeMilliseconds(times, key);
    const s64 t1 = STimes<T, UNITS>::wholeMilliseconds(times, key + 1);
    if (t1 <= t0)
        return 1.0f;
    const f32 ratio = static_cast<f32>(s64(time) - t0) / static_cast<f32>(t1 - t0);
    return ratio < 0.0f ? 0.0f : ratio >= 1.0f ? 1.0f : ratio;
}

template <class T, int UNITS>
__attribute__((always_inline)) inline bool findKeyFrameNoEx(const u8* times, s32 n, s32 time, bool interpolates, s32& key, f32* ratio,
                             const s32* hint) {
    const bool between = (hint ? findKeyFrameNo<T, UNITS>(times, n, time, key, *hint)
                               : findKeyFrameNo<T, UNITS>(times, n, time, key)) &&
                         interpolates;
    if (between && ratio)
        *ratio = ratioBetween<T, UNITS>(times, time, key);
    return between;
}

} // namespace keysearch
} // namespace collada
} // namespace quarn
