/*
 * Emits particles from a flat ring in the XZ plane around a centre. A position comes from three
 * draws: a distance from the middle of the band, the side of it, and an angle.
 */
#include "quarn/scene/CParticleRingEmitter.h"

#include "particleMath.h"

namespace quarn {
namespace scene {

CParticleRingEmitter::CParticleRingEmitter(const core::vector3df& center, f32 radius, f32 ringThickness,
                                           const core::vector3df& direction, u32 minParticlesPerSecond,
                                           u32 maxParticlesPerSecond, video::SColor minStartColor,
                                           video::SColor maxStartColor, u32 minLifeTime, u32 maxLifeTime,
                                           s32 maxAngleDegrees)
    : CParticleShapeEmitter<IParticleRingEmitter>(SParticleEmitterSettings(direction, minParticlesPerSecond,
                                                                           maxParticlesPerSecond, minStartColor,
                                                                           maxStartColor, minLifeTime, maxLifeTime,
                                                                           maxAngleDegrees)),
      m_center(center), m_radius(radius), m_ringThickness(ringThickness) {}

core::vector3df CParticleRingEmitter::samplePosition() {
    // Half the thickness lies on each side: with radius 10 and thickness 4, a draw of 1.5 gives
    // rho 11.5 or 8.5.
    f32 t = particleMath::drawDistance(m_ringThickness * 0.5f);
    if (particleMath::draw() & 1)
        t = -t;
    // (rho, 0, rho) lies rho * sqrt(2) from the centre.
    const f32 rho = m_radius + t;
    core::vector3df p = m_center + core::vector3df(rho, 0, rho);
    // The angle comes in steps of a tenth of a degree, from 0 to 359.9: a draw of 3725 leaves 125,
    // which is 12.5 degrees.
    const f32 tenths = (f32)(particleMath::draw() % 3600) * 0.1f;
    p.rotateXZBy(tenths, m_center);
    return p;
}

} // namespace scene
} // namespace quarn
