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
class PGravity : public PFieldForce<SGravityForceParams> {
public:
    explicit PGravity(const Params* params) : PFieldForce<SGravityForceParams>(params) {}

    template <class P>
    void applyTo(P* first, P* last, IParticleContext<P>& context) const {
        if (!m_params)
            return;
        const PForceField field = makeField();
        const f32 dt = context.getTimeStep();
        for (P* particle = first; particle != last; ++particle) {
            core::vector3df direction;
            const f32 strength = field.at(particle->Position, direction);
            particle->Velocity += direction * (dt * strength);
        }
    }
};

} // namespace ps
} // namespace quarn
