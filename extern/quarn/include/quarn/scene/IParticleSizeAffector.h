#pragma once

#include "quarn/scene/IParticleAffector.h"

namespace quarn {
namespace scene {

// Keeps each particle's size: a target reduced by a per-particle random
// variation (percent), grown in over the first grow-for time and faded out
// over the last fade-for time (ms, 0 off).
class IParticleSizeAffector : public IParticleAffector {
public:
    virtual void setTargetSize(f32 size) = 0;
    virtual void setVariation(f32 percent) = 0;
    virtual void setGrowForTime(f32 timeMs) = 0;
    virtual void setFadeForTime(f32 timeMs) = 0;
    virtual f32 getTargetSize() const = 0;
    virtual f32 getVariation() const = 0;
    virtual f32 getGrowForTime() const = 0;
    virtual f32 getFadeForTime() const = 0;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_SIZE; }
};

} // namespace scene
} // namespace quarn
