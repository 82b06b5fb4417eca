#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/BehaviorModels/PLifeModel.h"
#include "quarn/particlesystem/IParticleContext.h"

#include <cstddef>

namespace quarn {
namespace ps {

// Lifetime and ageing: Life seconds with a variation, drawn once per new
// particle, as for the older record. Ageing removes the dead at once,
// keeping the survivors' order, so the system's own removal pass finds
// none.
template <class P>
class QNPSLifeModel : public PLifeModel<P> {
public:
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
};

} // namespace ps
} // namespace quarn
