/*
 * Holds a width and height pair with component-wise arithmetic and comparison, all computed in T,
 * so integer sizes divide with truncation. getOptimalSize() derives a new size, passing through
 * power-of-two rounding, squaring and the upper limit in that order, and leaves the object
 * unchanged.
 */
#pragma once

#include "quarn/core/quarnMath.h"

namespace quarn {
namespace core {

// A width and a height.
template <class T>
class dimension2d {
public:
    dimension2d() : Width(0), Height(0) {}
    dimension2d(const T& width, const T& height) : Width(width), Height(height) {}
    template <class U>
    explicit dimension2d(const dimension2d<U>& other) : Width((T)other.Width), Height((T)other.Height) {}

    bool operator==(const dimension2d<T>& o) const { return Width == o.Width && Height == o.Height; }
    bool operator!=(const dimension2d<T>& o) const { return !(*this == o); }

    dimension2d<T>& set(const T& width, const T& height) { Width = width; Height = height; return *this; }

    dimension2d<T> operator/(const T& scale) const { return dimension2d<T>(Width / scale, Height / scale); }
    dimension2d<T>& operator/=(const T& scale) { Width /= scale; Height /= scale; return *this; }
    dimension2d<T> operator*(const T& scale) const { return dimension2d<T>(Width * scale, Height * scale); }
    dimension2d<T>& operator*=(const T& scale) { Width *= scale; Height *= scale; return *this; }
    dimension2d<T> operator+(const dimension2d<T>& o) const { return dimension2d<T>(Width + o.Width, Height + o.Height); }
    dimension2d<T> operator-(const dimension2d<T>& o) const { return dimension2d<T>(Width - o.Width, Height - o.Height); }

    T getArea() const { return Width * Height; }

    // The smallest power-of-two (optionally square) size at least as large,
    // each side at most larger (0 = no limit).
    dimension2d<T> getOptimalSize(bool requirePowerOfTwo = true, bool requireSquare = false, bool larger = true,
                                  u32 maxValue = 0) const {
        u32 i = 1;
        u32 j = 1;
        if (requirePowerOfTwo) {
            // Doubles up to the first power of two not below the width: 100 gives 128, 64 stays
            // 64, and 0 gives 1.
            while (i < (u32)Width)
                i <<= 1;
            // When rounding down, an overshoot is halved once, so 100 goes to 128 and then 64.
            // Exact powers are left alone, as halving them would go a step too far.
            if (!larger && i != 1 && i != (u32)Width)
                i >>= 1;
            while (j < (u32)Height)
                j <<= 1;
            if (!larger && j != 1 && j != (u32)Height)
                j >>= 1;
        } else {
            i = (u32)Width;
            j = (u32)Height;
        }
        if (requireSquare) {
            // Takes the longer side when larger is set and the shorter otherwise: 128 by 64
            // becomes 128 by 128 or 64 by 64.
            if ((larger && i > j) || (!larger && i < j))
                j = i;
            else
                i = j;
        }
        // Applied last and to each side separately, so a limit that is not a power of two can be
        // returned as a side.
        if (maxValue > 0 && i > maxValue)
            i = maxValue;
        if (maxValue > 0 && j > maxValue)
            j = maxValue;
        return dimension2d<T>((T)i, (T)j);
    }

    T Width;
    T Height;
};

typedef dimension2d<f32> dimension2df;
typedef dimension2d<u32> dimension2du;
typedef dimension2d<s32> dimension2di;

} // namespace core
} // namespace quarn
