/*
 * Sets the size of each particle from a target size, a variation drawn at birth, and two ramps
 * that grow it after birth and shrink it before death. The size is worked out afresh on each
 * update, so nothing accumulates.
 */
#include "quarn/scene/CParticleSizeAffector.h"

#include "particleMath.h"

namespace quarn {
namespace scene {

CParticleSizeAffector::CParticleSizeAffector(f32 targetSize, f32 variation, u32 growForTimeMs, u32 fadeForTimeMs)
    : m_targetSize(targetSize), m_variation(variation), m_growForTime((f32)growForTimeMs),
      m_fadeForTime((f32)fadeForTimeMs) {}

void CParticleSizeAffector::affect(u32 now, SParticle* particles, u32 count) {
    if (!m_enabled)
        return;
    for (u32 i = 0; i < count; ++i) {
        SParticle& particle = particles[i];
        // Drawn once, in the update whose time equals the start time, and then kept in the
        // particle; drawing again later would make the size flicker.
        if (particle.startTime == now)
            particle.sizeVariation = particleMath::drawVariation(m_variation);
        // A positive variation shrinks: target 10 with variation 20 gives 8, and with -20 gives
        // 12.
        const f32 size = m_targetSize + m_targetSize * particle.sizeVariation / -100.0f;
        particle.size = size;
        const f32 age = (f32)(now - particle.startTime);
        // The check for a time above zero also guards the division. At an age of 250 with 1000 to
        // grow, the particle has a quarter of its size.
        if (m_growForTime > 0 && age < m_growForTime)
            particle.size = size * (age / m_growForTime);
        // The fade wins over the growth.
        const f32 remaining = (f32)(particle.endTime - now);
        if (m_fadeForTime > 0 && remaining < m_fadeForTime)
            particle.size = size * (remaining / m_fadeForTime);
    }
}

void CParticleSizeAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    if (!out)
        return;
    out->addFloat("TargetSize", m_targetSize, false);
    out->addFloat("Variation", m_variation, false);
    out->addFloat("GrowForTime", m_growForTime, false);
    out->addFloat("FadeForTime", m_fadeForTime, false);
}

s32 CParticleSizeAffector::deserializeAttributes(s32 startIndex, io::IAttributes* in,
                                                 io::SAttributeReadWriteOptions*) {
    // Both tables share one order, the one used when saving. Loading stops at the first name that
    // does not match, and the remaining fields keep their values.
    f32* const fields[] = {&m_targetSize, &m_variation, &m_growForTime, &m_fadeForTime};
    const c8* const names[] = {"TargetSize", "Variation", "GrowForTime", "FadeForTime"};
    s32 index = startIndex;
    for (u32 i = 0; i < 4; ++i) {
        if (!particleMath::takeNamed(in, index, names[i]))
            break;
        *fields[i] = in->getFloat(index - 1);
    }
    return index;
}

} // namespace scene
} // namespace quarn
