#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/psCommon.h"

#include <cmath>

namespace quarn {
namespace ps {

// How many particles of the older record are born: BirthRate per second,
// fractions carried from one update to the next, at most MaxParticles alive
// (0: no limit other than PS_PARTICLE_LIMIT). It never draws, and
// MaxParticles never changes (a negative or too large one is used clamped,
// as in the newer record's model: both bear through appendParticles, which
// holds every system to PS_PARTICLE_LIMIT).
template <class P>
class PGenerationModel : public virtual IParticleContext<P> {
public:
    PGenerationModel() : m_birthRate(1.0f), m_maxParticles(1), m_lastStep(0.0f), m_birthAccumulator(0.0f) {
        this->registerPParameter(m_birthRate, "BirthRate");
        this->registerPParameter(m_maxParticles, "MaxParticles");
    }

    void initGenerationModel() override {
        m_birthAccumulator = 0.0f;
        this->resetParticleStorage(this->clampMaxParticles(m_maxParticles));
    }

    u32 generateParticles() override {
        const f32 dt = this->m_currentTime - this->m_previousTime;
        m_lastStep = dt;
        const f32 due = m_birthAccumulator + dt * m_birthRate;
        const s32 n = psToInt(due);
        m_birthAccumulator = due - (f32)n;
        if (!std::isfinite(m_birthAccumulator))
            m_birthAccumulator = 0.0f;
        return this->appendParticles(n, m_maxParticles);
    }

private:
    f32 m_birthRate;
    // 0: no limit.
    s32 m_maxParticles;
    f32 m_lastStep;
    f32 m_birthAccumulator;
};

} // namespace ps
} // namespace quarn
