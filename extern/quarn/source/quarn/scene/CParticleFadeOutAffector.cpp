/*
 * Recolours particles during the last stretch of their life, mixing each one's start colour with a
 * target colour by the share of fade time left. Particles outside that stretch keep the colour
 * they have.
 */
#include "quarn/scene/CParticleFadeOutAffector.h"

#include "particleMath.h"

namespace quarn {
namespace scene {

// A zero time becomes 1 ms, so the fade always starts with a positive length.
CParticleFadeOutAffector::CParticleFadeOutAffector(const video::SColor& targetColor, u32 fadeOutTimeMs)
    : m_targetColor(targetColor), m_fadeOutTime(fadeOutTimeMs == 0 ? 1.0f : (f32)fadeOutTimeMs) {}

void CParticleFadeOutAffector::affect(u32 now, SParticle* particles, u32 count) {
    if (!m_enabled)
        return;
    for (u32 i = 0; i < count; ++i) {
        SParticle& particle = particles[i];
        // Past its end the difference wraps to a huge value: left alone.
        const f32 remaining = (f32)(particle.endTime - now);
        // Since the remaining time is never negative, passing this test means the fade time is
        // above zero and the division is defined, even after loading 0.
        if (!(remaining < m_fadeOutTime))
            continue;
        // With a fade time of 1000 and 250 ms left, k is 0.25.
        f32 k = remaining / m_fadeOutTime;
        k = k < 0 ? 0 : (k > 1 ? 1 : k);
        particle.color = particleMath::blendColor(particle.startColor, m_targetColor, k);
    }
}

void CParticleFadeOutAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    if (!out)
        return;
    out->addColor("TargetColor", m_targetColor, false);
    out->addFloat("FadeOutTime", m_fadeOutTime, false);
}

s32 CParticleFadeOutAffector::deserializeAttributes(s32 startIndex, io::IAttributes* in,
                                                    io::SAttributeReadWriteOptions*) {
    s32 index = startIndex;
    if (!particleMath::takeNamed(in, index, "TargetColor"))
        return index;
    m_targetColor = in->getColor(index - 1);
    if (!particleMath::takeNamed(in, index, "FadeOutTime"))
        return index;
    m_fadeOutTime = in->getFloat(index - 1);
    return index;
}

} // namespace scene
} // namespace quarn
