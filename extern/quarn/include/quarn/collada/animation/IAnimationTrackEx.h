#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace collada {

class CApplicatorInfo;
class SAnimationAccessor;

// How a track's keys are stored, so that an accessor can bound every read
// before the track makes one: elements per key of sampler 0's output, bytes
// per element, bytes of the default value the track reads (0: none) and
// float components of the offset/scale record (0: keys are not quantised).
struct SKeyLayout {
    u32 components;
    u32 elementSize;
    u32 defaultValueBytes;
    u32 quantisedComponents;
};

// The shared, stateless evaluator of one kind of animated channel: its value
// type, key storage, interpolation, blending and the target it writes. One
// instance serves every animation of its kind; the animation's data always
// comes in through the accessor. Values are getValueSize bytes in the
// caller's buffers; a set to blend is count values one after another with a
// parallel array of count weights. Targets are untyped: a scene node, a
// material, a light or a plain value, as each track says. Nothing here can
// fail; a form a track does not provide leaves output and target unchanged.
class IAnimationTrackEx {
public:
    virtual ~IAnimationTrackEx() {}

    virtual SKeyLayout getKeyLayout() const = 0;
    // Size in bytes of one value.
    virtual u32 getValueSize() const = 0;
    // The identity of adding.
    virtual void getIdentityValue(void* out) const = 0;
    virtual void getBlendedValue(const void* values, const f32* weights, s32 count, void* out) const = 0;
    virtual void getAddedValue(const void* values, const f32* weights, s32 count, void* out) const = 0;
    virtual void applyBlendedValue(const void* values, const f32* weights, s32 count, void* target,
                                   const CApplicatorInfo* info) const;
    virtual void applyAddedValue(const void* values, const f32* weights, s32 count, void* target,
                                 const CApplicatorInfo* info) const;

    // Between keys k0 and k1 at ratio r.
    virtual void getKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* out) const = 0;
    // The same, minus the value of key kRef.
    virtual void getKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k0, s32 k1, f32 r, void* out) const = 0;
    // Key k.
    virtual void getKeyBasedValue(const SAnimationAccessor& a, s32 k, void* out) const = 0;
    // Key k minus key kRef.
    virtual void getKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k, void* out) const = 0;

    // Weighted forms mix into out: out = w * value + (1 - w) * out.
    virtual void getBlendedValue(const void* values, const f32* weights, s32 count, void* out, f32 w) const;
    virtual void getAddedValue(const void* values, const f32* weights, s32 count, void* out, f32 w) const;
    virtual void getKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* out, f32 w) const;
    virtual void getKeyBasedValue(const SAnimationAccessor& a, s32 k, void* out, f32 w) const;

    // Key-based values applied to the target; the base forms write the
    // value straight into the target, as into a value buffer.
    virtual void applyKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* target,
                                    const CApplicatorInfo* info) const;
    // Relative values applied: only a plain value target (isValueTarget)
    // takes them; for any other the call is refused and logged once.
    virtual void applyKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k0, s32 k1, f32 r, void* target) const;
    virtual void applyKeyBasedValue(const SAnimationAccessor& a, s32 k, void* target, const CApplicatorInfo* info) const;
    virtual void applyKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k, void* target) const;

    virtual void applyBlendedValue(const void* values, const f32* weights, s32 count, void* target,
                                   const CApplicatorInfo* info, f32 w) const;
    virtual void applyAddedValue(const void* values, const f32* weights, s32 count, void* target,
                                 const CApplicatorInfo* info, f32 w) const;
    virtual void applyKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* target,
                                    const CApplicatorInfo* info, f32 w) const;
    virtual void applyKeyBasedValue(const SAnimationAccessor& a, s32 k, void* target, const CApplicatorInfo* info,
                                    f32 w) const;

    // The value at time (milliseconds): a search of sampler 0, then the
    // two-key form when between keys and interpolate, else the one-key form.
    virtual void getValue(const SAnimationAccessor& a, s32 time, void* out, bool interpolate) const = 0;
    virtual void applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info,
                            bool interpolate) const;
    // The same, starting the search at hint and writing the key found back.
    virtual void getValue(const SAnimationAccessor& a, s32 time, void* out, s32& hint, bool interpolate) const = 0;
    virtual void applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info,
                            s32& hint, bool interpolate) const;
    // A ready value applied.
    virtual void applyValue(const void* value, void* target, const CApplicatorInfo* info) const = 0;

    // Whether targets are plain values of getValueSize bytes (particle
    // parameters, morph weights), which a relative apply may write into.
    virtual bool isValueTarget() const { return false; }

protected:
    // The refusal of a relative apply to a target that is not a value.
    void refuseRelativeApply() const;
};

} // namespace collada
} // namespace quarn
