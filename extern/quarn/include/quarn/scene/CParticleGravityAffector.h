/*
 * Holds a gravity vector and a time in milliseconds as the settings for affect; both can be
 * replaced between calls.
 */
#pragma once

#include "quarn/scene/IParticleGravityAffector.h"

namespace quarn {
namespace scene {

class CParticleGravityAffector : public IParticleGravityAffector {
public:
    CParticleGravityAffector(const core::vector3df& gravity, u32 timeForceLostMs);

    // Works in place on the caller's array and returns nothing, so it has no way to tell the
    // caller to add or drop particles.
    void affect(u32 now, SParticle* particles, u32 count) override;

    void setTimeForceLost(f32 timeMs) override { m_timeForceLost = timeMs; }
    void setGravity(const core::vector3df& gravity) override { m_gravity = gravity; }
    f32 getTimeForceLost() const override { return m_timeForceLost; }
    const core::vector3df& getGravity() const override { return m_gravity; }

    // "Gravity", "TimeForceLost".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // Declaring this override hides the base overloads of the same name, hence the using
    // declaration below.
    s32 deserializeAttributes(s32 startIndex, io::IAttributes* in,
                              io::SAttributeReadWriteOptions* options = 0) override;
    using IParticleAffector::deserializeAttributes;

private:
    f32 m_timeForceLost;
    core::vector3df m_gravity;
};

} // namespace scene
} // namespace quarn
