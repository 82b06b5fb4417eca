#pragma once

#include "quarn/core/vector3d.h"
#include "quarn/scene/IParticleAffector.h"

namespace quarn {
namespace scene {

// Gives a particle the gravity vector as velocity at birth and moves it
// linearly to its start velocity over the time the force is lost (ms).
class IParticleGravityAffector : public IParticleAffector {
public:
    virtual void setTimeForceLost(f32 timeMs) = 0;
    // Units per millisecond.
    virtual void setGravity(const core::vector3df& gravity) = 0;
    virtual f32 getTimeForceLost() const = 0;
    virtual const core::vector3df& getGravity() const = 0;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_GRAVITY; }
};

} // namespace scene
} // namespace quarn
