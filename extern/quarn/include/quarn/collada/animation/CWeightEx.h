/*
 * Evaluates float keys into a morph target's weight and writes it to a plain float. The inherited
 * time-based calls search sampler 0 and end in one of the key-based forms here. Because value and
 * target are both one float, reading the target back and relative applies are left to the base
 * classes.
 */
#pragma once

#include "quarn/collada/animation/CAnimationTrackEx.h"

namespace quarn {
namespace collada {

// The weight of one morph target; the target is that float. Relative forms
// ignore the reference key.
class CWeightEx : public CAnimationTrackEx {
public:
    // Shared by every weight animation, so nothing about a single animation may be kept in it;
    // keys come in through the accessor.
    static CWeightEx s_Instance;

    using CAnimationTrackEx::applyAddedValue;
    using CAnimationTrackEx::applyBlendedValue;
    using CAnimationTrackEx::applyKeyBasedValue;
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getAddedValue;
    using CAnimationTrackEx::getBlendedValue;
    using CAnimationTrackEx::getKeyBasedValue;

    // One unquantised float per key, with no default value to fall back on.
    SKeyLayout getKeyLayout() const override { return SKeyLayout{1, 4, 0, 0}; }
    u32 getValueSize() const override { return 4; }
    void getIdentityValue(void* out) const override;
    void getBlendedValue(const void* values, const f32* weights, s32 count, void* out) const override;
    void getAddedValue(const void* values, const f32* weights, s32 count, void* out) const override;
    void applyBlendedValue(const void* values, const f32* weights, s32 count, void* target,
                           const CApplicatorInfo* info) const override;
    void applyAddedValue(const void* values, const f32* weights, s32 count, void* target,
                         const CApplicatorInfo* info) const override;
    void getKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* out) const override;
    // With kRef at 0.25 and a value of 0.75 between k0 and k1, the result is 0.75, not the
    // difference 0.5.
    void getKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k0, s32 k1, f32 r, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& a, s32 k, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k, void* out) const override;
    void applyKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* target,
                            const CApplicatorInfo* info) const override;
    void applyKeyBasedValue(const SAnimationAccessor& a, s32 k, void* target,
                            const CApplicatorInfo* info) const override;
    void applyValue(const void* value, void* target, const CApplicatorInfo* info) const override;
    // Needed for relative applies: they are not overridden here, and the base forms refuse a
    // target unless this is true.
    bool isValueTarget() const override { return true; }

private:
    // Private, so other code uses s_Instance and does not construct a track of its own.
    CWeightEx() {}
};

} // namespace collada
} // namespace quarn
