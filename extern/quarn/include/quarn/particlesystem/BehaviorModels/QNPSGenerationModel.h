#pragma once

#include "quarn/core/Printer.h"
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
        typename IParticleContext<P>::ParticleArray().swap(this->m_particles);
        const f32 u = this->getPRand().Randf();
        const s64 varied = (s64)m_maxParticles + psToInt((2.0f * u - 1.0f) * (f32)m_maxParticlesVariation);
        m_maxParticles = clampMaxParticles(varied);
        if (m_maxParticles > 0)
            this->m_particles.reserve((std::size_t)m_maxParticles);
    }

    u32 generateParticles() override {
        const f32 dt = this->m_currentTime - this->m_previousTime;
        m_lastStep = dt;
        const u32 count = this->getParticleCount();
        const f32 due = m_birthAccumulator + dt * m_birthRate;
        const f32 u = this->getPRand().Randf();
        const f32 variation = (2.0f * u - 1.0f) * dt * m_birthRateVariation;
        const s64 n = (s64)psToInt(due) + (s64)psToInt(variation);
        m_birthAccumulator = (due + variation) - (f32)n;
        if (!std::isfinite(m_birthAccumulator))
            m_birthAccumulator = 0.0f;
        if (n <= 0)
            return count;

        // A negative maximum written after init counts as 1, as at init.
        const s64 limit = m_maxParticles > 0 ? (s64)m_maxParticles : (m_maxParticles < 0 ? 1 : PS_PARTICLE_LIMIT);
        s64 total = (s64)count + n;
        if (total > limit)
            total = limit;
        // An owner may lower MaxParticles below the live count between
        // updates: no births then, and nobody is cut.
        if (total <= (s64)count)
            return count;
        this->m_particles.resize((std::size_t)total);
        return count;
    }

private:
    // A negative maximum (a variation larger than the count) would ask the
    // array for more than it can hold, and a huge one for unbounded memory:
    // the fewest that still shows the effect, or the framework's limit.
    static s32 clampMaxParticles(s64 count) {
        if (count < 0) {
            os::Printer::logf(ELL_WARNING, "particle system: maximum particle count %lld is negative, using 1",
                              (long long)count);
            return 1;
        }
        if (count > PS_PARTICLE_LIMIT) {
            os::Printer::logf(ELL_WARNING, "particle system: maximum particle count %lld is above the limit %d",
                              (long long)count, PS_PARTICLE_LIMIT);
            return PS_PARTICLE_LIMIT;
        }
        return (s32)count;
    }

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
