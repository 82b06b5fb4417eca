// Updating 10,000 live particles a frame through the composed system (life,
// colour, size, motion and spin models, each a pass over the whole array)
// beside a plain struct-of-arrays loop that does the same arithmetic and
// the same draws in one pass. Nobody is born or dies in the measured
// frames, so both do the same work every frame.
#include "quarn/core/quarnMath.h"
#include "quarn/particlesystem/BehaviorModels/QNPSColorModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSGenerationModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSLifeModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSMotionModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSSizeModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSSpinModel.h"
#include "quarn/particlesystem/PEmptyModel.h"
#include "quarn/particlesystem/PSManager.h"
#include "quarn/particlesystem/QNPSParticle.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace quarn;

namespace {

// Serves as the particle cap, the birth rate, the loop bound of the plain version and the count
// that both benchmarks check at the end.
const u32 ParticleCount = 10000;
const f32 FrameStep = 1.0f / 60.0f;

typedef ps::QNPSParticle P;
typedef std::unique_ptr<ps::IParticleSystem<P>> SystemPtr;

SystemPtr makeSystem() {
    SystemPtr system(ps::PSManager::getInstance()
                         .createParticleSystem<P, ps::QNPSGenerationModel<P>, ps::QNPSSizeModel<P>,
                                               ps::QNPSColorModel<P>, ps::PEmptyModel<P, 3>, ps::QNPSMotionModel<P>,
                                               ps::PEmptyModel<P, 5>, ps::QNPSSpinModel<P>, ps::QNPSLifeModel<P>,
                                               ps::PEmptyModel<P, 8>>());
    *static_cast<s32*>(system->getParameter("MaxParticles")) = (s32)ParticleCount;
    // Equal to the cap, so that the single update(1.0f) below can bring in the whole population
    // before any timing starts.
    system->setParameter("BirthRate", (f32)ParticleCount);
    // Long enough that nobody dies while measuring: at 1/60 a frame, an age of 1.0e6 is 60 million
    // frames away.
    system->setParameter("Life", 1.0e6f);
    system->setParameter("Speed", 2.0f);
    // The speed, motion-random and spin scales and the pivot are repeated as constants in
    // BM_PlainArraysUpdate, so a change here must be made there too.
    system->setParameter("SpeedScale", 1.0f);
    system->setParameter("MotionRandom", 0.5f);
    system->setParameter("MotionRandomScale", 1.0f);
    system->setParameter("SpinTime", 90.0f);
    system->setParameter("SpinScale", 1.0f);
    *static_cast<core::vector3d<f32>*>(system->getParameter("SpinPivotPoint")) = core::vector3d<f32>(0.1f, 0.0f, 0.0f);
    system->init();
    system->update(1.0f);
    return system;
}

void BM_ComposedSystemUpdate(benchmark::State& state) {
    SystemPtr system = makeSystem();
    // update() is given a running clock, not a step. makeSystem() has already taken it to 1.0, so
    // the first measured frame is at 1 + 1/60.
    f32 time = 1.0f;
    for (auto _ : state) {
        time += FrameStep;
        system->update(time);
        benchmark::DoNotOptimize(system->getParticles().data());
    }
    // A birth or death would change the work per frame, so the run is then reported as an error
    // and not as a timing.
    if (system->getParticleCount() != ParticleCount)
        state.SkipWithError("the particle count changed");
    state.SetItemsProcessed(state.iterations() * ParticleCount);
}
BENCHMARK(BM_ComposedSystemUpdate);

// The same state as separate arrays, and the same per-particle arithmetic.
struct SParticleArrays {
    std::vector<f32> age, life, size, baseSize;
    std::vector<f32> px, py, pz, vx, vy, vz, motionRandom;
    std::vector<f32> spinRate, baseSpinRate, spinAngle, pivotX, pivotY, pivotZ;

    // Copies particles that the composed system has already generated. Every array gets one entry
    // per particle in the same order, so index i means the same particle in all of them, and the
    // measured loop needs ParticleCount entries in each.
    explicit SParticleArrays(const ps::IParticleSystem<P>& system) {
        for (const P& p : system.getParticles()) {
            age.push_back(p.Age);
            life.push_back(p.Life);
            size.push_back(p.Size);
            baseSize.push_back(p.BaseSize);
            px.push_back(p.Position.X);
            py.push_back(p.Position.Y);
            pz.push_back(p.Position.Z);
            vx.push_back(p.Velocity.X);
            vy.push_back(p.Velocity.Y);
            vz.push_back(p.Velocity.Z);
            motionRandom.push_back(p.MotionRandom);
            spinRate.push_back(p.SpinRate);
            baseSpinRate.push_back(p.BaseSpinRate);
            spinAngle.push_back(p.SpinAngle);
            pivotX.push_back(p.SpinPivot.X);
            pivotY.push_back(p.SpinPivot.Y);
            pivotZ.push_back(p.SpinPivot.Z);
        }
    }
};

void BM_PlainArraysUpdate(benchmark::State& state) {
    SystemPtr system = makeSystem();
    SParticleArrays a(*system);
    ps::PSRandom random;
    const f32 sizeScale = 1.0f, speedScale = 1.0f, jitterScale = 1.0f, spinScale = 1.0f;
    const core::vector3d<f32> pivot(0.1f, 0.0f, 0.0f);
    u32 alive = 0;
    for (auto _ : state) {
        const f32 dt = FrameStep;
        // Both results are dropped; the calls keep the number of draws equal: 2 a frame and 3 a
        // particle, 30,002 in all.
        random.Randf(); // the birth-rate variation
        random.Randf(); // the shared motion-random variation
        alive = 0;
        for (u32 i = 0; i < ParticleCount; ++i) {
            a.age[i] += dt;
            alive += (a.age[i] >= 0.0f && a.age[i] < a.life[i]) ? 1u : 0u;
            // Computed from the base value, as spinRate is below, so that a scale other than 1
            // would not compound from frame to frame.
            a.size[i] = a.baseSize[i] * sizeScale;
            a.px[i] += speedScale * (dt * a.vx[i]);
            a.py[i] += speedScale * (dt * a.vy[i]);
            a.pz[i] += speedScale * (dt * a.vz[i]);
            // Separate locals fix the order of the draws as x, y, z. The jitter moves the position
            // and leaves the velocity alone: with motionRandom 0.5, a draw of 0.75 shifts the
            // particle by 0.5 * 0.25 / 60, about 0.002, and a draw of 0.5 by nothing.
            const f32 ja = random.Randf();
            const f32 jb = random.Randf();
            const f32 jc = random.Randf();
            a.px[i] += dt * (jitterScale * (a.motionRandom[i] * (ja - 0.5f)));
            a.py[i] += dt * (jitterScale * (a.motionRandom[i] * (jb - 0.5f)));
            a.pz[i] += dt * (jitterScale * (a.motionRandom[i] * (jc - 0.5f)));
            // The pivot grows and shrinks with the particle. A base size of zero would divide by
            // zero, so it gives ratio 0 and a pivot at the origin.
            const f32 ratio = a.baseSize[i] == 0.0f ? 0.0f : a.size[i] / a.baseSize[i];
            a.pivotX[i] = pivot.X * ratio;
            a.pivotY[i] = pivot.Y * ratio;
            a.pivotZ[i] = pivot.Z * ratio;
            a.spinRate[i] = a.baseSpinRate[i] * spinScale;
            // The rate is in degrees per second and the angle in radians: a rate of 90 adds 90 /
            // 180 * PI / 60, about 0.026, each frame.
            if (a.spinRate[i] != 0.0f)
                a.spinAngle[i] = a.spinAngle[i] + a.spinRate[i] / 180.0f * core::PI * dt;
        }
        benchmark::DoNotOptimize(a.px.data());
        benchmark::DoNotOptimize(alive);
    }
    // alive is zeroed every frame, so this sees only the last one. That is enough to catch an
    // expiry, since ages only grow and life is never written.
    if (alive != ParticleCount)
        state.SkipWithError("the particle count changed");
    state.SetItemsProcessed(state.iterations() * ParticleCount);
}
BENCHMARK(BM_PlainArraysUpdate);

} // namespace
