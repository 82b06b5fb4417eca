#pragma once

#include "quarn/core/aabbox3d.h"
#include "quarn/core/plane3d.h"
#include "quarn/core/quarnMath.h"
#include "quarn/core/vector3d.h"

#include <cstddef>
#include <cstring>

namespace quarn {
namespace core {

// Pool-backed storage of float matrices (defined with the matrix pool).
namespace detail {
void* allocMatrix4Chunk();
void freeMatrix4Chunk(void* chunk);
} // namespace detail

// A 4x4 matrix of 16 elements plus a flag that marks a matrix known to be the
// identity. Element i sits in row i / 4, column i % 4. Points are row
// vectors: x' = x*M[0] + y*M[4] + z*M[8] + M[12], so the translation lives
// in elements 12 to 14. In a product a * b, b is applied first, then a
// (parent * child gives the child's world transform).
template <class T>
class CMatrix4 {
public:
    enum eConstructor {
        EM4CONST_NOTHING = 0,
        EM4CONST_COPY,
        EM4CONST_IDENTITY,
        EM4CONST_TRANSPOSED,
        EM4CONST_INVERSE,
        EM4CONST_INVERSE_TRANSPOSED
    };

    // Modes 0 and 1 leave the elements unset and the flag false; any other
    // mode makes the identity.
    explicit CMatrix4(eConstructor constructor = EM4CONST_IDENTITY) : m_isIdentity(false) {
        if (constructor != EM4CONST_NOTHING && constructor != EM4CONST_COPY)
            makeIdentity();
    }

    CMatrix4(const CMatrix4<T>& other, eConstructor constructor) : m_isIdentity(false) {
        switch (constructor) {
        case EM4CONST_NOTHING:
            break;
        case EM4CONST_COPY:
            *this = other;
            break;
        case EM4CONST_IDENTITY:
            makeIdentity();
            break;
        case EM4CONST_TRANSPOSED:
            other.getTransposed(*this);
            break;
        case EM4CONST_INVERSE:
            if (!other.getInverse(*this))
                makeZero();
            break;
        case EM4CONST_INVERSE_TRANSPOSED:
            if (!other.getInverse(*this)) {
                makeZero();
            } else {
                const CMatrix4<T> inverse(*this);
                inverse.getTransposed(*this);
            }
            break;
        }
    }

    // The identity as a constant expression (for IdentityMatrix, which must
    // be ready before any dynamic initialisation reads it).
    struct SIdentityTag {};
    constexpr explicit CMatrix4(SIdentityTag)
        : m_elements{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, m_isIdentity(true) {}

    CMatrix4(const CMatrix4<T>& other) = default;
    CMatrix4<T>& operator=(const CMatrix4<T>& other) = default;

    // Sixteen elements in index order; the flag stays false.
    CMatrix4(T m0, T m1, T m2, T m3, T m4, T m5, T m6, T m7, T m8, T m9, T m10, T m11, T m12, T m13, T m14, T m15)
        : m_elements{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}, m_isIdentity(false) {}

    // Pool allocation for single float matrices; arrays and other instances
    // use the general heap.
    static void* operator new(std::size_t size) {
        if (isPooled(size))
            return detail::allocMatrix4Chunk();
        return ::operator new(size);
    }
    static void operator delete(void* pointer, std::size_t size) {
        if (!pointer)
            return;
        if (isPooled(size))
            detail::freeMatrix4Chunk(pointer);
        else
            ::operator delete(pointer);
    }

    // Writable access clears the identity flag.
    T& operator()(s32 row, s32 col) {
        m_isIdentity = false;
        return m_elements[row * 4 + col];
    }
    const T& operator()(s32 row, s32 col) const { return m_elements[row * 4 + col]; }
    T& operator[](u32 index) {
        m_isIdentity = false;
        return m_elements[index];
    }
    const T& operator[](u32 index) const { return m_elements[index]; }
    const T* pointer() const { return m_elements; }
    T* pointer() {
        m_isIdentity = false;
        return m_elements;
    }

    bool getDefinitelyIdentityMatrix() const { return m_isIdentity; }
    void setDefinitelyIdentityMatrix(bool isIdentity) { m_isIdentity = isIdentity; }

    bool operator==(const CMatrix4<T>& other) const {
        if (m_isIdentity && other.m_isIdentity)
            return true;
        for (s32 i = 0; i < 16; ++i)
            if (m_elements[i] != other.m_elements[i])
                return false;
        return true;
    }
    bool operator!=(const CMatrix4<T>& other) const { return !(*this == other); }

    bool equals(const CMatrix4<T>& other, const T tolerance = (T)ROUNDING_ERROR_f32) const {
        for (s32 i = 0; i < 16; ++i)
            if (!core::equals(m_elements[i], other.m_elements[i], tolerance))
                return false;
        return true;
    }

    CMatrix4<T> operator+(const CMatrix4<T>& other) const {
        CMatrix4<T> r(EM4CONST_NOTHING);
        for (s32 i = 0; i < 16; ++i)
            r.m_elements[i] = m_elements[i] + other.m_elements[i];
        return r;
    }
    CMatrix4<T> operator-(const CMatrix4<T>& other) const {
        CMatrix4<T> r(EM4CONST_NOTHING);
        for (s32 i = 0; i < 16; ++i)
            r.m_elements[i] = m_elements[i] - other.m_elements[i];
        return r;
    }
    CMatrix4<T> operator*(const T& scalar) const {
        CMatrix4<T> r(EM4CONST_NOTHING);
        for (s32 i = 0; i < 16; ++i)
            r.m_elements[i] = m_elements[i] * scalar;
        return r;
    }
    CMatrix4<T>& operator*=(const T& scalar) {
        for (s32 i = 0; i < 16; ++i)
            m_elements[i] *= scalar;
        m_isIdentity = false;
        return *this;
    }

    // this * other: other is applied first.
    CMatrix4<T> operator*(const CMatrix4<T>& other) const {
        if (m_isIdentity)
            return other;
        if (other.m_isIdentity)
            return *this;
        CMatrix4<T> r(EM4CONST_NOTHING);
        r.setbyproduct_nocheck(*this, other);
        return r;
    }
    CMatrix4<T>& operator*=(const CMatrix4<T>& other) {
        if (other.m_isIdentity)
            return *this;
        if (m_isIdentity)
            return (*this = other);
        const CMatrix4<T> a(*this);
        return setbyproduct_nocheck(a, other);
    }

    // This becomes a * b (b applied first); neither may be this matrix.
    CMatrix4<T>& setbyproduct(const CMatrix4<T>& a, const CMatrix4<T>& b) {
        if (a.m_isIdentity)
            return (*this = b);
        if (b.m_isIdentity)
            return (*this = a);
        return setbyproduct_nocheck(a, b);
    }
    CMatrix4<T>& setbyproduct_nocheck(const CMatrix4<T>& a, const CMatrix4<T>& b) {
        for (s32 r = 0; r < 4; ++r) {
            for (s32 c = 0; c < 4; ++c) {
                m_elements[r * 4 + c] = b.m_elements[r * 4 + 0] * a.m_elements[0 * 4 + c] +
                                        b.m_elements[r * 4 + 1] * a.m_elements[1 * 4 + c] +
                                        b.m_elements[r * 4 + 2] * a.m_elements[2 * 4 + c] +
                                        b.m_elements[r * 4 + 3] * a.m_elements[3 * 4 + c];
            }
        }
        m_isIdentity = false;
        return *this;
    }

    CMatrix4<T>& makeIdentity() {
        std::memset(m_elements, 0, sizeof(m_elements));
        m_elements[0] = m_elements[5] = m_elements[10] = m_elements[15] = (T)1;
        m_isIdentity = true;
        return *this;
    }

    CMatrix4<T>& makeZero() {
        std::memset(m_elements, 0, sizeof(m_elements));
        m_isIdentity = false;
        return *this;
    }

    // Checks the elements exactly (the flag short-cuts it).
    bool isIdentity() const {
        if (m_isIdentity)
            return true;
        for (s32 r = 0; r < 4; ++r)
            for (s32 c = 0; c < 4; ++c)
                if (m_elements[r * 4 + c] != (r == c ? (T)1 : (T)0))
                    return false;
        return true;
    }

    CMatrix4<T>& setTranslation(const vector3d<T>& translation) {
        m_elements[12] = translation.X;
        m_elements[13] = translation.Y;
        m_elements[14] = translation.Z;
        m_isIdentity = false;
        return *this;
    }
    vector3d<T> getTranslation() const { return vector3d<T>(m_elements[12], m_elements[13], m_elements[14]); }
    CMatrix4<T>& setInverseTranslation(const vector3d<T>& translation) { return setTranslation(-translation); }

    // Scale on the diagonal; other elements stay.
    CMatrix4<T>& setScale(const vector3d<T>& scale) {
        m_elements[0] = scale.X;
        m_elements[5] = scale.Y;
        m_elements[10] = scale.Z;
        m_isIdentity = false;
        return *this;
    }
    CMatrix4<T>& setScale(const T scale) { return setScale(vector3d<T>(scale, scale, scale)); }
    // Lengths of the three axis rows.
    vector3d<T> getScale() const {
        return vector3d<T>(vector3d<T>(m_elements[0], m_elements[1], m_elements[2]).getLength(),
                           vector3d<T>(m_elements[4], m_elements[5], m_elements[6]).getLength(),
                           vector3d<T>(m_elements[8], m_elements[9], m_elements[10]).getLength());
    }

    // Euler rotation in radians: rows (cy cz, cy sz, -sy), (sx sy cz - cx sz,
    // sx sy sz + cx cz, sx cy), (cx sy cz + sx sz, cx sy sz - sx cz, cx cy).
    CMatrix4<T>& setRotationRadians(const vector3d<T>& rotation) {
        const f64 cx = std::cos((f64)rotation.X), sx = std::sin((f64)rotation.X);
        const f64 cy = std::cos((f64)rotation.Y), sy = std::sin((f64)rotation.Y);
        const f64 cz = std::cos((f64)rotation.Z), sz = std::sin((f64)rotation.Z);
        m_elements[0] = (T)(cy * cz);
        m_elements[1] = (T)(cy * sz);
        m_elements[2] = (T)(-sy);
        const f64 sxsy = sx * sy, cxsy = cx * sy;
        m_elements[4] = (T)(sxsy * cz - cx * sz);
        m_elements[5] = (T)(sxsy * sz + cx * cz);
        m_elements[6] = (T)(sx * cy);
        m_elements[8] = (T)(cxsy * cz + sx * sz);
        m_elements[9] = (T)(cxsy * sz - sx * cz);
        m_elements[10] = (T)(cx * cy);
        m_isIdentity = false;
        return *this;
    }
    CMatrix4<T>& setRotationDegrees(const vector3d<T>& rotation) { return setRotationRadians(rotation * (T)DEGTORAD); }

    // The Euler angles in degrees of setRotationDegrees, for a matrix whose
    // axes are scaled by positive factors.
    vector3d<T> getRotationDegrees() const {
        const vector3d<T> scale = getScale();
        if (scale.X == 0 || scale.Y == 0 || scale.Z == 0)
            return vector3d<T>();
        const f64 m2 = clamp((f64)m_elements[2] / scale.X, -1.0, 1.0);
        const f64 y = -std::asin(m2);
        const f64 c = std::cos(y);
        f64 x, z;
        if (std::fabs(c) > 0.0005) {
            x = std::atan2((f64)m_elements[6] / scale.Y, (f64)m_elements[10] / scale.Z);
            z = std::atan2((f64)m_elements[1] / scale.X, (f64)m_elements[0] / scale.X);
        } else {
            x = 0;
            z = std::atan2(-(f64)m_elements[4] / scale.Y, (f64)m_elements[5] / scale.Y);
        }
        vector3d<T> degrees((T)(x * RADTODEG64), (T)(y * RADTODEG64), (T)(z * RADTODEG64));
        if (degrees.X < 0) degrees.X += 360;
        if (degrees.Y < 0) degrees.Y += 360;
        if (degrees.Z < 0) degrees.Z += 360;
        return degrees;
    }

    // Rotation and scale only.
    void rotateVect(vector3d<T>& v) const {
        const vector3d<T> t(v);
        v.X = t.X * m_elements[0] + t.Y * m_elements[4] + t.Z * m_elements[8];
        v.Y = t.X * m_elements[1] + t.Y * m_elements[5] + t.Z * m_elements[9];
        v.Z = t.X * m_elements[2] + t.Y * m_elements[6] + t.Z * m_elements[10];
    }
    // The transposed rotation (the inverse of a pure rotation).
    void inverseRotateVect(vector3d<T>& v) const {
        const vector3d<T> t(v);
        v.X = t.X * m_elements[0] + t.Y * m_elements[1] + t.Z * m_elements[2];
        v.Y = t.X * m_elements[4] + t.Y * m_elements[5] + t.Z * m_elements[6];
        v.Z = t.X * m_elements[8] + t.Y * m_elements[9] + t.Z * m_elements[10];
    }
    void translateVect(vector3d<T>& v) const { v += getTranslation(); }
    void inverseTranslateVect(vector3d<T>& v) const { v -= getTranslation(); }

    void transformVect(vector3d<T>& v) const {
        const vector3d<T> in(v);
        transformVect(v, in);
    }
    void transformVect(vector3d<T>& out, const vector3d<T>& in) const {
        out.X = in.X * m_elements[0] + in.Y * m_elements[4] + in.Z * m_elements[8] + m_elements[12];
        out.Y = in.X * m_elements[1] + in.Y * m_elements[5] + in.Z * m_elements[9] + m_elements[13];
        out.Z = in.X * m_elements[2] + in.Y * m_elements[6] + in.Z * m_elements[10] + m_elements[14];
    }
    // Homogeneous result (X, Y, Z, W) of the point (in, 1).
    void transformVect(T* out, const vector3d<T>& in) const {
        for (s32 c = 0; c < 4; ++c)
            out[c] = in.X * m_elements[c] + in.Y * m_elements[4 + c] + in.Z * m_elements[8 + c] + m_elements[12 + c];
    }
    // A 4-component row vector times the matrix, in place.
    void multiplyWith1x4Matrix(T* v) const {
        const T t[4] = {v[0], v[1], v[2], v[3]};
        for (s32 c = 0; c < 4; ++c)
            v[c] = t[0] * m_elements[c] + t[1] * m_elements[4 + c] + t[2] * m_elements[8 + c] + t[3] * m_elements[12 + c];
    }

    // Transforms the two edges only (exact for translations and scales).
    void transformBox(aabbox3d<T>& box) const {
        if (m_isIdentity)
            return;
        transformVect(box.MinEdge);
        transformVect(box.MaxEdge);
        box.repair();
    }
    // The axis-aligned box around the transformed box.
    void transformBoxEx(aabbox3d<T>& box) const {
        if (m_isIdentity)
            return;
        const T amin[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
        const T amax[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
        T bmin[3] = {m_elements[12], m_elements[13], m_elements[14]};
        T bmax[3] = {m_elements[12], m_elements[13], m_elements[14]};
        for (s32 c = 0; c < 3; ++c) {
            for (s32 r = 0; r < 3; ++r) {
                const T a = m_elements[r * 4 + c] * amin[r];
                const T b = m_elements[r * 4 + c] * amax[r];
                bmin[c] += a < b ? a : b;
                bmax[c] += a < b ? b : a;
            }
        }
        box.MinEdge.set(bmin[0], bmin[1], bmin[2]);
        box.MaxEdge.set(bmax[0], bmax[1], bmax[2]);
    }

    // Transforms a plane by transforming a point on it and its normal.
    void transformPlane(plane3d<T>& plane) const {
        vector3d<T> member;
        transformVect(member, plane.getMemberPoint());
        CMatrix4<T> inverseTransposed(*this, EM4CONST_INVERSE_TRANSPOSED);
        vector3d<T> normal = plane.Normal;
        inverseTransposed.rotateVect(normal);
        normal.normalize();
        plane.setPlane(member, normal);
    }

    // Output (r, c) = this (c, r); the output takes this matrix's flag.
    void getTransposed(CMatrix4<T>& out) const {
        for (s32 r = 0; r < 4; ++r)
            for (s32 c = 0; c < 4; ++c)
                out.m_elements[r * 4 + c] = m_elements[c * 4 + r];
        out.m_isIdentity = m_isIdentity;
    }
    CMatrix4<T> getTransposed() const {
        CMatrix4<T> t(EM4CONST_NOTHING);
        getTransposed(t);
        return t;
    }

    // False, leaving out unchanged, when |determinant| <= 1e-6.
    bool getInverse(CMatrix4<T>& out) const {
        if (m_isIdentity) {
            out = *this;
            return true;
        }
        const T* m = m_elements;
        // 2x2 sub-determinants of the upper and lower row pairs.
        const T s0 = m[0] * m[5] - m[1] * m[4];
        const T s1 = m[0] * m[6] - m[2] * m[4];
        const T s2 = m[0] * m[7] - m[3] * m[4];
        const T s3 = m[1] * m[6] - m[2] * m[5];
        const T s4 = m[1] * m[7] - m[3] * m[5];
        const T s5 = m[2] * m[7] - m[3] * m[6];
        const T c5 = m[10] * m[15] - m[11] * m[14];
        const T c4 = m[9] * m[15] - m[11] * m[13];
        const T c3 = m[9] * m[14] - m[10] * m[13];
        const T c2 = m[8] * m[15] - m[11] * m[12];
        const T c1 = m[8] * m[14] - m[10] * m[12];
        const T c0 = m[8] * m[13] - m[9] * m[12];
        const T determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
        if (core::abs_(determinant) <= (T)0.000001)
            return false;
        const T d = (T)1 / determinant;
        T* o = out.m_elements;
        o[0] = (T)((m[5] * c5 - m[6] * c4 + m[7] * c3) * d);
        o[1] = (T)((-m[1] * c5 + m[2] * c4 - m[3] * c3) * d);
        o[2] = (T)((m[13] * s5 - m[14] * s4 + m[15] * s3) * d);
        o[3] = (T)((-m[9] * s5 + m[10] * s4 - m[11] * s3) * d);
        o[4] = (T)((-m[4] * c5 + m[6] * c2 - m[7] * c1) * d);
        o[5] = (T)((m[0] * c5 - m[2] * c2 + m[3] * c1) * d);
        o[6] = (T)((-m[12] * s5 + m[14] * s2 - m[15] * s1) * d);
        o[7] = (T)((m[8] * s5 - m[10] * s2 + m[11] * s1) * d);
        o[8] = (T)((m[4] * c4 - m[5] * c2 + m[7] * c0) * d);
        o[9] = (T)((-m[0] * c4 + m[1] * c2 - m[3] * c0) * d);
        o[10] = (T)((m[12] * s4 - m[13] * s2 + m[15] * s0) * d);
        o[11] = (T)((-m[8] * s4 + m[9] * s2 - m[11] * s0) * d);
        o[12] = (T)((-m[4] * c3 + m[5] * c1 - m[6] * c0) * d);
        o[13] = (T)((m[0] * c3 - m[1] * c1 + m[2] * c0) * d);
        o[14] = (T)((-m[12] * s3 + m[13] * s1 - m[14] * s0) * d);
        o[15] = (T)((m[8] * s3 - m[9] * s1 + m[10] * s0) * d);
        out.m_isIdentity = false;
        return true;
    }
    // Inverts in place; false (and unchanged) when singular.
    bool makeInverse() {
        CMatrix4<T> inverse(EM4CONST_NOTHING);
        if (!getInverse(inverse))
            return false;
        *this = inverse;
        return true;
    }

    // Left-handed perspective projection; fov is vertical, in radians.
    CMatrix4<T>& buildProjectionMatrixPerspectiveFov(f32 fieldOfViewRadians, f32 aspectRatio, f32 zNear, f32 zFar) {
        const f64 h = 1.0 / std::tan(fieldOfViewRadians * 0.5);
        const f64 w = h / aspectRatio;
        makeZero();
        m_elements[0] = (T)w;
        m_elements[5] = (T)h;
        m_elements[10] = (T)(zFar / (zFar - zNear));
        m_elements[11] = 1;
        m_elements[14] = (T)(-(zNear * zFar) / (zFar - zNear));
        return *this;
    }

    // Left-handed orthographic projection of a width x height view.
    CMatrix4<T>& buildProjectionMatrixOrtho(f32 width, f32 height, f32 zNear, f32 zFar) {
        makeZero();
        m_elements[0] = (T)(2 / width);
        m_elements[5] = (T)(2 / height);
        m_elements[10] = (T)(1 / (zFar - zNear));
        m_elements[14] = (T)(zNear / (zNear - zFar));
        m_elements[15] = 1;
        return *this;
    }

    // View matrix of a camera at position looking at target; each of the
    // columns 0 to 2 holds one camera axis.
    CMatrix4<T>& buildCameraLookAtMatrix(const vector3d<T>& position, const vector3d<T>& target,
                                         const vector3d<T>& upVector) {
        vector3d<T> z = target - position;
        z.normalize();
        vector3d<T> x = z.crossProduct(upVector);
        x.normalize();
        const vector3d<T> y = x.crossProduct(z);
        T* m = m_elements;
        m[0] = x.X; m[1] = y.X; m[2] = z.X; m[3] = 0;
        m[4] = x.Y; m[5] = y.Y; m[6] = z.Y; m[7] = 0;
        m[8] = x.Z; m[9] = y.Z; m[10] = z.Z; m[11] = 0;
        m[12] = -x.dotProduct(position);
        m[13] = -y.dotProduct(position);
        m[14] = -z.dotProduct(position);
        m[15] = 1;
        m_isIdentity = false;
        return *this;
    }

    // Element-wise blend: this at time 0, b at time 1.
    CMatrix4<T> interpolate(const CMatrix4<T>& b, f32 time) const {
        CMatrix4<T> r(EM4CONST_NOTHING);
        for (s32 i = 0; i < 16; ++i)
            r.m_elements[i] = m_elements[i] + (b.m_elements[i] - m_elements[i]) * time;
        return r;
    }

private:
    static bool isPooled(std::size_t size);

    T m_elements[16];
    bool m_isIdentity;
};

template <class T>
inline bool CMatrix4<T>::isPooled(std::size_t) {
    return false;
}
template <>
inline bool CMatrix4<f32>::isPooled(std::size_t size) {
    return size == sizeof(CMatrix4<f32>);
}

typedef CMatrix4<f32> matrix4;

// The process-wide identity, flag set.
extern const matrix4 IdentityMatrix;

} // namespace core
} // namespace quarn
