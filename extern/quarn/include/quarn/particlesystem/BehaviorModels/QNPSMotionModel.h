#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/SOverLifeSlot.h"

namespace quarn {
namespace ps {

// Direction and speed at birth, turned into world space by the system's
// world matrix (a random direction when all six direction parameters are
// 0), then motion along the velocity scaled by SpeedScale (or its curve)
// with a random jitter. The velocity itself is left to the forces. Every
// initPMotion draws once for the shared motion-random variation, and every
// particle draws three times per update for its jitter, whatever the
// amounts: the sequence of draws never depends on the parameters' values.
template <class P>
class QNPSMotionModel : public virtual IParticleContext<P> {
public:
    QNPSMotionModel()
        : m_motionRandom(0.0f), m_motionRandomVariation(0.0f), m_speedScaleOverLife(0),
          m_motionRandomScaleOverLife(0), m_speed(0.0f), m_speedVariation(0.0f) {
        this->registerPParameter(m_direction, "Direction");
        this->registerPParameter(m_directionVariation, "DirectionVariation");
        this->registerPParameter(m_speedScale, "SpeedScale");
        this->registerPParameter(m_motionRandom, "MotionRandom");
        this->registerPParameter(m_motionRandomVariation, "MotionRandomVariation");
        this->registerPParameter(m_motionRandomScale, "MotionRandomScale");
        this->registerPParameter(m_speedScaleOverLife, "SpeedScaleOverLife");
        this->registerPParameter(m_motionRandomScaleOverLife, "MotionRandomScaleOverLife");
        this->registerPParameter(m_speed, "Speed");
        this->registerPParameter(m_speedVariation, "SpeedVariation");
    }

    void initPMotion(u32 first, u32 last) override {
        const core::matrix4* world = this->getWorldMatrixPtr();
        const core::matrix4 rotation = world ? *world : core::IdentityMatrix;
        PSRandom& random = this->getPRand();
        const f32 sharedVariation = m_motionRandomVariation * (2.0f * random.Randf() - 1.0f);
        const bool randomDirection = m_direction == core::vector3d<f32>(0.0f, 0.0f, 0.0f) &&
                                     m_directionVariation == core::vector3d<f32>(0.0f, 0.0f, 0.0f);
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            f32 speedVariation = 0.0f;
            if (m_speedVariation != 0.0f)
                speedVariation = m_speedVariation * (2.0f * random.Randf() - 1.0f);
            const f32 u1 = random.Randf();
            const f32 u2 = random.Randf();
            const f32 u3 = random.Randf();
            core::vector3d<f32> direction;
            if (randomDirection) {
                direction = core::vector3d<f32>(u1 - 0.5f, u2 - 0.5f, u3 - 0.5f);
                direction.normalize();
            } else {
                direction = core::vector3d<f32>(m_direction.X + m_directionVariation.X * (2.0f * u1 - 1.0f),
                              m_direction.Y + m_directionVariation.Y * (2.0f * u2 - 1.0f),
                              m_direction.Z + m_directionVariation.Z * (2.0f * u3 - 1.0f));
                rotation.rotateVect(direction);
                direction.normalize();
                particle.Direction = direction;
            }
            particle.Velocity = direction * (m_speed + speedVariation);
            particle.MotionRandom = m_motionRandom + sharedVariation;
        }
    }

    void applyPMotion(u32 first, u32 last) override {
        const f32 dt = this->m_timeStep;
        PSRandom& random = this->getPRand();
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            const f32 speedScale = this->sampleOverLife(m_speedScaleOverLife, m_speedScale, particle);
            particle.Position.X += speedScale * (dt * particle.Velocity.X);
            particle.Position.Y += speedScale * (dt * particle.Velocity.Y);
            particle.Position.Z += speedScale * (dt * particle.Velocity.Z);
            const f32 jitter = this->sampleOverLife(m_motionRandomScaleOverLife, m_motionRandomScale, particle);
            const f32 a = random.Randf();
            const f32 b = random.Randf();
            const f32 c = random.Randf();
            particle.Position.X += dt * (jitter * (particle.MotionRandom * (a - 0.5f)));
            particle.Position.Y += dt * (jitter * (particle.MotionRandom * (b - 0.5f)));
            particle.Position.Z += dt * (jitter * (particle.MotionRandom * (c - 0.5f)));
        }
    }

private:
    core::vector3d<f32> m_direction;
    // Per axis, symmetric.
    core::vector3d<f32> m_directionVariation;
    f32 m_motionRandom;
    f32 m_motionRandomVariation;
    // On when greater than 0.
    s32 m_speedScaleOverLife;
    s32 m_motionRandomScaleOverLife;
    SOverLifeSlot m_speedScale;
    SOverLifeSlot m_motionRandomScale;
    // Units per second, with an absolute variation.
    f32 m_speed;
    f32 m_speedVariation;
};

} // namespace ps
} // namespace quarn
