#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/IParticleContext.h"

namespace quarn {
namespace ps {

// Size of the older record: TargetSize with a variation relative to it (one
// draw per new particle, always), growing linearly from 0 over the first
// SizeGrowthTime seconds of life and shrinking linearly to 0 over the last
// SizeFadeTime seconds; where both apply the fade wins. A time of 0 or less
// turns its phase off.
template <class P>
class PSizeModel : public virtual IParticleContext<P> {
public:
    PSizeModel() : m_targetSize(1.0f), m_sizeVariation(0.0f), m_growthTime(0.0f), m_fadeTime(0.0f) {
        this->registerPParameter(m_targetSize, "TargetSize");
        this->registerPParameter(m_sizeVariation, "SizeVariation");
        this->registerPParameter(m_growthTime, "SizeGrowthTime");
        this->registerPParameter(m_fadeTime, "SizeFadeTime");
    }

    void initPSize(u32 first, u32 last) override {
        PSRandom& random = this->getPRand();
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            const f32 u = random.Randf();
            particle.BaseSize = m_targetSize + m_targetSize * m_sizeVariation * (u - 0.5f);
            particle.Size = m_growthTime > 0.0f ? 0.0f : particle.BaseSize;
        }
    }

    void applyPSize(u32 first, u32 last) override {
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            particle.Size = particle.BaseSize;
            if (m_growthTime > 0.0f && particle.Age < m_growthTime)
                particle.Size = particle.BaseSize * particle.Age / m_growthTime;
            const f32 remaining = particle.Life - particle.Age;
            if (m_fadeTime > 0.0f && remaining < m_fadeTime)
                particle.Size = particle.BaseSize * remaining / m_fadeTime;
        }
    }

private:
    f32 m_targetSize;
    // Relative to TargetSize.
    f32 m_sizeVariation;
    // Seconds.
    f32 m_growthTime;
    f32 m_fadeTime;
};

} // namespace ps
} // namespace quarn
