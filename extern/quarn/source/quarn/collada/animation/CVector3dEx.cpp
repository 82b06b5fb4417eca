/*
 * Evaluates animation tracks whose value is three floats, packed as 12 bytes per key or value.
 * Keys are read by keyAt and interpolated by twoKeys; sets of values are combined by average for
 * blends and by a plain weighted sum for adds. The forms with a trailing weight finish in mix,
 * which reads the value already in out, so that buffer must be filled beforehand.
 */
#include "quarn/collada/animation/CVector3dEx.h"

#include "quarn/collada/animation/SAnimationAccessor.h"
#include "quarn/collada/animation/trackPolicies.h"

namespace quarn {
namespace collada {

namespace {

typedef track::SValues<f32, 3> SVector;

SVector keyAt(const SAnimationAccessor& a, s32 k) { return track::load<SVector>(a.values() + 12 * k); }

SVector valueAt(const void* values, s32 i) { return track::load<SVector>(static_cast<const u8*>(values) + 12 * i); }

// out = w * value + (1 - w) * out.
void mix(const SVector& value, void* out, f32 w) {
    // With w at 0.25, a value of 8 and a held 4 give 0.25 * 8 + 0.75 * 4 = 5; w at 1 replaces the
    // held value.
    SVector held = track::load<SVector>(out);
    for (u32 c = 0; c < 3; ++c)
        held.v[c] = w * value.v[c] + (1.0f - w) * held.v[c];
    track::store(out, held);
}

// The running weighted average; false for no values.
bool average(const void* values, const f32* weights, s32 count, SVector& out) {
    if (count <= 0)
        return false;
    out = valueAt(values, 0);
    // A single value is taken whole, whatever its weight.
    if (count == 1)
        return true;
    f32 total = weights[0];
    for (s32 i = 1; i < count; ++i) {
        const SVector value = valueAt(values, i);
        total += weights[i];
        // Each value pulls the average by its share of the weight so far. Values 0, 4, 6 with
        // weights 1, 1, 2 go 0, then 2 with f at 0.5, then 4 with f at 0.5, which equals 16 / 4.
        const f32 f = weights[i] / total;
        for (u32 c = 0; c < 3; ++c)
            out.v[c] += f * (value.v[c] - out.v[c]);
    }
    return true;
}

SVector twoKeys(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r) {
    const SVector x0 = keyAt(a, k0), x1 = keyAt(a, k1);
    SVector v;
    for (u32 c = 0; c < 3; ++c)
        v.v[c] = x0.v[c] + r * (x1.v[c] - x0.v[c]);
    return v;
}

} // namespace

CVector3dEx CVector3dEx::s_Instance;

void CVector3dEx::getIdentityValue(void* out) const { track::store(out, SVector{{0.0f, 0.0f, 0.0f}}); }

// Weights that sum to 0 give a division by zero from the second value on;
// the blender normalises its weights first, so it never passes such sets.
void CVector3dEx::getBlendedValue(const void* values, const f32* weights, s32 count, void* out) const {
    // With no values, average returns false and out is left untouched.
    SVector v;
    if (average(values, weights, count, v))
        track::store(out, v);
}

void CVector3dEx::getAddedValue(const void* values, const f32* weights, s32 count, void* out) const {
    // Unlike a blend, the weights are not divided by their total: two values of 3 at weight 1 add
    // up to 6. No values store zero.
    SVector sum = {{0.0f, 0.0f, 0.0f}};
    for (s32 i = 0; i < count; ++i) {
        const SVector value = valueAt(values, i);
        for (u32 c = 0; c < 3; ++c)
            sum.v[c] += weights[i] * value.v[c];
    }
    track::store(out, sum);
}

void CVector3dEx::getKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* out) const {
    track::store(out, twoKeys(a, k0, k1, r));
}

void CVector3dEx::getKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k0, s32 k1, f32 r, void* out) const {
    // Interpolation comes first and the reference key is subtracted from the result, so a pose
    // equal to the reference gives zero.
    SVector v = twoKeys(a, k0, k1, r);
    const SVector q = keyAt(a, kRef);
    for (u32 c = 0; c < 3; ++c)
        v.v[c] -= q.v[c];
    track::store(out, v);
}

void CVector3dEx::getKeyBasedValue(const SAnimationAccessor& a, s32 k, void* out) const { track::store(out, keyAt(a, k)); }

void CVector3dEx::getKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k, void* out) const {
    SVector v = keyAt(a, k);
    const SVector q = keyAt(a, kRef);
    for (u32 c = 0; c < 3; ++c)
        v.v[c] -= q.v[c];
    track::store(out, v);
}

void CVector3dEx::getBlendedValue(const void* values, const f32* weights, s32 count, void* out, f32 w) const {
    // Zeroed because average leaves v alone for no values; mix then scales the held value by 1 -
    // w.
    SVector v = {{0.0f, 0.0f, 0.0f}};
    average(values, weights, count, v);
    mix(v, out, w);
}

void CVector3dEx::getKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* out, f32 w) const {
    mix(twoKeys(a, k0, k1, r), out, w);
}

void CVector3dEx::getKeyBasedValue(const SAnimationAccessor& a, s32 k, void* out, f32 w) const {
    mix(keyAt(a, k), out, w);
}

void CVector3dEx::applyValue(const void* value, void* target, const CApplicatorInfo*) const {
    // The target must be three consecutive floats, as 12 bytes are overwritten.
    std::memcpy(target, value, 12);
}

} // namespace collada
} // namespace quarn
