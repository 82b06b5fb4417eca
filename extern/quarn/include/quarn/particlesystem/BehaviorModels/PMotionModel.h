#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/psCommon.h"

namespace quarn {
namespace ps {

// Direction and speed of the older record at birth: Direction spread by up
// to +-90 degrees x DirectionVariation about three axes and turned by the
// system's world matrix (a random direction in the system's own frame when
// Direction is zero), at Speed with a variation relative to it. The motion
// is then straight along the velocity; no speed curve or jitter.
template <class P>
class PMotionModel : public virtual IParticleContext<P> {
public:
    PMotionModel() : m_directionVariation(0.0f), m_speed(0.0f), m_speedVariation(0.0f) {
        this->registerPParameter(m_direction, "Direction");
        this->registerPParameter(m_directionVariation, "DirectionVariation");
        this->registerPParameter(m_speed, "Speed");
        this->registerPParameter(m_speedVariation, "SpeedVariation");
    }

    void initPMotion(u32 first, u32 last) override {
        const core::matrix4* world = this->getWorldMatrixPtr();
        const core::matrix4& rotation = world ? *world : core::IdentityMatrix;
        PSRandom& random = this->getPRand();
        const f32 speedSpan = m_speed * m_speedVariation;
        const bool randomDirection = m_direction == core::vector3df(0.0f, 0.0f, 0.0f);
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            f32 speedVariation = 0.0f;
            if (speedSpan != 0.0f)
                speedVariation = speedSpan * (random.Randf() - 0.5f);
            core::vector3df direction;
            if (randomDirection) {
                const f32 u1 = random.Randf();
                const f32 u2 = random.Randf();
                const f32 u3 = random.Randf();
                direction = core::vector3df(u1 - 0.5f, u2 - 0.5f, u3 - 0.5f);
            } else {
                direction = spreadByAngles(m_direction, m_directionVariation, random);
                rotation.rotateVect(direction);
            }
            direction.normalize();
            particle.Velocity = direction * (m_speed + speedVariation);
        }
    }

    void applyPMotion(u32 first, u32 last) override {
        const f32 dt = this->m_timeStep;
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            particle.Position += particle.Velocity * dt;
        }
    }

private:
    core::vector3df m_direction;
    f32 m_directionVariation;
    // Units per second, with a variation relative to it.
    f32 m_speed;
    f32 m_speedVariation;
};

} // namespace ps
} // namespace quarn
