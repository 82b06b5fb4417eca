#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace ps {

// How the models sample the animation curves and tracks an owner hands them
// (over-life scales, texture-transform and colour tracks). The animations
// and the animation database are the owner's and stay opaque here: the
// owner installs the sampler that knows them (setAnimationSampler on the
// system's context). Without one a system samples nothing, which the models
// read as a curve of 0 and tracks that leave colours and texture transforms
// as they are.
class IAnimationSampler {
public:
    virtual ~IAnimationSampler() {}

    // Milliseconds from the first to the last key of the animation's channel;
    // 0 when the animation cannot be read.
    virtual s32 getLength(const void* animation, const void* database, s32 channel) const = 0;
    // Writes the value at timeMs into out: one float for a scale curve, five
    // floats (translation u, v, rotation, scale u, v) for a texture transform,
    // an SColor for a colour track. The key search starts at hint, which
    // receives the key found; with interpolate the value between the keys
    // around the time, else the found key's value. Writes nothing when the
    // animation cannot be read.
    virtual void getValue(const void* animation, const void* database, s32 timeMs, void* out, s32& hint,
                          bool interpolate) const = 0;
};

// The sampler of a system that has none installed: length 0, writes nothing.
const IAnimationSampler& getNullAnimationSampler();

} // namespace ps
} // namespace quarn
