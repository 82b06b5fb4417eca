/*
 * Emits at most one particle per call, from a single fixed point, once the settings say that one
 * is due. The particle lives in a member that is refilled each time, so the caller must copy it
 * before calling again.
 */
#include "quarn/scene/CParticlePointEmitter.h"

namespace quarn {
namespace scene {

CParticlePointEmitter::CParticlePointEmitter(const core::vector3df& direction, u32 minParticlesPerSecond,
                                             u32 maxParticlesPerSecond, video::SColor minStartColor,
                                             video::SColor maxStartColor, u32 minLifeTime, u32 maxLifeTime,
                                             s32 maxAngleDegrees)
    : CParticleEmitterBase<IParticleEmitter>(SParticleEmitterSettings(direction, minParticlesPerSecond,
                                                                      maxParticlesPerSecond, minStartColor,
                                                                      maxStartColor, minLifeTime, maxLifeTime,
                                                                      maxAngleDegrees)),
      m_particle() {}

s32 CParticlePointEmitter::emitt(u32 now, u32 timeSinceLastCall, SParticle*& out) {
    f32 period = 0;
    if (!m_settings.isDue(timeSinceLastCall, period))
        return 0;
    // Time beyond the period is dropped with the rest, so a long gap yields one particle and no
    // burst to catch up.
    m_settings.timeAccumulator = 0;
    // The position is never written: point particles start at the origin.
    m_settings.fill(m_particle, now);
    // Set only when a particle is returned; a call that gives 0 leaves the caller's pointer as it
    // was.
    out = &m_particle;
    return 1;
}

void CParticlePointEmitter::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    if (out)
        m_settings.serialize(out);
}

s32 CParticlePointEmitter::deserializeAttributes(s32, io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    return in ? m_settings.deserialize(in) : -1;
}

} // namespace scene
} // namespace quarn
