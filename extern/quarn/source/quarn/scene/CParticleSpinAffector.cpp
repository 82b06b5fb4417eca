/*
 * Turns each particle through a full circle once per period, where the period is the spin time
 * adjusted by a variation drawn at birth. The angle follows from the particle's age alone, so it
 * does not drift with the update rate.
 */
#include "quarn/scene/CParticleSpinAffector.h"

#include "particleMath.h"

namespace quarn {
namespace scene {

namespace {

// Replaces a zero time in the constructor only; the setter and loading keep zero, which stops the
// spin.
const u32 DefaultSpinTime = 1000;
const f32 Pi = 3.1415927f;

// Whole milliseconds; negative (and not-a-number) gives 0, beyond u32 the maximum.
u32 wholeMilliseconds(f32 time) {
    if (!(time > 0))
        return 0;
    // The bound is 2 to the power 32; converting a float that large to u32 would be undefined.
    if (time >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return (u32)time;
}

} // namespace

CParticleSpinAffector::CParticleSpinAffector(u32 spinTimeMs, f32 variation)
    : m_spinTime(spinTimeMs == 0 ? DefaultSpinTime : spinTimeMs), m_variation(variation) {}

void CParticleSpinAffector::setSpinTime(f32 timeMs) { m_spinTime = wholeMilliseconds(timeMs); }

void CParticleSpinAffector::affect(u32 now, SParticle* particles, u32 count) {
    if (!m_enabled)
        return;
    const f32 spinTime = (f32)m_spinTime;
    for (u32 i = 0; i < count; ++i) {
        SParticle& particle = particles[i];
        if (particle.startTime == now)
            particle.spinVariation = particleMath::drawVariation(m_variation);
        particle.spin = 0;
        // A spin time of 1000 with variation 20 gives a period of 800 ms.
        const f32 periodMs = spinTime + spinTime * particle.spinVariation / -100.0f;
        // Periods beyond the signed range turn less than once in any real life.
        const s64 period = periodMs < 2147483647.0f ? (s64)periodMs : 2147483647;
        // Also keeps the remainder below from dividing by zero; the spin stays 0.
        if (period <= 0)
            continue;
        const s64 age = (s32)(now - particle.startTime);
        const s64 phase = age % period;
        // With a period of 1000 and an age of 1250, the phase is 250 and the spin is a quarter
        // turn, about 1.57 radians.
        particle.spin = ((f32)phase / (f32)period * Pi) * 2;
    }
}

void CParticleSpinAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    if (!out)
        return;
    out->addFloat("SpinTime", (f32)m_spinTime, false);
    out->addFloat("Variation", m_variation, false);
}

s32 CParticleSpinAffector::deserializeAttributes(s32 startIndex, io::IAttributes* in,
                                                 io::SAttributeReadWriteOptions*) {
    s32 index = startIndex;
    if (!particleMath::takeNamed(in, index, "SpinTime"))
        return index;
    m_spinTime = wholeMilliseconds(in->getFloat(index - 1));
    if (!particleMath::takeNamed(in, index, "Variation"))
        return index;
    m_variation = in->getFloat(index - 1);
    return index;
}

} // namespace scene
} // namespace quarn
