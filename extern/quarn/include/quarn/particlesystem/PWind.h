#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/crand.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/PForceField.h"

namespace quarn {
namespace ps {

// The parameters of a wind node, filled from its scene.
struct SWindForceParams {
    const core::matrix4* Transform;
    f32 Strength;
    f32 Decay;
    f32 Turbulence;
    f32 Frequency;
    // Kept with the node's data; no force reads it.
    f32 Scale;
    // 0 directional, otherwise spherical.
    s32 Type;
};

// Wind pushes: the position moves by the field's pull over the step (the
// velocity is left alone), plus a turbulent jitter when turbulence > 0.
// The jitter takes three values of the process-wide C rand (core::crand)
// per particle, x then y then z, and none without turbulence; with a
// positive frequency it only points along +x, +y and +z.
class PWind : public PFieldForce<SWindForceParams> {
public:
    explicit PWind(const Params* params) : PFieldForce<SWindForceParams>(params) {}

    template <class P>
    void applyTo(P* first, P* last, IParticleContext<P>& context) const {
        if (!m_params)
            return;
        const PForceField field = makeField();
        const f32 dt = context.getTimeStep();
        const bool turbulent = m_params->Turbulence > 0.0f;
        const f32 jitterScale = m_params->Turbulence * m_params->Frequency * dt * (1.0f / (f32)core::CRAND_MAX);
        for (P* particle = first; particle != last; ++particle) {
            core::vector3df direction;
            const f32 strength = field.at(particle->Position, direction);
            core::vector3df push = direction * (dt * strength);
            if (turbulent) {
                const f32 jx = (f32)core::crand();
                const f32 jy = (f32)core::crand();
                const f32 jz = (f32)core::crand();
                push += core::vector3df(jx, jy, jz) * jitterScale;
            }
            particle->Position += push * dt;
        }
    }
};

} // namespace ps
} // namespace quarn
