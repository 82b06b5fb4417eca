/*
 * Gives four-component vectors basic arithmetic, exact comparison and a dot product. W is treated
 * just like X, Y and Z throughout, and nothing divides by it. Adding two points whose W is 1
 * therefore gives W = 2, and subtracting them gives W = 0.
 */
#pragma once

#include "quarn/core/quarnMath.h"

namespace quarn {
namespace core {

// A 4D vector (homogeneous points, colours as numbers); layout X, Y, Z, W.
template <class T>
class vector4d {
public:
    vector4d() : X(0), Y(0), Z(0), W(0) {}
    vector4d(T x, T y, T z, T w) : X(x), Y(y), Z(z), W(w) {}

    vector4d<T> operator-() const { return vector4d<T>(-X, -Y, -Z, -W); }
    vector4d<T> operator+(const vector4d<T>& o) const { return vector4d<T>(X + o.X, Y + o.Y, Z + o.Z, W + o.W); }
    vector4d<T>& operator+=(const vector4d<T>& o) { X += o.X; Y += o.Y; Z += o.Z; W += o.W; return *this; }
    vector4d<T> operator-(const vector4d<T>& o) const { return vector4d<T>(X - o.X, Y - o.Y, Z - o.Z, W - o.W); }
    vector4d<T>& operator-=(const vector4d<T>& o) { X -= o.X; Y -= o.Y; Z -= o.Z; W -= o.W; return *this; }
    vector4d<T> operator*(const T v) const { return vector4d<T>(X * v, Y * v, Z * v, W * v); }
    vector4d<T>& operator*=(const T v) { X *= v; Y *= v; Z *= v; W *= v; return *this; }
    // For integer instances v must not be zero, and quotients are truncated.
    vector4d<T> operator/(const T v) const { return vector4d<T>(X / v, Y / v, Z / v, W / v); }

    bool operator==(const vector4d<T>& o) const { return X == o.X && Y == o.Y && Z == o.Z && W == o.W; }
    bool operator!=(const vector4d<T>& o) const { return !(*this == o); }

    vector4d<T>& set(T x, T y, T z, T w) { X = x; Y = y; Z = z; W = w; return *this; }
    T dotProduct(const vector4d<T>& o) const { return X * o.X + Y * o.Y + Z * o.Z + W * o.W; }
    // The dot product with itself, W included: (1, 2, 2, 1) gives 1 + 4 + 4 + 1 = 10.
    T getLengthSQ() const { return dotProduct(*this); }

    T X;
    T Y;
    T Z;
    T W;
};

typedef vector4d<f32> vector4df;
typedef vector4d<s32> vector4di;

} // namespace core
} // namespace quarn
