#pragma once

#include "quarn/scene/CParticleShapeEmitter.h"
#include "quarn/scene/IParticleBoxEmitter.h"

namespace quarn {
namespace scene {

// Emits inside a box: each coordinate is the minimum edge plus the remainder
// of one draw by the box's extent (whole numbers for whole extents).
class CParticleBoxEmitter : public CParticleShapeEmitter<IParticleBoxEmitter> {
public:
    CParticleBoxEmitter(const core::aabbox3df& box, const core::vector3df& direction, u32 minParticlesPerSecond,
                        u32 maxParticlesPerSecond, video::SColor minStartColor, video::SColor maxStartColor,
                        u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees);

    void setBox(const core::aabbox3df& box) override { m_box = box; }
    const core::aabbox3df& getBox() const override { return m_box; }

    // "Box" (the half extents), then "Direction" to "MaxAngleDegrees".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // The box comes back centred on the origin; a half extent of 0 or less
    // becomes 1.
    s32 deserializeAttributes(s32 startIndex, io::IAttributes* in,
                              io::SAttributeReadWriteOptions* options = 0) override;
    using IParticleEmitter::deserializeAttributes;

private:
    core::vector3df samplePosition() override;

    core::aabbox3df m_box;
};

} // namespace scene
} // namespace quarn
