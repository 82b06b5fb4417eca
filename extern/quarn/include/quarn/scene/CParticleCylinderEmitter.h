/*
 * Describes a cylinder by centre, normal, radius and length, and plugs into the shared shape
 * emitter by overriding samplePosition. The shape can be changed at any time through setters that
 * store the value and do nothing else.
 */
#pragma once

#include "quarn/scene/CParticleShapeEmitter.h"
#include "quarn/scene/IParticleCylinderEmitter.h"

namespace quarn {
namespace scene {

// Writes and reads no attributes; a node never restores it.
class CParticleCylinderEmitter : public CParticleShapeEmitter<IParticleCylinderEmitter> {
public:
    CParticleCylinderEmitter(const core::vector3df& center, f32 radius, const core::vector3df& normal, f32 length,
                             bool outlineOnly, const core::vector3df& direction, u32 minParticlesPerSecond,
                             u32 maxParticlesPerSecond, video::SColor minStartColor, video::SColor maxStartColor,
                             u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees);

    void setCenter(const core::vector3df& center) override { m_center = center; }
    // Stored at the length given, without normalising, so getNormal returns exactly the vector
    // that was set.
    void setNormal(const core::vector3df& normal) override { m_normal = normal; }
    void setRadius(f32 radius) override { m_radius = radius; }
    void setLength(f32 length) override { m_length = length; }
    void setOutlineOnly(bool outlineOnly) override { m_outlineOnly = outlineOnly; }
    const core::vector3df& getCenter() const override { return m_center; }
    const core::vector3df& getNormal() const override { return m_normal; }
    f32 getRadius() const override { return m_radius; }
    f32 getLength() const override { return m_length; }
    bool getOutlineOnly() const override { return m_outlineOnly; }

private:
    // Private here, yet still reached through a virtual call made on the base, since access is
    // checked against the class the call is made through.
    core::vector3df samplePosition() override;

    core::vector3df m_center;
    core::vector3df m_normal;
    f32 m_radius;
    f32 m_length;
    bool m_outlineOnly;
};

} // namespace scene
} // namespace quarn
