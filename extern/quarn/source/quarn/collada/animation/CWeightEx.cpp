/*
 * Evaluates tracks whose value is one f32 by handing the arithmetic to CFloatEx's shared instance
 * and its key() reader. The get forms write the float to out; the apply forms pass the target on
 * as out, so a target here is a plain float buffer and the applicator info goes unread.
 */
#include "quarn/collada/animation/CWeightEx.h"

#include "quarn/collada/animation/CFloatEx.h"
#include "quarn/collada/animation/SAnimationAccessor.h"
#include "quarn/collada/animation/trackPolicies.h"

namespace quarn {
namespace collada {

CWeightEx CWeightEx::s_Instance;

void CWeightEx::getIdentityValue(void* out) const { track::store(out, 0.0f); }

void CWeightEx::getBlendedValue(const void* values, const f32* weights, s32 count, void* out) const {
    CFloatEx::s_Instance.getBlendedValue(values, weights, count, out);
}

// Adding goes through the same CFloatEx blend as getBlendedValue(), so the two give equal results
// for equal input.
void CWeightEx::getAddedValue(const void* values, const f32* weights, s32 count, void* out) const {
    CFloatEx::s_Instance.getBlendedValue(values, weights, count, out);
}

void CWeightEx::applyBlendedValue(const void* values, const f32* weights, s32 count, void* target,
                                  const CApplicatorInfo*) const {
    getBlendedValue(values, weights, count, target);
}

void CWeightEx::applyAddedValue(const void* values, const f32* weights, s32 count, void* target,
                                const CApplicatorInfo*) const {
    getBlendedValue(values, weights, count, target);
}

void CWeightEx::getKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* out) const {
    CFloatEx::s_Instance.getKeyBasedValue(a, k0, k1, r, out);
}

// The unnamed argument is the reference key, which is dropped: the result is not taken relative to
// it.
void CWeightEx::getKeyBasedValue(const SAnimationAccessor& a, s32, s32 k0, s32 k1, f32 r, void* out) const {
    CFloatEx::s_Instance.getKeyBasedValue(a, k0, k1, r, out);
}

void CWeightEx::getKeyBasedValue(const SAnimationAccessor& a, s32 k, void* out) const {
    track::store(out, CFloatEx::key(a, k));
}

void CWeightEx::getKeyBasedValue(const SAnimationAccessor& a, s32, s32 k, void* out) const {
    track::store(out, CFloatEx::key(a, k));
}

void CWeightEx::applyKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* target,
                                   const CApplicatorInfo*) const {
    getKeyBasedValue(a, k0, k1, r, target);
}

void CWeightEx::applyKeyBasedValue(const SAnimationAccessor& a, s32 k, void* target, const CApplicatorInfo*) const {
    getKeyBasedValue(a, k, target);
}

void CWeightEx::applyValue(const void* value, void* target, const CApplicatorInfo*) const {
    // Copies the four bytes of one f32; memcpy asks for no alignment of either address.
    std::memcpy(target, value, 4);
}

} // namespace collada
} // namespace quarn
