#pragma once

#include "quarn/particlesystem/BehaviorModels/PColorModel.h"
#include "quarn/particlesystem/BehaviorModels/PEmitterModel.h"
#include "quarn/particlesystem/BehaviorModels/PForcesModel.h"
#include "quarn/particlesystem/BehaviorModels/PGenerationModel.h"
#include "quarn/particlesystem/BehaviorModels/PLifeModel.h"
#include "quarn/particlesystem/BehaviorModels/PMotionModel.h"
#include "quarn/particlesystem/BehaviorModels/PSizeModel.h"
#include "quarn/particlesystem/BehaviorModels/PSpinModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSColorModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSGenerationModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSLifeModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSMotionModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSSizeModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSSpinModel.h"
#include "quarn/particlesystem/PEmptyModel.h"
#include "quarn/particlesystem/PSManager.h"
#include "quarn/particlesystem/PSRandom.h"
#include "quarn/particlesystem/QNPSParticle.h"
#include "quarn/particlesystem/SParticle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace pstest {

using namespace quarn;
using ps::QNPSParticle;
using ps::SParticle;

template <class P>
using SystemPtr = std::unique_ptr<ps::IParticleSystem<P>>;

// The newer record's system with every model built so far; the emitter,
// forces and render-data slots stay empty.
inline SystemPtr<QNPSParticle> makeQNPSSystem() {
    typedef QNPSParticle P;
    return SystemPtr<P>(ps::PSManager::getInstance()
                            .createParticleSystem<P, ps::QNPSGenerationModel<P>, ps::QNPSSizeModel<P>,
                                                  ps::QNPSColorModel<P>, ps::PEmptyModel<P, 3>,
                                                  ps::QNPSMotionModel<P>, ps::PEmptyModel<P, 5>,
                                                  ps::QNPSSpinModel<P>, ps::QNPSLifeModel<P>,
                                                  ps::PEmptyModel<P, 8>>());
}

// The two records' fixed compositions as far as they are built: every
// model but the render data, whose slot stays empty.
inline SystemPtr<QNPSParticle> makeNewerRecordSystem() {
    typedef QNPSParticle P;
    return SystemPtr<P>(ps::PSManager::getInstance()
                            .createParticleSystem<P, ps::QNPSGenerationModel<P>, ps::QNPSSizeModel<P>,
                                                  ps::QNPSColorModel<P>, ps::PEmitterModel<P>,
                                                  ps::QNPSMotionModel<P>, ps::PForcesModel<P>,
                                                  ps::QNPSSpinModel<P>, ps::QNPSLifeModel<P>,
                                                  ps::PEmptyModel<P, 8>>());
}

inline SystemPtr<SParticle> makeOlderRecordSystem() {
    typedef SParticle P;
    return SystemPtr<P>(ps::PSManager::getInstance()
                            .createParticleSystem<P, ps::PGenerationModel<P>, ps::PSizeModel<P>, ps::PColorModel<P>,
                                                  ps::PEmitterModel<P>, ps::PMotionModel<P>, ps::PForcesModel<P>,
                                                  ps::PSpinModel<P>, ps::PLifeModel<P>, ps::PEmptyModel<P, 8>>());
}

// A system of a generation, a life and a render-data slot model, every
// other slot empty (the context's defaults).
template <class P, class Generation, class Life, class RenderData = ps::PEmptyModel<P, 8>>
SystemPtr<P> makeSparseSystem() {
    return SystemPtr<P>(ps::PSManager::getInstance()
                            .createParticleSystem<P, Generation, ps::PEmptyModel<P, 1>, ps::PEmptyModel<P, 2>,
                                                  ps::PEmptyModel<P, 3>, ps::PEmptyModel<P, 4>,
                                                  ps::PEmptyModel<P, 5>, ps::PEmptyModel<P, 6>, Life,
                                                  RenderData>());
}

// A parameter of a type other than float, through its registered address.
template <class T, class P>
T& parameter(ps::IParticleSystem<P>& system, const char* name) {
    void* field = system.getParameter(name);
    EXPECT_NE(field, nullptr) << name;
    return *static_cast<T*>(field);
}

// Long-lived particles born at BirthRate per second without a count limit.
template <class P>
void configureSteadyBirths(ps::IParticleSystem<P>& system, f32 birthRate, f32 life = 100.0f) {
    system.setParameter("BirthRate", birthRate);
    system.setParameter("Life", life);
    parameter<s32>(system, "MaxParticles") = 0;
}

// The particle count after each of the updates.
template <class P>
std::vector<u32> countsOverUpdates(ps::IParticleSystem<P>& system, const std::vector<f32>& times) {
    std::vector<u32> counts;
    for (f32 time : times) {
        system.update(time);
        counts.push_back(system.getParticleCount());
    }
    return counts;
}

// The draws a generator made between two of its states: the generator is
// stepped from the first state until it reaches the second.
inline int drawsBetween(s32 before, s32 after) {
    ps::PSRandom counter(before);
    for (int draws = 0; draws < 100000; ++draws) {
        if (counter.getState() == after)
            return draws;
        counter.Randf();
    }
    return -1;
}

} // namespace pstest
