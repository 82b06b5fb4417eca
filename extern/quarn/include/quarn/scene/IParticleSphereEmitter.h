#pragma once

#include "quarn/scene/IParticleEmitter.h"

namespace quarn {
namespace scene {

// Emits around a centre (node-local) at distances up to the radius times the
// square root of three (the sample is a turned diagonal).
class IParticleSphereEmitter : public IParticleEmitter {
public:
    virtual void setCenter(const core::vector3df& center) = 0;
    virtual void setRadius(f32 radius) = 0;
    virtual const core::vector3df& getCenter() const = 0;
    virtual f32 getRadius() const = 0;
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_SPHERE; }
};

} // namespace scene
} // namespace quarn
