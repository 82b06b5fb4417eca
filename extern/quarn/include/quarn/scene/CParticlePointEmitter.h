#pragma once

#include "quarn/scene/CParticleEmitterBase.h"
#include "quarn/scene/IParticleEmitter.h"

namespace quarn {
namespace scene {

// Emits at most one particle per call, at the node's origin; time beyond one
// period is dropped. Never allocates: the record it hands out is its own.
class CParticlePointEmitter : public CParticleEmitterBase<IParticleEmitter> {
public:
    CParticlePointEmitter(const core::vector3df& direction, u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
                          video::SColor minStartColor, video::SColor maxStartColor, u32 minLifeTime,
                          u32 maxLifeTime, s32 maxAngleDegrees);

    s32 emitt(u32 now, u32 timeSinceLastCall, SParticle*& out) override;

    // "Direction" to "MaxAngleDegrees".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    s32 deserializeAttributes(s32 startIndex, io::IAttributes* in,
                              io::SAttributeReadWriteOptions* options = 0) override;
    using IParticleEmitter::deserializeAttributes;

private:
    SParticle m_particle;
};

} // namespace scene
} // namespace quarn
