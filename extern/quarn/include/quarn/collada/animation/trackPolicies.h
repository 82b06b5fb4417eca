#pragma once

#include "quarn/collada/animation/CAnimationTrackEx.h"
#include "quarn/collada/animation/SAnimationAccessor.h"
#include "quarn/core/quaternion.h"

#include <cstring>

// The policies from which the generated tracks are composed. A mixin names
// the value (K elements, N of them), how keys are read (KeyType: float,
// short or signed char keys dequantised with the offsets and scales, or
// unsigned bytes), whether keys carry every component (Component -1) or one
// (Component c, the others from the default value), how values blend, and
// the Target that takes the value. CApplyValueEx turns a mixin into the
// operations on untyped buffers and CVirtualEx into a track with its one
// shared instance. Every read stays within the accessor's bounded sources.
namespace quarn {
namespace collada {
namespace track {

template <class T>
inline T load(const void* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <class T>
inline void store(void* p, const T& value) {
    std::memcpy(p, &value, sizeof(T));
}

// Float to byte as colours are converted: truncation toward zero, negative
// results 0, the low 8 bits kept (400 is 144).
inline u8 truncateToByte(f32 v) {
    if (!(v > 0.0f))
        return 0;
    if (v >= 18446744073709551616.0f)
        return 0; // a multiple of 256 this large has no low bits
    return static_cast<u8>(static_cast<u64>(v));
}

// Arithmetic of one element type, done in single precision.
template <class K>
struct SElement;

template <>
struct SElement<f32> {
    static f32 fromFloat(f32 v) { return v; }
    static f32 difference(f32 a, f32 b) { return a - b; }
};

template <>
struct SElement<u8> {
    static u8 fromFloat(f32 v) { return truncateToByte(v); }
    // Byte differences wrap modulo 256.
    static f32 difference(f32 a, f32 b) {
        return static_cast<f32>(static_cast<u8>(static_cast<s32>(a) - static_cast<s32>(b)));
    }
};

// Component c of key k of sampler 0 with n components per key, as a float.
template <class KeyType>
struct SKeyReader {
    static constexpr bool QUANTISED = false;
    static f32 read(const SAnimationAccessor& a, s32 k, u32 n, u32 c) {
        return static_cast<f32>(load<KeyType>(a.values() + sizeof(KeyType) * (u32(k) * n + c)));
    }
};

template <class Q>
struct SQuantisedKeyReader {
    static constexpr bool QUANTISED = true;
    static f32 read(const SAnimationAccessor& a, s32 k, u32 n, u32 c) {
        const f32 key = static_cast<f32>(load<Q>(a.values() + sizeof(Q) * (u32(k) * n + c)));
        return load<f32>(a.getOffsets() + 4 * c) + key * load<f32>(a.getScales() + 4 * c);
    }
};

template <>
struct SKeyReader<s16> : SQuantisedKeyReader<s16> {};
template <>
struct SKeyReader<s8> : SQuantisedKeyReader<s8> {};

// A value of N elements K.
template <class K, u32 N>
struct SValues {
    K v[N];
};

// Every generated blend: one value is taken as it is, none gives zero, and
// more give the weighted sum, unnormalised (blenders normalise beforehand).
template <class K, u32 N>
struct SUseDefaultBlender {
    static void blend(const void* values, const f32* weights, s32 count, SValues<K, N>& out) {
        const u8* bytes = static_cast<const u8*>(values);
        if (count == 1) {
            out = load<SValues<K, N> >(bytes);
            return;
        }
        f32 sum[N] = {};
        for (s32 i = 0; i < count; ++i) {
            const SValues<K, N> value = load<SValues<K, N> >(bytes + sizeof(SValues<K, N>) * i);
            #pragma GCC unroll 4
            for (u32 c = 0; c < N; ++c)
                sum[c] += weights[i] * static_cast<f32>(value.v[c]);
        }
        #pragma GCC unroll 4
        for (u32 c = 0; c < N; ++c)
            out.v[c] = SElement<K>::fromFloat(sum[c]);
    }
};

// The generic mixin: N elements K applied to Target, keys of KeyType. Its
// component loops are unrolled: a value built in memory element by element
// and then read whole by the target's setter stalls the store forwarding.
template <class K, u32 N, class Target, s32 Component, class KeyType>
struct CMixin {
    static_assert(Component < s32(N), "the component lies in the value");
    typedef SValues<K, N> SValue;
    typedef SKeyReader<KeyType> Reader;
    typedef SElement<K> Element;
    static constexpr u32 KEY_COMPONENTS = Component < 0 ? N : 1;
    // Whole node values read the key after the first whatever is passed.
    static constexpr bool FOLLOWING_SECOND_KEY = Component < 0 && Target::IS_NODE;

    static SKeyLayout layout() {
        return SKeyLayout{KEY_COMPONENTS, sizeof(KeyType), Component < 0 ? 0u : u32(sizeof(K) * N),
                          Reader::QUANTISED ? KEY_COMPONENTS : 0u};
    }
    static f32 key(const SAnimationAccessor& a, s32 k, u32 c) { return Reader::read(a, k, KEY_COMPONENTS, c); }
    static void identity(SValue& out) { out = SValue(); }
    static void fillDefault(const SAnimationAccessor& a, SValue& out) {
        if (a.hasDefaultValue())
            std::memcpy(&out, a.getDefaultValue(), sizeof(out));
    }

    __attribute__((always_inline)) static void oneKey(const SAnimationAccessor& a, s32 k, SValue& out) {
        if (Component < 0) {
            #pragma GCC unroll 4
            for (u32 c = 0; c < N; ++c)
                out.v[c] = Element::fromFloat(key(a, k, c));
            return;
        }
        fillDefault(a, out);
        out.v[Component < 0 ? 0 : Component] = Element::fromFloat(key(a, k, 0));
    }
    __attribute__((always_inline)) static void twoKeys(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r,
                                                       SValue& out) {
        if (Component < 0) {
            const s32 second = FOLLOWING_SECOND_KEY ? k0 + 1 : k1;
            #pragma GCC unroll 4
            for (u32 c = 0; c < N; ++c)
                out.v[c] = Element::fromFloat((1.0f - r) * key(a, k0, c) + r * key(a, second, c));
            return;
        }
        fillDefault(a, out);
        const f32 x0 = key(a, k0, 0), x1 = key(a, k1, 0);
        out.v[Component < 0 ? 0 : Component] = Element::fromFloat(x0 + r * (x1 - x0));
    }
    static void relativeOneKey(const SAnimationAccessor& a, s32 kRef, s32 k, SValue& out) {
        if (Component < 0) {
            #pragma GCC unroll 4
            for (u32 c = 0; c < N; ++c)
                out.v[c] = Element::fromFloat(Element::difference(key(a, k, c), key(a, kRef, c)));
            return;
        }
        fillDefault(a, out);
        out.v[Component < 0 ? 0 : Component] = Element::fromFloat(Element::difference(key(a, k, 0), key(a, kRef, 0)));
    }
    static void relativeTwoKeys(const SAnimationAccessor& a, s32 kRef, s32 k0, s32 k1, f32 r, SValue& out) {
        if (Component < 0) {
            #pragma GCC unroll 4
            for (u32 c = 0; c < N; ++c) {
                const f32 x0 = key(a, k0, c), x1 = key(a, k1, c);
                const f32 between = static_cast<f32>(Element::fromFloat(x0 + r * (x1 - x0)));
                out.v[c] = Element::fromFloat(Element::difference(between, key(a, kRef, c)));
            }
            return;
        }
        fillDefault(a, out);
        const f32 q = key(a, kRef, 0);
        const f32 d0 = Element::difference(key(a, k0, 0), q), d1 = Element::difference(key(a, k1, 0), q);
        out.v[Component < 0 ? 0 : Component] = Element::fromFloat(d0 + r * (d1 - d0));
    }
    static void blend(const void* values, const f32* weights, s32 count, SValue& out) {
        SUseDefaultBlender<K, N>::blend(values, weights, count, out);
    }
    static void add(const void* values, const f32* weights, s32 count, SValue& out) {
        blend(values, weights, count, out);
    }
    __attribute__((always_inline)) static void apply(void* target, const SValue& value, const CApplicatorInfo* info) {
        Target::set(target, value.v, info);
    }
    static void retrieve(const void* target, SValue& out) { Target::get(target, out.v); }
};

// The product a . b of the quaternion formulas (x, y, z, w).
inline core::quaternion product(const core::quaternion& a, const core::quaternion& b) {
    return core::quaternion(a.W * b.X + a.X * b.W + a.Y * b.Z - a.Z * b.Y, a.W * b.Y - a.X * b.Z + a.Y * b.W + a.Z * b.X,
                            a.W * b.Z + a.X * b.Y - a.Y * b.X + a.Z * b.W, a.W * b.W - a.X * b.X - a.Y * b.Y - a.Z * b.Z);
}

inline core::quaternion conjugate(const core::quaternion& q) { return core::quaternion(-q.X, -q.Y, -q.Z, q.W); }

inline core::quaternion slerp(const core::quaternion& from, const core::quaternion& to, f32 t) {
    core::quaternion q;
    q.slerp(from, to, t);
    return q;
}

// Quaternion blending: the first value of non-zero weight, a weight of
// exactly 1 taking it alone, then an incremental spherical average.
void blendQuaternions(const void* values, const f32* weights, s32 count, core::quaternion& out);
// Quaternion adding: each rotation scaled by its weight (backwards for a
// negative one) and composed on the left.
void addQuaternions(const void* values, const f32* weights, s32 count, core::quaternion& out);

// The rotation kinds' common part; Angle reads one key component, the angle
// about the default value's axis, else the keys are whole quaternions.
template <class Target, class KeyType, bool Angle>
struct CQuaternionMixin {
    typedef core::quaternion SValue;
    typedef SKeyReader<KeyType> Reader;
    static constexpr u32 KEY_COMPONENTS = Angle ? 1 : 4;

    static SKeyLayout layout() {
        return SKeyLayout{KEY_COMPONENTS, sizeof(KeyType), Angle ? 12u : 0u, Reader::QUANTISED ? KEY_COMPONENTS : 0u};
    }
    static core::quaternion keyValue(const SAnimationAccessor& a, s32 k) {
        if (Angle)
            return fromAngle(a, Reader::read(a, k, 1, 0));
        return core::quaternion(Reader::read(a, k, 4, 0), Reader::read(a, k, 4, 1), Reader::read(a, k, 4, 2),
                                Reader::read(a, k, 4, 3));
    }
    // The axis is used as stored; without a default value it is (0, 0, 0).
    static core::quaternion fromAngle(const SAnimationAccessor& a, f32 angle) {
        f32 axis[3] = {0.0f, 0.0f, 0.0f};
        if (a.hasDefaultValue())
            std::memcpy(axis, a.getDefaultValue(), sizeof(axis));
        const f32 s = sinf(angle / 2.0f), c = cosf(angle / 2.0f);
        return core::quaternion(axis[0] * s, axis[1] * s, axis[2] * s, c);
    }
    static void identity(SValue& out) { out = core::quaternion(0.0f, 0.0f, 0.0f, 1.0f); }
    static void oneKey(const SAnimationAccessor& a, s32 k, SValue& out) { out = keyValue(a, k); }
    static void twoKeys(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, SValue& out) {
        if (Angle) {
            // The angle sweeps linearly, also beyond half a turn.
            const f32 t0 = Reader::read(a, k0, 1, 0), t1 = Reader::read(a, k1, 1, 0);
            out = fromAngle(a, t0 + r * (t1 - t0));
            return;
        }
        const core::quaternion keys[2] = {keyValue(a, k0), keyValue(a, k0 + 1)};
        const f32 weights[2] = {1.0f - r, r};
        blendQuaternions(keys, weights, 2, out);
    }
    static void relativeOneKey(const SAnimationAccessor& a, s32 kRef, s32 k, SValue& out) {
        out = product(keyValue(a, k), conjugate(keyValue(a, kRef)));
    }
    static void relativeTwoKeys(const SAnimationAccessor& a, s32 kRef, s32 k0, s32 k1, f32 r, SValue& out) {
        out = product(slerp(keyValue(a, k0), keyValue(a, k1), r), conjugate(keyValue(a, kRef)));
    }
    static void blend(const void* values, const f32* weights, s32 count, SValue& out) {
        blendQuaternions(values, weights, count, out);
    }
    static void add(const void* values, const f32* weights, s32 count, SValue& out) {
        addQuaternions(values, weights, count, out);
    }
    static void apply(void* target, const SValue& value, const CApplicatorInfo* info) {
        Target::set(target, &value.X, info);
    }
    static void retrieve(const void* target, SValue& out) { Target::get(target, &out.X); }
};

// The track operations of one value type V over the mixin's value.
template <class V, class M>
class CApplyValueEx : public M {
public:
    typedef typename M::SValue SValue;
    static_assert(sizeof(V) == sizeof(SValue), "the value type is the mixin's value");

    static void keyBased(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* out) {
        SValue v = load<SValue>(out);
        M::twoKeys(a, k0, k1, r, v);
        store(out, v);
    }
    static void keyBased(const SAnimationAccessor& a, s32 k, void* out) {
        SValue v = load<SValue>(out);
        M::oneKey(a, k, v);
        store(out, v);
    }
    static void relative(const SAnimationAccessor& a, s32 kRef, s32 k0, s32 k1, f32 r, void* out) {
        SValue v = load<SValue>(out);
        M::relativeTwoKeys(a, kRef, k0, k1, r, v);
        store(out, v);
    }
    static void relative(const SAnimationAccessor& a, s32 kRef, s32 k, void* out) {
        SValue v = load<SValue>(out);
        M::relativeOneKey(a, kRef, k, v);
        store(out, v);
    }
    // Applied values start from the identity, so undriven components are zero.
    __attribute__((always_inline)) static void applyTwo(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r,
                                                        void* target, const CApplicatorInfo* info) {
        SValue v;
        M::identity(v);
        M::twoKeys(a, k0, k1, r, v);
        M::apply(target, v, info);
    }
    __attribute__((always_inline)) static void applyOne(const SAnimationAccessor& a, s32 k, void* target,
                                                        const CApplicatorInfo* info) {
        SValue v;
        M::identity(v);
        M::oneKey(a, k, v);
        M::apply(target, v, info);
    }
    // A blend or an add, from the identity.
    static SValue combined(const void* values, const f32* weights, s32 count, bool adding) {
        SValue v;
        M::identity(v);
        if (adding)
            M::add(values, weights, count, v);
        else
            M::blend(values, weights, count, v);
        return v;
    }
    static void blended(const void* values, const f32* weights, s32 count, void* out, bool adding) {
        store(out, combined(values, weights, count, adding));
    }
    static void applyBlended(const void* values, const f32* weights, s32 count, void* target,
                             const CApplicatorInfo* info, bool adding) {
        M::apply(target, combined(values, weights, count, adding), info);
    }
};

// A generated track: X's operations behind the interface, one instance.
template <class X>
class CVirtualEx : public X, public CAnimationTrackEx {
public:
    typedef typename X::SValue SValue;
    using CAnimationTrackEx::applyBlendedValue;
    using CAnimationTrackEx::applyAddedValue;
    using CAnimationTrackEx::getBlendedValue;
    using CAnimationTrackEx::getAddedValue;
    using CAnimationTrackEx::getKeyBasedValue;
    using CAnimationTrackEx::applyKeyBasedValue;
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getValue;

    static CVirtualEx* getInstance() {
        static CVirtualEx instance;
        return &instance;
    }

    SKeyLayout getKeyLayout() const override { return X::layout(); }
    u32 getValueSize() const override { return sizeof(SValue); }
    void getIdentityValue(void* out) const override {
        SValue v;
        X::identity(v);
        track::store(out, v);
    }
    void getBlendedValue(const void* values, const f32* weights, s32 count, void* out) const override {
        X::blended(values, weights, count, out, false);
    }
    void getAddedValue(const void* values, const f32* weights, s32 count, void* out) const override {
        X::blended(values, weights, count, out, true);
    }
    void applyBlendedValue(const void* values, const f32* weights, s32 count, void* target,
                           const CApplicatorInfo* info) const override {
        X::applyBlended(values, weights, count, target, info, false);
    }
    void applyAddedValue(const void* values, const f32* weights, s32 count, void* target,
                         const CApplicatorInfo* info) const override {
        X::applyBlended(values, weights, count, target, info, true);
    }
    void getKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* out) const override {
        X::keyBased(a, k0, k1, r, out);
    }
    void getKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k0, s32 k1, f32 r, void* out) const override {
        X::relative(a, kRef, k0, k1, r, out);
    }
    void getKeyBasedValue(const SAnimationAccessor& a, s32 k, void* out) const override { X::keyBased(a, k, out); }
    void getKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k, void* out) const override {
        X::relative(a, kRef, k, out);
    }
    void applyKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* target,
                            const CApplicatorInfo* info) const override {
        X::applyTwo(a, k0, k1, r, target, info);
    }
    void applyKeyBasedValue(const SAnimationAccessor& a, s32 k, void* target,
                            const CApplicatorInfo* info) const override {
        X::applyOne(a, k, target, info);
    }
    void applyValue(const void* value, void* target, const CApplicatorInfo* info) const override {
        X::apply(target, track::load<SValue>(value), info);
    }
    // The hint forms as the base has them, with the key-based step inline.
    void getValue(const SAnimationAccessor& a, s32 time, void* out, s32& hint, bool interpolate) const override {
        s32 k;
        f32 r;
        if (search(a, time, k, r, hint, interpolate))
            X::keyBased(a, k, k + 1, r, out);
        else
            X::keyBased(a, k, out);
        hint = k;
    }
    void applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info, s32& hint,
                    bool interpolate) const override {
        s32 k;
        f32 r;
        if (search(a, time, k, r, hint, interpolate))
            X::applyTwo(a, k, k + 1, r, target, info);
        else
            X::applyOne(a, k, target, info);
        hint = k;
    }
    void retrieveValue(const void* target, void* out) const override {
        SValue v = track::load<SValue>(out);
        X::retrieve(target, v);
        track::store(out, v);
    }

private:
    CVirtualEx() {}
};

} // namespace track
} // namespace collada
} // namespace quarn
