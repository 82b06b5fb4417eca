/*
 * Supplies three-component arithmetic for points, directions and angles as a header-only template.
 * Plain operators return new values, while the assigning ones, set, normalize, setLength, invert
 * and the rotations change the object itself. Lengths and distances rest on the sum of squares,
 * computed in T, so for integer instances that sum must fit in T. Public angles are in degrees;
 * the rotations get their sine and cosine from one private helper.
 */
#pragma once

#include "quarn/core/quarnMath.h"

namespace quarn {
namespace core {

// A 3D vector; float and integer instances share the layout X, Y, Z.
template <class T>
class vector3d {
public:
    vector3d() : X(0), Y(0), Z(0) {}
    vector3d(T x, T y, T z) : X(x), Y(y), Z(z) {}
    // Explicit, so a bare number never turns silently into a vector where one is expected.
    explicit vector3d(T n) : X(n), Y(n), Z(n) {}

    vector3d<T> operator-() const { return vector3d<T>(-X, -Y, -Z); }

    vector3d<T> operator+(const vector3d<T>& o) const { return vector3d<T>(X + o.X, Y + o.Y, Z + o.Z); }
    vector3d<T>& operator+=(const vector3d<T>& o) { X += o.X; Y += o.Y; Z += o.Z; return *this; }
    vector3d<T> operator+(const T v) const { return vector3d<T>(X + v, Y + v, Z + v); }
    vector3d<T>& operator+=(const T v) { X += v; Y += v; Z += v; return *this; }
    vector3d<T> operator-(const vector3d<T>& o) const { return vector3d<T>(X - o.X, Y - o.Y, Z - o.Z); }
    vector3d<T>& operator-=(const vector3d<T>& o) { X -= o.X; Y -= o.Y; Z -= o.Z; return *this; }
    vector3d<T> operator-(const T v) const { return vector3d<T>(X - v, Y - v, Z - v); }
    vector3d<T>& operator-=(const T v) { X -= v; Y -= v; Z -= v; return *this; }
    // Works per component and is not a dot product: (1, 2, 3) * (4, 5, 6) is (4, 10, 18).
    vector3d<T> operator*(const vector3d<T>& o) const { return vector3d<T>(X * o.X, Y * o.Y, Z * o.Z); }
    vector3d<T>& operator*=(const vector3d<T>& o) { X *= o.X; Y *= o.Y; Z *= o.Z; return *this; }
    vector3d<T> operator*(const T v) const { return vector3d<T>(X * v, Y * v, Z * v); }
    vector3d<T>& operator*=(const T v) { X *= v; Y *= v; Z *= v; return *this; }
    // Integer instances truncate each quotient and need every component of o to be non-zero.
    vector3d<T> operator/(const vector3d<T>& o) const { return vector3d<T>(X / o.X, Y / o.Y, Z / o.Z); }
    vector3d<T>& operator/=(const vector3d<T>& o) { X /= o.X; Y /= o.Y; Z /= o.Z; return *this; }
    vector3d<T> operator/(const T v) const { return vector3d<T>(X / v, Y / v, Z / v); }
    vector3d<T>& operator/=(const T v) { X /= v; Y /= v; Z /= v; return *this; }

    bool operator==(const vector3d<T>& o) const { return X == o.X && Y == o.Y && Z == o.Z; }
    bool operator!=(const vector3d<T>& o) const { return !(*this == o); }
    // Orders by X, then Y, then Z (for sorted containers).
    bool operator<(const vector3d<T>& o) const {
        return X < o.X || (X == o.X && (Y < o.Y || (Y == o.Y && Z < o.Z)));
    }

    // Each axis is tested on its own, not the distance between the points. The core:: prefix is
    // needed because this member hides the free function of the same name.
    bool equals(const vector3d<T>& o, const T tolerance = (T)ROUNDING_ERROR_f32) const {
        return core::equals(X, o.X, tolerance) && core::equals(Y, o.Y, tolerance) && core::equals(Z, o.Z, tolerance);
    }

    vector3d<T>& set(const T x, const T y, const T z) { X = x; Y = y; Z = z; return *this; }
    vector3d<T>& set(const vector3d<T>& p) { X = p.X; Y = p.Y; Z = p.Z; return *this; }

    // The root is cut back to T, so an integer (1, 1, 1) has length 1.
    T getLength() const { return (T)std::sqrt((f64)(X * X + Y * Y + Z * Z)); }
    T getLengthSQ() const { return X * X + Y * Y + Z * Z; }
    T dotProduct(const vector3d<T>& o) const { return X * o.X + Y * o.Y + Z * o.Z; }
    T getDistanceFrom(const vector3d<T>& o) const { return (*this - o).getLength(); }
    T getDistanceFromSQ(const vector3d<T>& o) const { return (*this - o).getLengthSQ(); }

    // Order matters, as swapping the operands negates the result: (1, 0, 0) with (0, 1, 0) gives
    // (0, 0, 1). Parallel vectors give zero.
    vector3d<T> crossProduct(const vector3d<T>& p) const {
        return vector3d<T>(Y * p.Z - Z * p.Y, Z * p.X - X * p.Z, X * p.Y - Y * p.X);
    }

    // True when the point lies within the box spanned by begin and end
    // (meant for points on the line through them).
    bool isBetweenPoints(const vector3d<T>& begin, const vector3d<T>& end) const {
        // Neither end may be farther away than the segment is long. From x = 0 to x = 10, a point
        // at 4 gives 16 and 36 against 100 and passes; one at 12 gives 144 and fails. The ends
        // themselves count.
        const T f = (end - begin).getLengthSQ();
        return getDistanceFromSQ(begin) <= f && getDistanceFromSQ(end) <= f;
    }

    // Scales to length 1; a zero vector stays as it is.
    vector3d<T>& normalize() {
        f32 length = (f32)(X * X + Y * Y + Z * Z);
        if (length == 0.f)
            return *this;
        length = 1.f / sqrtf(length);
        X = (T)(X * length);
        Y = (T)(Y * length);
        Z = (T)(Z * length);
        return *this;
    }

    // A zero vector has no direction to scale and stays zero whatever the length. With floats, (3,
    // 0, 4) set to 10 becomes (6, 0, 8).
    vector3d<T>& setLength(T newLength) {
        normalize();
        return (*this *= newLength);
    }

    vector3d<T>& invert() {
        X = -X;
        Y = -Y;
        Z = -Z;
        return *this;
    }

    // Rotations in one coordinate plane by an angle in degrees about a centre;
    // the third coordinate is untouched.
    void rotateXZBy(f64 degrees, const vector3d<T>& center = vector3d<T>()) {
        f32 s, c;
        sinCos(degrees, s, c);
        // Rotation is about the origin, so the centre is subtracted first and added back last.
        // Both results are computed as arguments of set, from the old X and Z, before either is
        // stored. Turning (1, 0, 0) by 90 degrees gives (0, 0, 1), within rounding.
        X -= center.X;
        Z -= center.Z;
        set((T)(X * c - Z * s), Y, (T)(X * s + Z * c));
        X += center.X;
        Z += center.Z;
    }
    // A positive angle turns +X towards +Y.
    void rotateXYBy(f64 degrees, const vector3d<T>& center = vector3d<T>()) {
        f32 s, c;
        sinCos(degrees, s, c);
        X -= center.X;
        Y -= center.Y;
        set((T)(X * c - Y * s), (T)(X * s + Y * c), Z);
        X += center.X;
        Y += center.Y;
    }
    // A positive angle turns +Y towards +Z.
    void rotateYZBy(f64 degrees, const vector3d<T>& center = vector3d<T>()) {
        f32 s, c;
        sinCos(degrees, s, c);
        Z -= center.Z;
        Y -= center.Y;
        set(X, (T)(Y * c - Z * s), (T)(Y * s + Z * c));
        Z += center.Z;
        Y += center.Y;
    }

    // This vector interpolated towards other: d = 0 gives other, 1 gives this.
    vector3d<T> getInterpolated(const vector3d<T>& other, f64 d) const {
        // d is not clamped, so values outside 0 to 1 extrapolate. From X = 10 towards 20, d = 0.25
        // gives 17.5, which an integer instance cuts to 17.
        const f64 inv = 1.0 - d;
        return vector3d<T>((T)(other.X * inv + X * d), (T)(other.Y * inv + Y * d), (T)(other.Z * inv + Z * d));
    }

    // Euler angles in degrees (X pitch, Y yaw) that turn +Z into this direction.
    vector3d<T> getHorizontalAngle() const {
        // Z stays 0, since a direction says nothing about roll.
        vector3d<T> angle;
        const f64 tmp = std::atan2((f64)X, (f64)Z) * RADTODEG64;
        angle.Y = (T)tmp;
        if (angle.Y < 0)
            angle.Y += 360;
        // Still needed after the step above: a tiny negative f32 angle plus 360 rounds to exactly
        // 360, which must become 0.
        if (angle.Y >= 360)
            angle.Y -= 360;
        const f64 z1 = std::sqrt((f64)X * X + (f64)Z * Z);
        // atan2 measures the angle down from +Y, and subtracting 90 makes the horizon 0. Straight
        // up gives -90, stored as 270; straight down gives 90.
        angle.X = (T)(std::atan2(z1, (f64)Y) * RADTODEG64 - 90.0);
        if (angle.X < 0)
            angle.X += 360;
        if (angle.X >= 360)
            angle.X -= 360;
        return angle;
    }

    T X;
    T Y;
    T Z;

private:
    static void sinCos(f64 degrees, f32& s, f32& c) {
        const f64 radians = degrees * 0.017453292519943295;
        s = (f32)std::sin(radians);
        c = (f32)std::cos(radians);
    }
};

// The scalar becomes T before multiplying, so 2.9 times an integer vector is 2 times it.
template <class S, class T>
vector3d<T> operator*(const S scalar, const vector3d<T>& vector) { return vector * (T)scalar; }

typedef vector3d<f32> vector3df;
typedef vector3d<s32> vector3di;

} // namespace core
} // namespace quarn
