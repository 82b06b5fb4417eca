#pragma once

#include "quarn/scene/IParticleSpinAffector.h"

namespace quarn {
namespace scene {

class CParticleSpinAffector : public IParticleSpinAffector {
public:
    // A spin time of 0 becomes 1000 ms.
    CParticleSpinAffector(u32 spinTimeMs, f32 variation);

    // Draws each particle's variation in its birth millisecond.
    void affect(u32 now, SParticle* particles, u32 count) override;

    void setSpinTime(f32 timeMs) override;
    void setVariation(f32 percent) override { m_variation = percent; }
    f32 getSpinTime() const override { return (f32)m_spinTime; }
    f32 getVariation() const override { return m_variation; }

    // "SpinTime", "Variation".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // A restored spin time of 0 stays 0 (every angle is then 0).
    s32 deserializeAttributes(s32 startIndex, io::IAttributes* in,
                              io::SAttributeReadWriteOptions* options = 0) override;
    using IParticleAffector::deserializeAttributes;

private:
    u32 m_spinTime;
    f32 m_variation;
};

} // namespace scene
} // namespace quarn
