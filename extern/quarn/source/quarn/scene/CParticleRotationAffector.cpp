#include "quarn/scene/CParticleRotationAffector.h"

#include "particleClock.h"

namespace quarn {
namespace scene {

CParticleRotationAffector::CParticleRotationAffector(const core::vector3df& degreesPerSecond,
                                                     const core::vector3df& pivot)
    : m_pivot(pivot), m_speed(degreesPerSecond), m_lastTime(0) {}

void CParticleRotationAffector::affect(u32 now, SParticle* particles, u32 count) {
    f32 seconds = 0;
    if (!particleClock::advance(m_lastTime, now, seconds) || !m_enabled || count == 0)
        return;
    // About X (the YZ plane), then Y (XZ), then Z (XY), each on the result
    // of the one before.
    for (u32 i = 0; i < count; ++i) {
        core::vector3df& pos = particles[i].pos;
        if (m_speed.X != 0)
            pos.rotateYZBy(seconds * m_speed.X, m_pivot);
        if (m_speed.Y != 0)
            pos.rotateXZBy(seconds * m_speed.Y, m_pivot);
        if (m_speed.Z != 0)
            pos.rotateXYBy(seconds * m_speed.Z, m_pivot);
    }
}

} // namespace scene
} // namespace quarn
