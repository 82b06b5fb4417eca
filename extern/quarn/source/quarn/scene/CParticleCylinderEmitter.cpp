#include "quarn/scene/CParticleCylinderEmitter.h"

#include "particleMath.h"

namespace quarn {
namespace scene {

CParticleCylinderEmitter::CParticleCylinderEmitter(const core::vector3df& center, f32 radius,
                                                   const core::vector3df& normal, f32 length, bool outlineOnly,
                                                   const core::vector3df& direction, u32 minParticlesPerSecond,
                                                   u32 maxParticlesPerSecond, video::SColor minStartColor,
                                                   video::SColor maxStartColor, u32 minLifeTime, u32 maxLifeTime,
                                                   s32 maxAngleDegrees)
    : CParticleShapeEmitter<IParticleCylinderEmitter>(SParticleEmitterSettings(
          direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor, maxStartColor, minLifeTime,
          maxLifeTime, maxAngleDegrees)),
      m_center(center), m_normal(normal), m_radius(radius), m_length(length), m_outlineOnly(outlineOnly) {}

core::vector3df CParticleCylinderEmitter::samplePosition() {
    // The disc lies in the XZ plane through the centre whatever the normal,
    // which only sets the sweep; (d, 0, d) is d * sqrt(2) off the axis.
    const f32 d = m_outlineOnly ? m_radius : particleMath::drawDistance(m_radius);
    core::vector3df p = m_center + core::vector3df(d, 0, d);
    p.rotateXZBy(particleMath::drawAngle(), m_center);
    const f32 sweep = particleMath::drawDistance(m_length);
    return p + m_normal * sweep;
}

} // namespace scene
} // namespace quarn
