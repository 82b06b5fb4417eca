#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/IParticleContext.h"

namespace quarn {
namespace ps {

// Lifetime and ageing of the older record: Life seconds with an absolute
// variation (one draw per new particle), aged by the step. The dead are
// left to the system's removal pass, which fills their places from the end.
template <class P>
class PLifeModel : public virtual IParticleContext<P> {
public:
    PLifeModel() : m_life(0.0f), m_lifeVariation(0.0f) {
        this->registerPParameter(m_life, "Life");
        this->registerPParameter(m_lifeVariation, "LifeVariation");
    }

    void initPLife(u32 first, u32 last) override {
        PSRandom& random = this->getPRand();
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            const f32 u = random.Randf();
            particle.Age = 0.0f;
            particle.Life = m_life + m_lifeVariation * (u - 0.5f);
        }
    }

    void applyPLife(u32 first, u32 last) override {
        const f32 dt = this->m_timeStep;
        for (u32 i = first; i < last; ++i)
            this->m_particles[i].Age += dt;
    }

protected:
    f32 m_life;
    f32 m_lifeVariation;
};

} // namespace ps
} // namespace quarn
