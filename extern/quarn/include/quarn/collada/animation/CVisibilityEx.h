/*
 * Turns float keys into a shown or hidden state for a scene node. A request at a time goes through
 * the inherited key search, which picks a one-key or two-key form, and the apply forms pass the
 * result to the node. The using lines keep the inherited overloads callable, since overriding one
 * form of a name hides the rest.
 */
#pragma once

#include "quarn/collada/animation/CAnimationTrackEx.h"

namespace quarn {
namespace collada {

// A scene node's visibility: a 32-bit value, 1 shown and 0 hidden, from
// float keys (1.0 or more shows). Visibility steps: two-key forms use the
// first key, and relative forms ignore the reference key. The target is
// the ISceneNode.
class CVisibilityEx : public CAnimationTrackEx {
public:
    static CVisibilityEx s_Instance;

    using CAnimationTrackEx::applyAddedValue;
    using CAnimationTrackEx::applyBlendedValue;
    using CAnimationTrackEx::applyKeyBasedValue;
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getAddedValue;
    using CAnimationTrackEx::getBlendedValue;
    using CAnimationTrackEx::getKeyBasedValue;

    // One float per key, with no default value and no offset/scale record to read.
    SKeyLayout getKeyLayout() const override { return SKeyLayout{1, 4, 0, 0}; }
    // The size matches a float key but the content differs: key 1.0 becomes the integer 1, so
    // value buffers must be read as integers.
    u32 getValueSize() const override { return 4; }
    void getIdentityValue(void* out) const override;
    void getBlendedValue(const void* values, const f32* weights, s32 count, void* out) const override;
    void getAddedValue(const void* values, const f32* weights, s32 count, void* out) const override;
    void applyBlendedValue(const void* values, const f32* weights, s32 count, void* target,
                           const CApplicatorInfo* info) const override;
    void applyAddedValue(const void* values, const f32* weights, s32 count, void* target,
                         const CApplicatorInfo* info) const override;
    // The ratio has no effect: with k0 at 1.0 and k1 at 0.0, r = 0.9 still gives 1.
    void getKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k0, s32 k1, f32 r, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& a, s32 k, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k, void* out) const override;
    void applyKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* target,
                            const CApplicatorInfo* info) const override;
    // Overridden because isValueTarget stays false here, and the base form refuses a relative
    // apply to such a target.
    void applyKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k0, s32 k1, f32 r, void* target) const override;
    void applyKeyBasedValue(const SAnimationAccessor& a, s32 k, void* target,
                            const CApplicatorInfo* info) const override;
    void applyKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k, void* target) const override;
    void applyValue(const void* value, void* target, const CApplicatorInfo* info) const override;
    // The inherited form copies bytes from the target, which here would be the node object's own
    // memory and not a visibility.
    void retrieveValue(const void* target, void* out) const override;

private:
    CVisibilityEx() {}
};

} // namespace collada
} // namespace quarn
