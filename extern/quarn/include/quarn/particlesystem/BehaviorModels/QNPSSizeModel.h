#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/SOverLifeSlot.h"

namespace quarn {
namespace ps {

// Size at birth (TargetSize with an absolute variation, one draw per new
// particle) and over life (the base size times SizeScale, or times the size
// curve at the particle's normalised age while SizeScaleOverLife is on).
template <class P>
class QNPSSizeModel : public virtual IParticleContext<P> {
public:
    QNPSSizeModel() : m_targetSize(1.0f), m_sizeVariation(0.0f), m_sizeScaleOverLife(0) {
        this->registerPParameter(m_targetSize, "TargetSize");
        this->registerPParameter(m_sizeVariation, "SizeVariation");
        this->registerPParameter(m_sizeScale, "SizeScale");
        this->registerPParameter(m_sizeScaleOverLife, "SizeScaleOverLife");
    }

    void initPSize(u32 first, u32 last) override {
        PSRandom& random = this->getPRand();
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            const f32 u = random.Randf();
            particle.BaseSize = m_targetSize + m_sizeVariation * (2.0f * u - 1.0f);
            // With the curve on, applyPSize sets the first size in this update.
            if (m_sizeScaleOverLife <= 0)
                particle.Size = particle.BaseSize * m_sizeScale.getConstant();
        }
    }

    void applyPSize(u32 first, u32 last) override {
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            particle.Size = particle.BaseSize * this->sampleOverLife(m_sizeScaleOverLife, m_sizeScale, particle);
        }
    }

private:
    f32 m_targetSize;
    f32 m_sizeVariation;
    // On when greater than 0.
    s32 m_sizeScaleOverLife;
    SOverLifeSlot m_sizeScale;
};

} // namespace ps
} // namespace quarn
