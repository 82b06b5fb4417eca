/*
 * Steers each particle from the gravity vector at birth back to its own start vector once the
 * force is lost, and saves or loads the two settings by position in the attribute list.
 */
#include "quarn/scene/CParticleGravityAffector.h"

#include "particleMath.h"

namespace quarn {
namespace scene {

CParticleGravityAffector::CParticleGravityAffector(const core::vector3df& gravity, u32 timeForceLostMs)
    : m_timeForceLost((f32)timeForceLostMs), m_gravity(gravity) {}

void CParticleGravityAffector::affect(u32 now, SParticle* particles, u32 count) {
    if (!m_enabled)
        return;
    for (u32 i = 0; i < count; ++i) {
        SParticle& particle = particles[i];
        // With a time of 1000 and an age of 250, k is 0.25, so the velocity is the start vector
        // plus 0.75 of its difference to gravity.
        f32 k = (f32)(now - particle.startTime) / m_timeForceLost;
        // Also catches the 0 / 0 of a newborn particle with no time: it gets
        // the gravity vector.
        k = k > 1 ? 1 : (k > 0 ? k : 0);
        // Built from the start vector, so repeated updates do not add up, and a velocity set by an
        // earlier affector is replaced.
        particle.vector = particle.startVector + (m_gravity - particle.startVector) * (1.0f - k);
    }
}

void CParticleGravityAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    if (!out)
        return;
    out->addVector3d("Gravity", m_gravity, false);
    out->addFloat("TimeForceLost", m_timeForceLost, false);
}

s32 CParticleGravityAffector::deserializeAttributes(s32 startIndex, io::IAttributes* in,
                                                    io::SAttributeReadWriteOptions*) {
    s32 index = startIndex;
    if (!particleMath::takeNamed(in, index, "Gravity"))
        return index;
    m_gravity = in->getVector3d(index - 1);
    if (!particleMath::takeNamed(in, index, "TimeForceLost"))
        return index;
    m_timeForceLost = in->getFloat(index - 1);
    return index;
}

} // namespace scene
} // namespace quarn
