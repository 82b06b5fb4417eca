/*
 * Keeps a target size, a variation and two durations in milliseconds as the settings for affect,
 * which works on the caller's particles in place. The same four values are written and read back
 * through the attribute methods, so a change to one side must be matched in the other.
 */
#pragma once

#include "quarn/scene/IParticleSizeAffector.h"

namespace quarn {
namespace scene {

class CParticleSizeAffector : public IParticleSizeAffector {
public:
    CParticleSizeAffector(f32 targetSize, f32 variation, u32 growForTimeMs, u32 fadeForTimeMs);

    // Draws each particle's variation in its birth millisecond.
    void affect(u32 now, SParticle* particles, u32 count) override;

    void setTargetSize(f32 size) override { m_targetSize = size; }
    void setVariation(f32 percent) override { m_variation = percent; }
    void setGrowForTime(f32 timeMs) override { m_growForTime = timeMs; }
    void setFadeForTime(f32 timeMs) override { m_fadeForTime = timeMs; }
    f32 getTargetSize() const override { return m_targetSize; }
    f32 getVariation() const override { return m_variation; }
    f32 getGrowForTime() const override { return m_growForTime; }
    f32 getFadeForTime() const override { return m_fadeForTime; }

    // "TargetSize", "Variation", "GrowForTime", "FadeForTime".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    s32 deserializeAttributes(s32 startIndex, io::IAttributes* in,
                              io::SAttributeReadWriteOptions* options = 0) override;
    using IParticleAffector::deserializeAttributes;

private:
    f32 m_targetSize;
    f32 m_variation;
    // Held as f32, so the setter can take fractions that the constructor's whole milliseconds
    // cannot: setGrowForTime(250.5f) keeps 250.5.
    f32 m_growForTime;
    f32 m_fadeForTime;
};

} // namespace scene
} // namespace quarn
