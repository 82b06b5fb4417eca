#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/psCommon.h"

namespace quarn {
namespace ps {

// Spin of the older record: a full turn every SpinTime seconds (a period of
// 0 does not turn), from the start angle SpinPhase (radians), about an axis
// that is random (type 0), the particle's velocity (type 2) or SpinAxis
// (other types), the latter two spread by up to +-90 degrees x
// SpinAxisVariation. Period and phase vary relative to their values, each
// draw made only when its span is not 0.
template <class P>
class PSpinModel : public virtual IParticleContext<P> {
public:
    enum E_AXIS { EAX_RANDOM = 0, EAX_VELOCITY = 2 };

    PSpinModel()
        : m_spinTime(0.0f), m_spinVariation(0.0f), m_spinPhase(0.0f), m_spinPhaseVariation(0.0f),
          m_spinAxisVariation(0.0f), m_spinAxisType(EAX_RANDOM) {
        this->registerPParameter(m_spinTime, "SpinTime");
        this->registerPParameter(m_spinVariation, "SpinVariation");
        this->registerPParameter(m_spinPhase, "SpinPhase");
        this->registerPParameter(m_spinPhaseVariation, "SpinPhaseVariation");
        this->registerPParameter(m_spinAxis, "SpinAxis");
        this->registerPParameter(m_spinAxisVariation, "SpinAxisVariation");
        this->registerPParameter(m_spinAxisType, "SpinAxisType");
    }

    void initPSpin(u32 first, u32 last) override {
        PSRandom& random = this->getPRand();
        const f32 periodSpan = m_spinTime * m_spinVariation;
        const f32 phaseSpan = m_spinPhase * m_spinPhaseVariation;
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            particle.SpinPeriod = m_spinTime;
            if (periodSpan != 0.0f)
                particle.SpinPeriod += periodSpan * (random.Randf() - 0.5f);
            particle.SpinAngle = m_spinPhase;
            if (phaseSpan != 0.0f)
                particle.SpinAngle += phaseSpan * (random.Randf() - 0.5f);
            core::vector3df axis;
            if (m_spinAxisType == EAX_RANDOM) {
                const f32 u1 = random.Randf();
                const f32 u2 = random.Randf();
                const f32 u3 = random.Randf();
                axis = core::vector3df(u1 - 0.5f, u2 - 0.5f, u3 - 0.5f);
            } else {
                const core::vector3df start = m_spinAxisType == EAX_VELOCITY ? particle.Velocity : m_spinAxis;
                axis = spreadByAngles(start, m_spinAxisVariation, random);
            }
            particle.SpinAxis = axis.normalize();
        }
    }

    void applyPSpin(u32 first, u32 last) override {
        // 2 pi as the float the turn is computed with.
        const f32 fullTurn = 6.2831855f;
        const f32 dt = this->m_timeStep;
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            if (particle.SpinPeriod != 0.0f)
                particle.SpinAngle += fullTurn / particle.SpinPeriod * dt;
        }
    }

private:
    // Seconds per full turn, with a relative variation.
    f32 m_spinTime;
    f32 m_spinVariation;
    // Radians, with a relative variation.
    f32 m_spinPhase;
    f32 m_spinPhaseVariation;
    core::vector3df m_spinAxis;
    f32 m_spinAxisVariation;
    s32 m_spinAxisType;
};

} // namespace ps
} // namespace quarn
