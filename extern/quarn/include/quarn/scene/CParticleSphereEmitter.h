/*
 * Adds a centre, a radius and a position sampler to the batch loop of the shape emitter base,
 * which owns the particle buffer.
 */
#pragma once

#include "quarn/scene/CParticleShapeEmitter.h"
#include "quarn/scene/IParticleSphereEmitter.h"

namespace quarn {
namespace scene {

// Writes and reads no attributes; a node never restores it.
class CParticleSphereEmitter : public CParticleShapeEmitter<IParticleSphereEmitter> {
public:
    CParticleSphereEmitter(const core::vector3df& center, f32 radius, const core::vector3df& direction,
                           u32 minParticlesPerSecond, u32 maxParticlesPerSecond, video::SColor minStartColor,
                           video::SColor maxStartColor, u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees);

    void setCenter(const core::vector3df& center) override { m_center = center; }
    void setRadius(f32 radius) override { m_radius = radius; }
    // Refers to the member, so a later setCenter shows through it.
    const core::vector3df& getCenter() const override { return m_center; }
    f32 getRadius() const override { return m_radius; }

private:
    // A batch of 3 particles calls this three times; an emitt call that is not due returns before
    // reaching it and takes no draws.
    core::vector3df samplePosition() override;

    core::vector3df m_center;
    f32 m_radius;
};

} // namespace scene
} // namespace quarn
