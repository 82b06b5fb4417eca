#pragma once

#include "quarn/scene/IParticleEmitter.h"

namespace quarn {
namespace scene {

// Emits from a ring in the XZ plane through the centre.
class IParticleRingEmitter : public IParticleEmitter {
public:
    virtual void setCenter(const core::vector3df& center) = 0;
    virtual void setRadius(f32 radius) = 0;
    virtual void setRingThickness(f32 thickness) = 0;
    virtual const core::vector3df& getCenter() const = 0;
    virtual f32 getRadius() const = 0;
    virtual f32 getRingThickness() const = 0;
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_RING; }
};

} // namespace scene
} // namespace quarn
