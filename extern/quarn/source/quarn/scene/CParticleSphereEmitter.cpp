/*
 * Emits particles from points around a centre, found by taking a drawn distance along a diagonal
 * and turning it by three drawn angles. The rest of a particle comes from the shared emitter
 * settings.
 */
#include "quarn/scene/CParticleSphereEmitter.h"

#include "particleMath.h"

namespace quarn {
namespace scene {

CParticleSphereEmitter::CParticleSphereEmitter(const core::vector3df& center, f32 radius,
                                               const core::vector3df& direction, u32 minParticlesPerSecond,
                                               u32 maxParticlesPerSecond, video::SColor minStartColor,
                                               video::SColor maxStartColor, u32 minLifeTime, u32 maxLifeTime,
                                               s32 maxAngleDegrees)
    : CParticleShapeEmitter<IParticleSphereEmitter>(SParticleEmitterSettings(direction, minParticlesPerSecond,
                                                                             maxParticlesPerSecond, minStartColor,
                                                                             maxStartColor, minLifeTime,
                                                                             maxLifeTime, maxAngleDegrees)),
      m_center(center), m_radius(radius) {}

core::vector3df CParticleSphereEmitter::samplePosition() {
    // The diagonal (d, d, d) turned three times: the point lies d * sqrt(3)
    // from the centre, so up to sqrt(3) times the radius.
    const f32 d = particleMath::drawDistance(m_radius);
    core::vector3df p = m_center + core::vector3df(d, d, d);
    // Each turn is about the centre and so keeps the distance: d = 2 stays about 3.46 away
    // whatever the angles. The turns do not commute, and each takes its own draw, so reordering
    // them changes the points that a given random sequence produces.
    p.rotateXYBy(particleMath::drawAngle(), m_center);
    p.rotateYZBy(particleMath::drawAngle(), m_center);
    p.rotateXZBy(particleMath::drawAngle(), m_center);
    return p;
}

} // namespace scene
} // namespace quarn
