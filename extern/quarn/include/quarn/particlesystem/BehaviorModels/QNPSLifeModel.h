#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/IParticleContext.h"

#include <cstddef>

namespace quarn {
namespace ps {

// Lifetime and ageing: Life seconds with a variation, drawn once per new
// particle. Ageing removes the dead at once, keeping the survivors' order,
// so the system's own removal pass finds none.
template <class P>
class QNPSLifeModel : public virtual IParticleContext<P> {
public:
    QNPSLifeModel() : m_life(0.0f), m_lifeVariation(0.0f) {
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

    // Ages [first, last) and compacts the survivors in one pass, so that
    // removing many dead costs one move per survivor, not one shift of the
    // rest of the array per dead particle.
    void applyPLife(u32 first, u32 last) override {
        typename IParticleContext<P>::ParticleArray& particles = this->m_particles;
        const f32 dt = this->m_timeStep;
        std::size_t kept = first;
        for (std::size_t i = first; i < last; ++i) {
            P& particle = particles[i];
            particle.Age += dt;
            if (!(particle.Age >= 0.0f && particle.Age < particle.Life))
                continue;
            if (kept != i)
                particles[kept] = particle;
            ++kept;
        }
        if (kept == last)
            return;
        particles.erase(particles.begin() + kept, particles.begin() + last);
    }

private:
    f32 m_life;
    f32 m_lifeVariation;
};

} // namespace ps
} // namespace quarn
