#pragma once

#include "quarn/core/vector3d.h"
#include "quarn/scene/IParticleAffector.h"

namespace quarn {
namespace scene {

// Pulls particles towards a point, or pushes them away, at a speed in units
// per second, on the chosen axes only. Measures time from its own previous
// call, so its first call moves nothing.
class IParticleAttractionAffector : public IParticleAffector {
public:
    virtual void setPoint(const core::vector3df& point) = 0;
    // False repels.
    virtual void setAttract(bool attract) = 0;
    virtual void setAffectX(bool affect) = 0;
    virtual void setAffectY(bool affect) = 0;
    virtual void setAffectZ(bool affect) = 0;
    virtual const core::vector3df& getPoint() const = 0;
    virtual bool getAttract() const = 0;
    virtual bool getAffectX() const = 0;
    virtual bool getAffectY() const = 0;
    virtual bool getAffectZ() const = 0;
    virtual void setSpeed(f32 speed) = 0;
    virtual f32 getSpeed() const = 0;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_ATTRACT; }
};

} // namespace scene
} // namespace quarn
