#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/Printer.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/PSRandom.h"

#include <cmath>
#include <utility>

namespace quarn {
namespace ps {

// The driver of a composed particle system: its generator, its restart and
// its update, which runs the models' hooks in a fixed order. The order is
// part of the behaviour: every model draws from the one generator, so
// moving a hook changes every later draw.
//
// update(t) takes the owner's absolute animation time in seconds, not a
// step. A time earlier than the last one (an animation loop) restarts the
// system first, so the first step after a restart is the whole new time.
template <class P>
class IParticleSystem : public virtual IParticleContext<P> {
public:
    IParticleSystem() : m_random(PSRandom::DefaultSeed), m_seed(PSRandom::DefaultSeed), m_worldMatrix(nullptr) {}
    ~IParticleSystem() override {}

    PSRandom& getPRand() override { return m_random; }
    const core::matrix4* getWorldMatrixPtr() const override { return m_worldMatrix; }
    // The owner's matrix, kept as a pointer (the Collada nodes point it at
    // their absolute transformation); null means the identity.
    void setWorldMatrixPtr(const core::matrix4* matrix) { m_worldMatrix = matrix; }

    // Restarts the generator at the seed, zeroes the clock (the step keeps
    // its value until the next update) and runs the model-wide inits.
    void init() {
        m_random.setState(m_seed);
        this->m_currentTime = 0.0f;
        this->m_previousTime = 0.0f;
        this->initGenerationModel();
        this->initPSizeModel();
        this->initPColorModel();
        this->initPEmitterModel();
        this->initPMotionModel();
        this->initPForcesModel();
        this->initPSpinModel();
        this->initPLifeModel();
        this->initPRenderDataModel();
    }

    void update(f32 time) {
        if (!std::isfinite(time)) {
            os::Printer::logf(ELL_WARNING, "particle system: update time %f is not a number of seconds, ignored",
                              (f64)time);
            return;
        }
        if (time - this->m_currentTime < 0.0f)
            init();
        this->m_previousTime = this->m_currentTime;
        this->m_currentTime = time;
        this->m_timeStep = this->m_currentTime - this->m_previousTime;

        // Births first, then every model's init on the new particles alone.
        const u32 first = this->generateParticles();
        const u32 born = this->getParticleCount();
        this->initPLife(first, born);
        this->initPColor(first, born);
        this->initPSize(first, born);
        this->initPPosition(first, born);
        this->initPForces(first, born);
        this->initPMotion(first, born);
        this->initPSpin(first, born);
        this->initPRenderData(first, born);

        // Ageing on all particles, new ones included: a particle born in
        // this update is aged by its whole step, and dies in it when its
        // life is shorter.
        this->applyPLife(0, this->getParticleCount());
        removeDeadParticles();

        const u32 count = this->getParticleCount();
        this->applyPColor(0, count);
        this->applyPSize(0, count);
        this->applyPForces(0, count);
        this->applyPMotion(0, count);
        this->applyPSpin(0, count);
        this->applyPRenderData(0, count);
    }

    static bool isAlive(const P& particle) { return particle.Age >= 0.0f && particle.Age < particle.Life; }

private:
    // Dead particles (not 0 <= age < life, NaN included) are replaced by
    // live ones from the end, in place and in one pass: survivors keep their
    // data but not their order. Life models that erase in order leave none.
    void removeDeadParticles() {
        typename IParticleContext<P>::ParticleArray& particles = this->m_particles;
        std::size_t first = 0;
        std::size_t last = particles.size();
        while (first < last) {
            if (isAlive(particles[first])) {
                ++first;
                continue;
            }
            --last;
            while (last > first && !isAlive(particles[last]))
                --last;
            if (last == first)
                break;
            std::swap(particles[first], particles[last]);
            ++first;
        }
        particles.resize(first);
    }

    PSRandom m_random;
    s32 m_seed;
    const core::matrix4* m_worldMatrix;
};

} // namespace ps
} // namespace quarn
