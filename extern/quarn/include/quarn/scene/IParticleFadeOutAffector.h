#pragma once

#include "quarn/core/SColor.h"
#include "quarn/scene/IParticleAffector.h"

namespace quarn {
namespace scene {

// Blends a particle's colour from its start colour to a target over the last
// fade-out time (ms) of its life.
class IParticleFadeOutAffector : public IParticleAffector {
public:
    virtual void setTargetColor(const video::SColor& color) = 0;
    virtual void setFadeOutTime(f32 timeMs) = 0;
    virtual const video::SColor& getTargetColor() const = 0;
    virtual f32 getFadeOutTime() const = 0;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_FADE_OUT; }
};

} // namespace scene
} // namespace quarn
