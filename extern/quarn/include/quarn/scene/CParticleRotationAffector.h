#pragma once

#include "quarn/scene/IParticleRotationAffector.h"

namespace quarn {
namespace scene {

// Writes and reads no attributes; a node never restores it.
class CParticleRotationAffector : public IParticleRotationAffector {
public:
    CParticleRotationAffector(const core::vector3df& degreesPerSecond, const core::vector3df& pivot);

    // The clock runs whether enabled or not.
    void affect(u32 now, SParticle* particles, u32 count) override;

    void setPivotPoint(const core::vector3df& point) override { m_pivot = point; }
    void setSpeed(const core::vector3df& degreesPerSecond) override { m_speed = degreesPerSecond; }
    const core::vector3df& getPivotPoint() const override { return m_pivot; }
    const core::vector3df& getSpeed() const override { return m_speed; }

private:
    core::vector3df m_pivot;
    core::vector3df m_speed;
    u32 m_lastTime;
};

} // namespace scene
} // namespace quarn
