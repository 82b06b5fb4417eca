#pragma once

#include "quarn/core/vector3d.h"
#include "quarn/scene/IParticleAffector.h"

namespace quarn {
namespace scene {

// Turns particle positions about a pivot, in degrees per second about X, Y
// and Z, in that order. Measures time from its own previous call.
class IParticleRotationAffector : public IParticleAffector {
public:
    virtual void setPivotPoint(const core::vector3df& point) = 0;
    virtual void setSpeed(const core::vector3df& degreesPerSecond) = 0;
    virtual const core::vector3df& getPivotPoint() const = 0;
    virtual const core::vector3df& getSpeed() const = 0;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_ROTATE; }
};

} // namespace scene
} // namespace quarn
