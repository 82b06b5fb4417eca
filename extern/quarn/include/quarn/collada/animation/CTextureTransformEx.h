#pragma once

#include "quarn/collada/animation/CAnimationTrackEx.h"
#include "quarn/core/CMatrix4.h"

namespace quarn {
namespace collada {

// A material's texture transform: five floats (offset U, offset V,
// rotation in degrees, scale U, scale V) set as the matrix parameter that
// the binding's CMaterialApplicatorInfo names. Each channel i drives one
// component (types 87 to 91) from sampler i; the rest keep the default
// value, which such animations always carry. The key-based forms do
// nothing: the value at a time comes from every channel at once.
class CTextureTransformEx : public CAnimationTrackEx {
public:
    static CTextureTransformEx s_Instance;
    enum E_CHANNEL { EC_OFFSET_U = 87, EC_OFFSET_V, EC_ROTATION, EC_SCALE_U, EC_SCALE_V };

    using CAnimationTrackEx::applyAddedValue;
    using CAnimationTrackEx::applyBlendedValue;
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getAddedValue;
    using CAnimationTrackEx::getBlendedValue;
    using CAnimationTrackEx::getKeyBasedValue;
    using CAnimationTrackEx::getValue;

    SKeyLayout getKeyLayout() const override { return SKeyLayout{1, 4, 20, 0}; }
    u32 getValueSize() const override { return 20; }
    void getIdentityValue(void* out) const override;
    // The identity plus the weighted sum of the values (left as they were).
    void getBlendedValue(const void* values, const f32* weights, s32 count, void* out) const override;
    void getAddedValue(const void* values, const f32* weights, s32 count, void* out) const override;
    void applyBlendedValue(const void* values, const f32* weights, s32 count, void* target,
                           const CApplicatorInfo* info) const override;
    void applyAddedValue(const void* values, const f32* weights, s32 count, void* target,
                         const CApplicatorInfo* info) const override;
    void getKeyBasedValue(const SAnimationAccessor&, s32, s32, f32, void*) const override {}
    void getKeyBasedValue(const SAnimationAccessor&, s32, s32, s32, f32, void*) const override {}
    void getKeyBasedValue(const SAnimationAccessor&, s32, void*) const override {}
    void getKeyBasedValue(const SAnimationAccessor&, s32, s32, void*) const override {}
    // The hint is neither read nor written.
    void getValue(const SAnimationAccessor& a, s32 time, void* out, s32& hint, bool interpolate) const override;
    void applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info, s32& hint,
                    bool interpolate) const override;
    void applyValue(const void* value, void* target, const CApplicatorInfo* info) const override;
    void getValue(const SAnimationAccessor& a, s32 referenceTime, s32 time, void* out, s32& hint,
                  bool interpolate) const override;
    void retrieveValue(const void*, void*) const override {}

    // The texture matrix of a value: a rotation about (0.5, 0.5), then the scale, then the offset.
    static core::matrix4 getMatrix(const f32* value);

private:
    CTextureTransformEx() {}
    void evaluate(const SAnimationAccessor& a, s32 time, const s32* referenceTime, bool interpolate, f32* out) const;
    void blend(const void* values, const f32* weights, s32 count, f32* out) const;
};

} // namespace collada
} // namespace quarn
