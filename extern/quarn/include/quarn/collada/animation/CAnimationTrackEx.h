#pragma once

#include "quarn/collada/animation/IAnimationTrackEx.h"
#include "quarn/collada/animation/SAnimationAccessor.h"

namespace quarn {
namespace collada {

// The base of every track: turns a value at a time into a key search of
// sampler 0 and one key-based operation (two keys k, k + 1 at the ratio
// when between keys and interpolating, else key k; k is 0 when the search
// finds nothing), and reads a target back by copying its bytes.
class CAnimationTrackEx : public IAnimationTrackEx {
public:
    using IAnimationTrackEx::applyValue;
    using IAnimationTrackEx::getValue;

    void getValue(const SAnimationAccessor& a, s32 time, void* out, bool interpolate) const override;
    void applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info,
                    bool interpolate) const override;
    void getValue(const SAnimationAccessor& a, s32 time, void* out, s32& hint, bool interpolate) const override;
    void applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info, s32& hint,
                    bool interpolate) const override;

    // The value at time minus the value of the key at or before
    // referenceTime (never interpolated).
    virtual void getValue(const SAnimationAccessor& a, s32 referenceTime, s32 time, void* out, s32& hint,
                          bool interpolate) const;
    virtual void getValue(const SAnimationAccessor& a, s32 time, void* out, f32 w, bool interpolate) const;
    virtual void getValue(const SAnimationAccessor& a, s32 time, void* out, s32& hint, f32 w, bool interpolate) const;
    virtual void applyValue(const SAnimationAccessor& a, s32 referenceTime, s32 time, void* target,
                            const CApplicatorInfo* info, s32& hint, bool interpolate) const;
    virtual void applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info, f32 w,
                            bool interpolate) const;
    virtual void applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info,
                            s32& hint, f32 w, bool interpolate) const;
    // The target's current value into out.
    virtual void retrieveValue(const void* target, void* out) const;

protected:
    // Sampler 0's search at time from the hint: the key, and whether to use two keys.
    __attribute__((always_inline)) static bool search(const SAnimationAccessor& a, s32 time, s32& key, f32& ratio,
                                                      s32& hint, bool interpolate) {
        key = 0;
        ratio = 0.0f;
        return a.findKeyFrameNoFast(time, key, ratio, hint) && interpolate;
    }
    // The key at or before referenceTime.
    static s32 referenceKey(const SAnimationAccessor& a, s32 referenceTime);
};

} // namespace collada
} // namespace quarn
