#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/psCommon.h"

#include <cmath>

namespace quarn {
namespace ps {

// How many particles are born: BirthRate per second with a symmetric
// variation, fractions of a particle carried from one update to the next,
// at most MaxParticles alive (0: no limit other than PS_PARTICLE_LIMIT).
// MaxParticles changes by its drawn variation at every init and keeps the
// changed value. Every init and every update draws exactly once, even when
// the variation is 0 or the step is 0.
template <class P>
class QNPSGenerationModel : public virtual IParticleContext<P> {
public:
    QNPSGenerationModel()
        : m_birthRate(1.0f), m_birthRateVariation(0.0f), m_maxParticlesVariation(0), m_maxParticles(1),
          m_lastStep(0.0f), m_birthAccumulator(0.0f) {
        this->registerPParameter(m_birthRate, "BirthRate");
        this->registerPParameter(m_birthRateVariation, "BirthRateVariation");
        this->registerPParameter(m_maxParticlesVariation, "MaxParticlesVariation");
        this->registerPParameter(m_maxParticles, "MaxParticles");
    }

    void initGenerationModel() override {
        m_birthAccumulator = 0.0f;
        const f32 u = this->getPRand().Randf();
        const s64 varied = (s64)m_maxParticles + psToInt((2.0f * u - 1.0f) * (f32)m_maxParticlesVariation);
        m_maxParticles = this->clampMaxParticles(varied);
        this->resetParticleStorage(m_maxParticles);
    }

    u32 generateParticles() override {
        const f32 dt = this->m_currentTime - this->m_previousTime;
        m_lastStep = dt;
        const f32 due = m_birthAccumulator + dt * m_birthRate;
        const f32 u = this->getPRand().Randf();
        const f32 variation = (2.0f * u - 1.0f) * dt * m_birthRateVariation;
        const s64 n = (s64)psToInt(due) + (s64)psToInt(variation);
        m_birthAccumulator = (due + variation) - (f32)n;
        if (!std::isfinite(m_birthAccumulator))
            m_birthAccumulator = 0.0f;
        return this->appendParticles(n, m_maxParticles);
    }

private:
    f32 m_birthRate;
    f32 m_birthRateVariation;
    s32 m_maxParticlesVariation;
    // 0: no limit.
    s32 m_maxParticles;
    f32 m_lastStep;
    // May become negative: a negative variation is paid back later.
    f32 m_birthAccumulator;
};

} // namespace ps
} // namespace quarn
