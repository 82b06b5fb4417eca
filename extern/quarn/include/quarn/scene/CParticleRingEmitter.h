/*
 * Supplies the position sampling and three settings of a ring, while the base runs the emission:
 * it checks whether a batch is due, takes its count and keeps the buffer. Since positions are
 * sampled only while a batch is built, a setter call leaves the particles already handed out where
 * they are.
 */
#pragma once

#include "quarn/scene/CParticleShapeEmitter.h"
#include "quarn/scene/IParticleRingEmitter.h"

namespace quarn {
namespace scene {

// Writes and reads no attributes; a node never restores it.
class CParticleRingEmitter : public CParticleShapeEmitter<IParticleRingEmitter> {
public:
    CParticleRingEmitter(const core::vector3df& center, f32 radius, f32 ringThickness,
                         const core::vector3df& direction, u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
                         video::SColor minStartColor, video::SColor maxStartColor, u32 minLifeTime,
                         u32 maxLifeTime, s32 maxAngleDegrees);

    void setCenter(const core::vector3df& center) override { m_center = center; }
    void setRadius(f32 radius) override { m_radius = radius; }
    void setRingThickness(f32 thickness) override { m_ringThickness = thickness; }
    const core::vector3df& getCenter() const override { return m_center; }
    f32 getRadius() const override { return m_radius; }
    f32 getRingThickness() const override { return m_ringThickness; }

private:
    // Reached through the base's virtual call, once per particle and before settings.fill, so fill
    // receives a particle whose position is already set.
    core::vector3df samplePosition() override;

    core::vector3df m_center;
    f32 m_radius;
    f32 m_ringThickness;
};

} // namespace scene
} // namespace quarn
