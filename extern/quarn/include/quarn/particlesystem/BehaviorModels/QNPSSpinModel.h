#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnMath.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/SOverLifeSlot.h"

#include <cmath>

namespace quarn {
namespace ps {

// Spin rate, start angle, axis and pivot at birth; turning by the rate
// (times SpinScale or its curve) every update, or keeping the start angle
// relative to the particle's on-screen motion. The on-screen motion is the
// velocity turned by the rotation part of "ViewRotMatrix", which the owner
// writes with the camera's view matrix before updates.
//
// Start-angle types: 0 random, 1 the start phase, 2 the on-screen motion
// plus the phase; other values are taken as 1. Axis types: 0 random, 2 the
// velocity, any other the spin axis with its variation.
template <class P>
class QNPSSpinModel : public virtual IParticleContext<P> {
public:
    enum E_START_ANGLE { ESA_RANDOM = 0, ESA_PHASE = 1, ESA_MOTION = 2 };
    enum E_AXIS { EAX_RANDOM = 0, EAX_VELOCITY = 2 };

    QNPSSpinModel()
        : m_spinTime(0.0f), m_spinVariation(0.0f), m_spinPhase(0.0f), m_spinPhaseVariation(0.0f),
          m_startAngleType(ESA_RANDOM), m_keepAlignedToMotion(0), m_spinScaleOverLife(0), m_axisType(EAX_RANDOM) {
        this->registerPParameter(m_spinTime, "SpinTime");
        this->registerPParameter(m_spinVariation, "SpinVariation");
        this->registerPParameter(m_spinPhase, "SpinPhase");
        this->registerPParameter(m_spinPhaseVariation, "SpinPhaseVariation");
        this->registerPParameter(m_spinAxis, "SpinAxis");
        this->registerPParameter(m_spinAxisVariation, "SpinAxisVariation");
        this->registerPParameter(m_axisType, "SpinAxisType");
        this->registerPParameter(m_startAngleType, "StartAngleType");
        this->registerPParameter(m_keepAlignedToMotion, "SpinKeepAlignedToMotion");
        this->registerPParameter(m_viewRotation, "ViewRotMatrix");
        this->registerPParameter(m_pivotPoint, "SpinPivotPoint");
        this->registerPParameter(m_spinScale, "SpinScale");
        this->registerPParameter(m_spinScaleOverLife, "SpinScaleOverLife");
    }

    void initPSpin(u32 first, u32 last) override {
        const core::matrix4 view = workingViewRotation();
        PSRandom& random = this->getPRand();
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            f32 rateVariation = 0.0f;
            if (m_spinVariation != 0.0f)
                rateVariation = m_spinVariation * (2.0f * random.Randf() - 1.0f);
            particle.BaseSpinRate = m_spinTime + rateVariation;
            if (m_spinScaleOverLife <= 0)
                particle.SpinRate = particle.BaseSpinRate * m_spinScale.getConstant();
            particle.SpinPivot = scaledPivot(particle);

            f32 phaseVariation = 0.0f;
            if (m_spinPhaseVariation != 0.0f)
                phaseVariation = m_spinPhaseVariation * (2.0f * random.Randf() - 1.0f);
            const f32 phase = (m_spinPhase + phaseVariation) / 180.0f * core::PI;
            if (m_startAngleType == ESA_MOTION) {
                particle.SpinAngle = motionAngle(view, particle.Velocity) + phase;
                particle.StartAngleOffset = phase;
            } else {
                if (m_startAngleType == ESA_RANDOM)
                    particle.SpinAngle = 2.0f * random.Randf() * core::PI;
                else
                    particle.SpinAngle = phase;
                if (m_keepAlignedToMotion > 0)
                    particle.StartAngleOffset = particle.SpinAngle - motionAngle(view, particle.Velocity);
            }
            particle.SpinAxis = drawAxis(particle, random);
        }
    }

    void applyPSpin(u32 first, u32 last) override {
        const core::matrix4 view = workingViewRotation();
        const f32 dt = this->m_timeStep;
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            particle.SpinPivot = scaledPivot(particle);
            if (m_keepAlignedToMotion > 0) {
                particle.SpinAngle = particle.StartAngleOffset + motionAngle(view, particle.Velocity);
                continue;
            }
            const f32 scale = this->sampleOverLife(m_spinScaleOverLife, m_spinScale, particle);
            particle.SpinRate = particle.BaseSpinRate * scale;
            if (particle.SpinRate != 0.0f)
                particle.SpinAngle = particle.SpinAngle + particle.SpinRate / 180.0f * core::PI * dt;
        }
    }

    // The angle of the on-screen motion: 0 straight up the screen, growing
    // counter-clockwise; pi / 2 when the motion has no on-screen part.
    static f32 motionAngle(const core::matrix4& view, const core::vector3d<f32>& velocity) {
        core::vector3d<f32> onScreen(velocity);
        view.rotateVect(onScreen);
        core::vector2d<f32> flat(onScreen.X, onScreen.Y);
        flat.normalize();
        // Rounding can leave a unit vector's component a hair above 1.
        const f32 y = flat.Y > 1.0f ? 1.0f : (flat.Y < -1.0f ? -1.0f : flat.Y);
        const f32 angle = std::acos(y);
        return flat.X > 0.0f ? -angle : angle;
    }

private:
    // Owners write the matrix's elements through the registry, so its
    // identity hint cannot be trusted; only the rotation part is used.
    core::matrix4 workingViewRotation() {
        m_viewRotation.setDefinitelyIdentityMatrix(false);
        core::matrix4 view(m_viewRotation);
        view[12] = 0.0f;
        view[13] = 0.0f;
        view[14] = 0.0f;
        return view;
    }

    // The pivot scales with the particle; a particle born at size 0 keeps
    // its pivot at the centre instead of dividing by 0.
    core::vector3d<f32> scaledPivot(const P& particle) const {
        if (particle.BaseSize == 0.0f)
            return core::vector3d<f32>(0.0f, 0.0f, 0.0f);
        return m_pivotPoint * (particle.Size / particle.BaseSize);
    }

    core::vector3d<f32> drawAxis(const P& particle, PSRandom& random) const {
        core::vector3d<f32> axis;
        if (m_axisType == EAX_VELOCITY) {
            axis = particle.Velocity;
        } else {
            const f32 u1 = random.Randf();
            const f32 u2 = random.Randf();
            const f32 u3 = random.Randf();
            if (m_axisType == EAX_RANDOM)
                axis = core::vector3d<f32>(u1 - 0.5f, u2 - 0.5f, u3 - 0.5f);
            else
                axis = core::vector3d<f32>(m_spinAxis.X + m_spinAxisVariation.X * (2.0f * u1 - 1.0f),
                                           m_spinAxis.Y + m_spinAxisVariation.Y * (2.0f * u2 - 1.0f),
                                           m_spinAxis.Z + m_spinAxisVariation.Z * (2.0f * u3 - 1.0f));
        }
        axis.normalize();
        return axis;
    }

    // Degrees per second, with an absolute variation.
    f32 m_spinTime;
    f32 m_spinVariation;
    // Degrees, with an absolute variation.
    f32 m_spinPhase;
    f32 m_spinPhaseVariation;
    core::vector3d<f32> m_spinAxis;
    // Per axis, symmetric.
    core::vector3d<f32> m_spinAxisVariation;
    s32 m_startAngleType;
    // On when greater than 0.
    s32 m_keepAlignedToMotion;
    core::matrix4 m_viewRotation;
    core::vector3d<f32> m_pivotPoint;
    // On when greater than 0.
    s32 m_spinScaleOverLife;
    SOverLifeSlot m_spinScale;
    s32 m_axisType;
};

} // namespace ps
} // namespace quarn
