/*
 * Evaluates animation tracks whose value is a single float. Keys are read through key, combined by
 * interpolation, by difference to a reference key or by a weighted sum, and stored to an untyped
 * output of four bytes.
 */
#include "quarn/collada/animation/CFloatEx.h"

#include "quarn/collada/animation/SAnimationAccessor.h"
#include "quarn/collada/animation/trackPolicies.h"

namespace quarn {
namespace collada {

CFloatEx CFloatEx::s_Instance;

f32 CFloatEx::key(const SAnimationAccessor& a, s32 k) { return track::load<f32>(a.values() + 4 * k); }

void CFloatEx::getIdentityValue(void* out) const { track::store(out, 0.0f); }

// The weights are used as given, without normalising: 2 and 4 at 0.5 each give 3, and no values
// give 0. Adding uses the same sum.
void CFloatEx::getBlendedValue(const void* values, const f32* weights, s32 count, void* out) const {
    f32 sum = 0.0f;
    for (s32 i = 0; i < count; ++i)
        sum += weights[i] * track::load<f32>(static_cast<const u8*>(values) + 4 * i);
    track::store(out, sum);
}

void CFloatEx::getAddedValue(const void* values, const f32* weights, s32 count, void* out) const {
    getBlendedValue(values, weights, count, out);
}

void CFloatEx::getKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* out) const {
    const f32 x0 = key(a, k0), x1 = key(a, k1);
    // Keys 10 and 20 with r at 0.25 give 12.5.
    track::store(out, x0 + r * (x1 - x0));
}

void CFloatEx::getKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k0, s32 k1, f32 r, void* out) const {
    const f32 x0 = key(a, k0), x1 = key(a, k1);
    // The reference is subtracted after interpolation, so 12.5 against a reference key of 4 gives
    // 8.5.
    track::store(out, x0 + r * (x1 - x0) - key(a, kRef));
}

void CFloatEx::getKeyBasedValue(const SAnimationAccessor& a, s32 k, void* out) const { track::store(out, key(a, k)); }

void CFloatEx::getKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k, void* out) const {
    track::store(out, key(a, k) - key(a, kRef));
}

void CFloatEx::applyValue(const void* value, void* target, const CApplicatorInfo*) const {
    std::memcpy(target, value, 4);
}

} // namespace collada
} // namespace quarn
