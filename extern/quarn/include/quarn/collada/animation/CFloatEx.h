#pragma once

#include "quarn/collada/animation/CAnimationTrackEx.h"

namespace quarn {
namespace collada {

// One float of a particle-system parameter; the target is that float.
// Keys are plain floats; blending applies every weight, even to one value.
class CFloatEx : public CAnimationTrackEx {
public:
    static CFloatEx s_Instance;

    using CAnimationTrackEx::getAddedValue;
    using CAnimationTrackEx::getBlendedValue;
    using CAnimationTrackEx::getKeyBasedValue;
    using CAnimationTrackEx::applyValue;

    SKeyLayout getKeyLayout() const override { return SKeyLayout{1, 4, 0, 0}; }
    u32 getValueSize() const override { return 4; }
    void getIdentityValue(void* out) const override;
    void getBlendedValue(const void* values, const f32* weights, s32 count, void* out) const override;
    void getAddedValue(const void* values, const f32* weights, s32 count, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k0, s32 k1, f32 r, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& a, s32 k, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k, void* out) const override;
    void applyValue(const void* value, void* target, const CApplicatorInfo* info) const override;
    bool isValueTarget() const override { return true; }

    // Key k of sampler 0 (one float per key).
    static f32 key(const SAnimationAccessor& a, s32 k);

protected:
    CFloatEx() {}
};

} // namespace collada
} // namespace quarn
