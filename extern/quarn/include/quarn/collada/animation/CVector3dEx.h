#pragma once

#include "quarn/collada/animation/CAnimationTrackEx.h"

namespace quarn {
namespace collada {

// Three floats of a particle-system parameter; the target is those floats.
// Blending is a running weighted average, adding a plain weighted sum, and
// the weighted forms mix into the output: out = w * value + (1 - w) * out.
class CVector3dEx : public CAnimationTrackEx {
public:
    static CVector3dEx s_Instance;

    using CAnimationTrackEx::getAddedValue;
    using CAnimationTrackEx::getBlendedValue;
    using CAnimationTrackEx::getKeyBasedValue;
    using CAnimationTrackEx::applyValue;

    SKeyLayout getKeyLayout() const override { return SKeyLayout{3, 4, 0, 0}; }
    u32 getValueSize() const override { return 12; }
    void getIdentityValue(void* out) const override;
    void getBlendedValue(const void* values, const f32* weights, s32 count, void* out) const override;
    void getAddedValue(const void* values, const f32* weights, s32 count, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k0, s32 k1, f32 r, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& a, s32 k, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k, void* out) const override;
    void getBlendedValue(const void* values, const f32* weights, s32 count, void* out, f32 w) const override;
    void getKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* out, f32 w) const override;
    void getKeyBasedValue(const SAnimationAccessor& a, s32 k, void* out, f32 w) const override;
    void applyValue(const void* value, void* target, const CApplicatorInfo* info) const override;
    bool isValueTarget() const override { return true; }

private:
    CVector3dEx() {}
};

} // namespace collada
} // namespace quarn
