#pragma once

#include "quarn/core/quarnMath.h"

namespace quarn {
namespace core {

// A 2D vector; float and integer instances share the layout X, Y.
template <class T>
class vector2d {
public:
    vector2d() : X(0), Y(0) {}
    vector2d(T x, T y) : X(x), Y(y) {}
    explicit vector2d(T n) : X(n), Y(n) {}

    vector2d<T> operator-() const { return vector2d<T>(-X, -Y); }

    vector2d<T> operator+(const vector2d<T>& o) const { return vector2d<T>(X + o.X, Y + o.Y); }
    vector2d<T>& operator+=(const vector2d<T>& o) { X += o.X; Y += o.Y; return *this; }
    vector2d<T> operator+(const T v) const { return vector2d<T>(X + v, Y + v); }
    vector2d<T>& operator+=(const T v) { X += v; Y += v; return *this; }
    vector2d<T> operator-(const vector2d<T>& o) const { return vector2d<T>(X - o.X, Y - o.Y); }
    vector2d<T>& operator-=(const vector2d<T>& o) { X -= o.X; Y -= o.Y; return *this; }
    vector2d<T> operator-(const T v) const { return vector2d<T>(X - v, Y - v); }
    vector2d<T>& operator-=(const T v) { X -= v; Y -= v; return *this; }
    vector2d<T> operator*(const vector2d<T>& o) const { return vector2d<T>(X * o.X, Y * o.Y); }
    vector2d<T>& operator*=(const vector2d<T>& o) { X *= o.X; Y *= o.Y; return *this; }
    vector2d<T> operator*(const T v) const { return vector2d<T>(X * v, Y * v); }
    vector2d<T>& operator*=(const T v) { X *= v; Y *= v; return *this; }
    vector2d<T> operator/(const vector2d<T>& o) const { return vector2d<T>(X / o.X, Y / o.Y); }
    vector2d<T>& operator/=(const vector2d<T>& o) { X /= o.X; Y /= o.Y; return *this; }
    vector2d<T> operator/(const T v) const { return vector2d<T>(X / v, Y / v); }
    vector2d<T>& operator/=(const T v) { X /= v; Y /= v; return *this; }

    bool operator==(const vector2d<T>& o) const { return X == o.X && Y == o.Y; }
    bool operator!=(const vector2d<T>& o) const { return !(*this == o); }
    // Orders by X, then Y (for sorted containers).
    bool operator<(const vector2d<T>& o) const { return X < o.X || (X == o.X && Y < o.Y); }

    bool equals(const vector2d<T>& o) const { return core::equals(X, o.X) && core::equals(Y, o.Y); }

    vector2d<T>& set(T x, T y) { X = x; Y = y; return *this; }
    vector2d<T>& set(const vector2d<T>& p) { X = p.X; Y = p.Y; return *this; }

    T getLength() const { return (T)std::sqrt((f64)(X * X + Y * Y)); }
    T getLengthSQ() const { return X * X + Y * Y; }
    T dotProduct(const vector2d<T>& o) const { return X * o.X + Y * o.Y; }
    T getDistanceFrom(const vector2d<T>& o) const { return vector2d<T>(X - o.X, Y - o.Y).getLength(); }
    T getDistanceFromSQ(const vector2d<T>& o) const { return vector2d<T>(X - o.X, Y - o.Y).getLengthSQ(); }

    // Scales to length 1; a zero vector stays as it is.
    vector2d<T>& normalize() {
        f32 length = (f32)(X * X + Y * Y);
        if (length == 0.f)
            return *this;
        length = 1.f / sqrtf(length);
        X = (T)(X * length);
        Y = (T)(Y * length);
        return *this;
    }

    // Angle in degrees, clockwise from +X with Y pointing down the screen:
    // (1, 0) is 0, (0, -1) is 90, (-1, 0) is 180, (0, 1) is 270.
    f64 getAngle() const {
        if (Y == 0)
            return X < 0 ? 180 : 0;
        if (X == 0)
            return Y < 0 ? 90 : 270;
        const f32 t = (f32)Y / (f32)std::sqrt((f64)(X * X + Y * Y));
        const f64 a = std::atan(std::sqrt(1 - (f64)t * t) / t) * 57.29577951308232;
        if (X > 0 && Y > 0)
            return a + 270;
        if (X > 0 && Y < 0)
            return a + 90;
        if (X < 0 && Y < 0)
            return 90 - a;
        return 270 - a;
    }

    // Counter-clockwise angle in degrees (0 to 360) of the vector in the usual
    // mathematical orientation.
    f64 getAngleTrig() const {
        if (Y == 0)
            return X < 0 ? 180 : 0;
        if (X == 0)
            return Y < 0 ? 270 : 90;
        f64 a = std::atan2((f64)Y, (f64)X) * RADTODEG64;
        return a < 0 ? a + 360 : a;
    }

    // Rotates by the angle in degrees (counter-clockwise) about the centre.
    vector2d<T>& rotateBy(f64 degrees, const vector2d<T>& center = vector2d<T>()) {
        degrees *= DEGTORAD64;
        const f64 cs = std::cos(degrees);
        const f64 sn = std::sin(degrees);
        X -= center.X;
        Y -= center.Y;
        set((T)(X * cs - Y * sn), (T)(X * sn + Y * cs));
        X += center.X;
        Y += center.Y;
        return *this;
    }

    // This vector interpolated towards other: d = 0 gives other, 1 gives this.
    vector2d<T> getInterpolated(const vector2d<T>& other, f64 d) const {
        const f64 inv = 1.0 - d;
        return vector2d<T>((T)(other.X * inv + X * d), (T)(other.Y * inv + Y * d));
    }

    // True when the point lies on the segment begin-end (assumes collinearity).
    bool isBetweenPoints(const vector2d<T>& begin, const vector2d<T>& end) const {
        if (begin.X != end.X)
            return (begin.X <= X && X <= end.X) || (begin.X >= X && X >= end.X);
        return (begin.Y <= Y && Y <= end.Y) || (begin.Y >= Y && Y >= end.Y);
    }

    T X;
    T Y;
};

template <class S, class T>
vector2d<T> operator*(const S scalar, const vector2d<T>& vector) { return vector * (T)scalar; }

typedef vector2d<f32> vector2df;
typedef vector2d<s32> vector2di;

} // namespace core
} // namespace quarn
