/*
 * Moves particles in a straight line towards a point, or away from it, at a constant speed on the
 * chosen axes. Each call turns the time since the last one into a distance and applies it to every
 * particle.
 */
#include "quarn/scene/CParticleAttractionAffector.h"

#include "particleClock.h"

namespace quarn {
namespace scene {

CParticleAttractionAffector::CParticleAttractionAffector(const core::vector3df& point, f32 speed, bool attract,
                                                         bool affectX, bool affectY, bool affectZ)
    : m_point(point), m_speed(speed), m_affectX(affectX), m_affectY(affectY), m_affectZ(affectZ),
      m_attract(attract), m_lastTime(0) {}

void CParticleAttractionAffector::affect(u32 now, SParticle* particles, u32 count) {
    f32 seconds = 0;
    // The clock is advanced first in the test, so it is called even while the affector is disabled
    // or has no particles.
    if (!particleClock::advance(m_lastTime, now, seconds) || !m_enabled || count == 0)
        return;
    // With a speed of 10 and half a second elapsed, the step is 5 units towards the point, or -5
    // when repelling.
    const f32 step = seconds * m_speed * (m_attract ? 1.0f : -1.0f);
    for (u32 i = 0; i < count; ++i) {
        SParticle& particle = particles[i];
        core::vector3df towards = m_point - particle.pos;
        // A particle exactly at the point stays there.
        if (towards.getLengthSQ() != 0)
            towards.normalize();
        // The direction comes from all three axes; the move is masked.
        const core::vector3df move = towards * step;
        if (m_affectX)
            particle.pos.X += move.X;
        if (m_affectY)
            particle.pos.Y += move.Y;
        if (m_affectZ)
            particle.pos.Z += move.Z;
    }
}

} // namespace scene
} // namespace quarn
