#pragma once

#include "quarn/scene/IParticleFadeOutAffector.h"

namespace quarn {
namespace scene {

class CParticleFadeOutAffector : public IParticleFadeOutAffector {
public:
    // A fade-out time of 0 becomes 1 ms.
    CParticleFadeOutAffector(const video::SColor& targetColor, u32 fadeOutTimeMs);

    void affect(u32 now, SParticle* particles, u32 count) override;

    void setTargetColor(const video::SColor& color) override { m_targetColor = color; }
    void setFadeOutTime(f32 timeMs) override { m_fadeOutTime = timeMs; }
    const video::SColor& getTargetColor() const override { return m_targetColor; }
    f32 getFadeOutTime() const override { return m_fadeOutTime; }

    // "TargetColor", "FadeOutTime".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // Reads them positionally, stored as they come (a time of 0 stays 0 and
    // then changes no colour).
    s32 deserializeAttributes(s32 startIndex, io::IAttributes* in,
                              io::SAttributeReadWriteOptions* options = 0) override;
    using IParticleAffector::deserializeAttributes;

private:
    video::SColor m_targetColor;
    f32 m_fadeOutTime;
};

} // namespace scene
} // namespace quarn
