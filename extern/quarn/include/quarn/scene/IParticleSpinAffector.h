#pragma once

#include "quarn/scene/IParticleAffector.h"

namespace quarn {
namespace scene {

// Sets each particle's spin angle from its age: one turn per period, the
// spin time reduced by a per-particle random variation (percent).
class IParticleSpinAffector : public IParticleAffector {
public:
    // Stored truncated to whole milliseconds (negative gives 0).
    virtual void setSpinTime(f32 timeMs) = 0;
    virtual void setVariation(f32 percent) = 0;
    virtual f32 getSpinTime() const = 0;
    virtual f32 getVariation() const = 0;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_SPIN; }
};

} // namespace scene
} // namespace quarn
