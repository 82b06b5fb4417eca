#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/PForceField.h"

namespace quarn {
namespace ps {

// The parameters of a gravity node, filled from its scene; the node's
// absolute transformation is read afresh at every apply.
struct SGravityForceParams {
    const core::matrix4* Transform;
    f32 Strength;
    f32 Decay;
    // 0 directional, otherwise spherical.
    s32 Type;
};

// Gravity accelerates: the velocity gains the field's pull over the step.
class PGravity {
public:
    typedef SGravityForceParams Params;

    explicit PGravity(const Params* params) : m_params(params) {}

    template <class P>
    void applyTo(P* first, P* last, IParticleContext<P>& context) const {
        if (!m_params)
            return;
        const PForceField field(m_params->Transform ? *m_params->Transform : core::IdentityMatrix,
                                m_params->Strength, m_params->Decay, m_params->Type);
        const f32 dt = context.getTimeStep();
        for (P* particle = first; particle != last; ++particle) {
            core::vector3df direction;
            const f32 strength = field.at(particle->Position, direction);
            particle->Velocity += direction * (dt * strength);
        }
    }

private:
    const Params* m_params;
};

} // namespace ps
} // namespace quarn
