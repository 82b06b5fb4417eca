/*
 * Stores rotations as four numbers and converts them to and from Euler angles, matrices and an
 * angle about an axis. Rotations are chained with the quaternion product, applied to vectors
 * directly, and blended with slerp. The matrix, vector and inverse formulas hold for unit length,
 * so the Euler and matrix conversions end in normalize, while the four-number setters, sums and
 * scalings keep whatever length results. A quaternion and its negation are the same rotation,
 * which slerp uses to pick the shorter arc.
 */
#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnMath.h"
#include "quarn/core/vector3d.h"

namespace quarn {
namespace core {

// A rotation quaternion X, Y, Z, W. Its matrix (getMatrix) is the one that
// the matrix assignment below reads back: m1 = 2XY - 2ZW, m4 = 2XY + 2ZW, ...
class quaternion {
public:
    quaternion() : X(0.0f), Y(0.0f), Z(0.0f), W(1.0f) {}
    quaternion(f32 x, f32 y, f32 z, f32 w) : X(x), Y(y), Z(z), W(w) {}
    // From Euler angles in radians.
    quaternion(f32 x, f32 y, f32 z) { set(x, y, z); }
    explicit quaternion(const vector3d<f32>& euler) { set(euler.X, euler.Y, euler.Z); }
    explicit quaternion(const matrix4& matrix) { (*this) = matrix; }

    bool operator==(const quaternion& o) const { return X == o.X && Y == o.Y && Z == o.Z && W == o.W; }
    bool operator!=(const quaternion& o) const { return !(*this == o); }

    // Compares component by component, so q and -q differ here although they turn vectors alike.
    bool equals(const quaternion& o, const f32 tolerance = ROUNDING_ERROR_f32) const {
        return core::equals(X, o.X, tolerance) && core::equals(Y, o.Y, tolerance) && core::equals(Z, o.Z, tolerance) &&
               core::equals(W, o.W, tolerance);
    }

    // The rotation of a matrix, by the trace method, then normalised.
    quaternion& operator=(const matrix4& matrix) {
        const f32* m = matrix.pointer();
        const f32 trace = m[0] + m[5] + m[10];
        // For a pure rotation, trace + 1 is 4WW, so the root is 2W and the differences of mirrored
        // elements, such as m[9] - m[6] = 4XW, yield the other components when divided by 4W. A
        // positive trace keeps the root above 1 and the division well conditioned.
        if (trace > 0.0f) {
            f32 s = sqrtf(trace + 1.0f);
            W = s * 0.5f;
            s = 0.5f / s;
            X = (m[9] - m[6]) * s;
            Y = (m[2] - m[8]) * s;
            Z = (m[4] - m[1]) * s;
        } else if (m[0] > m[5] && m[0] > m[10]) {
            f32 s = sqrtf(m[0] + 1.0f - m[5] - m[10]);
            X = s * 0.5f;
            s = 0.5f / s;
            Y = (m[1] + m[4]) * s;
            Z = (m[8] + m[2]) * s;
            W = (m[9] - m[6]) * s;
        } else if (m[5] > m[10]) {
            f32 s = sqrtf(m[5] + 1.0f - m[0] - m[10]);
            Y = s * 0.5f;
            s = 0.5f / s;
            X = (m[1] + m[4]) * s;
            Z = (m[6] + m[9]) * s;
            W = (m[2] - m[8]) * s;
        } else {
            f32 s = sqrtf(m[10] + 1.0f - m[0] - m[5]);
            Z = s * 0.5f;
            s = 0.5f / s;
            X = (m[2] + m[8]) * s;
            Y = (m[6] + m[9]) * s;
            W = (m[4] - m[1]) * s;
        }
        return normalize();
    }

    quaternion operator+(const quaternion& b) const { return quaternion(X + b.X, Y + b.Y, Z + b.Z, W + b.W); }
    quaternion operator*(f32 s) const { return quaternion(s * X, s * Y, s * Z, s * W); }
    quaternion& operator*=(f32 s) {
        X *= s;
        Y *= s;
        Z *= s;
        W *= s;
        return *this;
    }

    // Composition: the rotation of this * other turns by this first, then
    // by other (the Hamilton product other * this).
    quaternion operator*(const quaternion& b) const {
        // A separate result is needed because each line still reads all the old components.
        quaternion r;
        r.W = W * b.W - X * b.X - Y * b.Y - Z * b.Z;
        r.X = W * b.X + X * b.W + Z * b.Y - Y * b.Z;
        r.Y = W * b.Y + Y * b.W + X * b.Z - Z * b.X;
        r.Z = W * b.Z + Z * b.W + Y * b.X - X * b.Y;
        return r;
    }
    quaternion& operator*=(const quaternion& other) { return (*this = (*this) * other); }

    // The vector rotated as q v q*.
    vector3d<f32> operator*(const vector3d<f32>& v) const {
        const vector3d<f32> qvec(X, Y, Z);
        vector3d<f32> uv = qvec.crossProduct(v);
        // Taken before uv is scaled below, since it needs the plain cross product. For Z = W =
        // 0.7071 and v = (1, 0, 0), uv is (0, 0.7071, 0) and uuv is (-0.5, 0, 0); scaled and added
        // to v they give (0, 1, 0), a quarter turn about Z.
        vector3d<f32> uuv = qvec.crossProduct(uv);
        uv *= (2.0f * W);
        uuv *= 2.0f;
        return v + uv + uuv;
    }

    f32 dotProduct(const quaternion& q2) const { return X * q2.X + Y * q2.Y + Z * q2.Z + W * q2.W; }

    quaternion& set(f32 x, f32 y, f32 z, f32 w) {
        X = x;
        Y = y;
        Z = z;
        W = w;
        return *this;
    }

    // From Euler angles in radians, with half angles in double precision.
    quaternion& set(f32 x, f32 y, f32 z) {
        // The combined product turns about X first, then Y, then Z, around fixed axes. Angles (0,
        // 0, PI / 2) give Z = W = 0.7071.
        const f64 sx = std::sin(x * 0.5), cx = std::cos(x * 0.5);
        const f64 sy = std::sin(y * 0.5), cy = std::cos(y * 0.5);
        const f64 sz = std::sin(z * 0.5), cz = std::cos(z * 0.5);
        X = (f32)(sx * cy * cz - cx * sy * sz);
        Y = (f32)(cx * sy * cz + sx * cy * sz);
        Z = (f32)(cx * cy * sz - sx * sy * cz);
        W = (f32)(cx * cy * cz + sx * sy * sz);
        return normalize();
    }
    quaternion& set(const vector3d<f32>& euler) { return set(euler.X, euler.Y, euler.Z); }

    // Untouched when the squared length is exactly 1; a zero quaternion
    // becomes not-a-number.
    quaternion& normalize() {
        const f32 n = X * X + Y * Y + Z * Z + W * W;
        if (n == 1.0f)
            return *this;
        return (*this *= (1.0f / sqrtf(n)));
    }

    // The rotation matrix (no translation, no scale), flag cleared.
    void getMatrix(matrix4& dest) const {
        f32* m = dest.pointer();
        // To agree with the vector product above, a rotated x is m[0]x + m[1]y + m[2]z, and y and
        // z use m[4] to m[6] and m[8] to m[10] in the same way.
        m[0] = 1.0f - 2.0f * Y * Y - 2.0f * Z * Z;
        m[1] = 2.0f * X * Y - 2.0f * Z * W;
        m[2] = 2.0f * X * Z + 2.0f * Y * W;
        m[3] = 0.0f;
        m[4] = 2.0f * X * Y + 2.0f * Z * W;
        m[5] = 1.0f - 2.0f * X * X - 2.0f * Z * Z;
        m[6] = 2.0f * Z * Y - 2.0f * X * W;
        m[7] = 0.0f;
        m[8] = 2.0f * X * Z - 2.0f * Y * W;
        m[9] = 2.0f * Z * Y + 2.0f * X * W;
        m[10] = 1.0f - 2.0f * X * X - 2.0f * Y * Y;
        m[11] = 0.0f;
        m[12] = m[13] = m[14] = 0.0f;
        m[15] = 1.0f;
    }
    matrix4 getMatrix() const {
        // The starting contents do not matter, because getMatrix writes all sixteen elements.
        matrix4 m(matrix4::EM4CONST_NOTHING);
        getMatrix(m);
        return m;
    }

    // The conjugate (the inverse of a unit quaternion).
    quaternion& makeInverse() {
        X = -X;
        Y = -Y;
        Z = -Z;
        return *this;
    }

    quaternion& makeIdentity() { return set(0.0f, 0.0f, 0.0f, 1.0f); }
    bool isIdentity() const { return X == 0.0f && Y == 0.0f && Z == 0.0f && W == 1.0f; }

    // A turn by angle (radians) about a unit axis.
    quaternion& fromAngleAxis(f32 angle, const vector3d<f32>& axis) {
        // Half the angle, because q v q* applies the quaternion twice. The result is not
        // normalised, so an axis of another length gives a non-unit quaternion.
        const f32 halfAngle = 0.5f * angle;
        const f32 s = sinf(halfAngle);
        W = cosf(halfAngle);
        X = s * axis.X;
        Y = s * axis.Y;
        Z = s * axis.Z;
        return *this;
    }
    void toAngleAxis(f32& angle, vector3d<f32>& axis) const {
        const f32 scale = sqrtf(X * X + Y * Y + Z * Z);
        // The vector part has length |sin(angle / 2)|. Near zero it holds no usable axis, and a W
        // outside -1 to 1 has no arc cosine, so both cases report no turn about Y.
        if (core::iszero(scale) || W > 1.0f || W < -1.0f) {
            angle = 0.0f;
            axis.set(0.0f, 1.0f, 0.0f);
            return;
        }
        const f32 invscale = 1.0f / scale;
        angle = 2.0f * acosf(W);
        axis.set(X * invscale, Y * invscale, Z * invscale);
    }

    // Spherical interpolation from q1 (t = 0) to q2 (t = 1) along the
    // shorter arc; nearly equal inputs are blended linearly.
    quaternion& slerp(quaternion q1, const quaternion& q2, f32 time) {
        f32 angle = q1.dotProduct(q2);
        // A negative dot product means the longer way round; negating the copy of q1 keeps its
        // rotation and switches to the shorter arc.
        if (angle < 0.0f) {
            q1 *= -1.0f;
            angle *= -1.0f;
        }
        // Up to a dot product of 0.95 (about 18 degrees between the quaternions) the sine is large
        // enough to divide by. Halfway from identity to a quarter turn about Z, both weights are
        // 0.3827 / 0.7071 = 0.5412, which gives Z = 0.3827 and W = 0.9239, a turn of 45 degrees.
        if (1.0f - angle >= 0.05f) {
            const f32 theta = acosf(angle);
            const f32 invsintheta = 1.0f / sinf(theta);
            const f32 scale = sinf(theta * (1.0f - time)) * invsintheta;
            const f32 invscale = sinf(theta * time) * invsintheta;
            return (*this = (q1 * scale) + (q2 * invscale));
        }
        *this = (q1 * (1.0f - time)) + (q2 * time);
        // The linear blend of two unit quaternions falls short of unit length, unlike the weighted
        // sum above.
        return normalize();
    }

    // The shortest rotation that turns direction from into direction to.
    quaternion& rotationFromTo(const vector3d<f32>& from, const vector3d<f32>& to) {
        vector3d<f32> v0 = from;
        vector3d<f32> v1 = to;
        v0.normalize();
        v1.normalize();
        const f32 d = v0.dotProduct(v1);
        if (d >= 1.0f)
            return makeIdentity();
        if (d <= -1.0f) {
            // Opposite directions have a zero cross product, so a perpendicular axis is picked for
            // a half turn. When from lies along X, the product with X is zero as well, and Y is
            // used instead.
            vector3d<f32> axis = v0.crossProduct(vector3d<f32>(1.0f, 0.0f, 0.0f));
            if (axis.getLengthSQ() == 0.0f)
                axis = v0.crossProduct(vector3d<f32>(0.0f, 1.0f, 0.0f));
            axis.normalize();
            const f32 halfTurn = PI / 2.0f;
            const f32 s = sinf(halfTurn);
            return set(axis.X * s, axis.Y * s, axis.Z * s, cosf(halfTurn));
        }
        // With d = cos(a), s is 2cos(a / 2); dividing the cross product, of length sin(a), by it
        // leaves the axis times sin(a / 2). From X to Y, d = 0 and s = 1.4142, so Z = W = 0.7071.
        const f32 s = sqrtf((1.0f + d) * 2.0f);
        const f32 invs = 1.0f / s;
        const vector3d<f32> c = v0.crossProduct(v1) * invs;
        return set(c.X, c.Y, c.Z, s * 0.5f);
    }

    f32 X;
    f32 Y;
    f32 Z;
    f32 W;
};

} // namespace core
} // namespace quarn
