/*
 * Gives out one shared sampler, built on the first call, that reports length 0 and whose getValue
 * leaves the caller's output arguments as they were.
 */
#include "quarn/particlesystem/IAnimationSampler.h"

namespace quarn {
namespace ps {

namespace {

class CNullAnimationSampler : public IAnimationSampler {
public:
    s32 getLength(const void*, const void*, s32) const override { return 0; }
    void getValue(const void*, const void*, s32, void*, s32&, bool) const override {}
};

} // namespace

const IAnimationSampler& getNullAnimationSampler() {
    static const CNullAnimationSampler sampler;
    return sampler;
}

} // namespace ps
} // namespace quarn
