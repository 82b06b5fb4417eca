#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"
#include "quarn/particlesystem/IParticleContext.h"

namespace quarn {
namespace ps {

// The parameters of a deflector node, filled from its scene.
struct SDeflectorForceParams {
    const core::matrix4* Transform;
    f32 Bounce;
    // Relative spread of the bounce.
    f32 Variation;
    // Random turn of the bounced velocity, x 180 degrees.
    f32 Chaos;
    // 0 keeps the sliding velocity, 1 removes it.
    f32 Friction;
    // Share of the deflector's own motion given to the particles it hits.
    f32 InheritVelocity;
    f32 Width;
    f32 Length;
};

// A rectangle that bounces particles: the plane through the node across its
// normalised Z row, Width x |X| wide along X and Length x |Y| long along Y.
// A particle that reaches the plane within the step (0 < t <= 1 of it), from
// either side, inside the rectangle, leaves with its normal velocity
// reversed and scaled by the bounce, its sliding velocity scaled by the
// friction, turned at random by the chaos and pushed by the deflector's own
// motion, and is put 0.3 units in front of the plane. Random bounces and
// turns draw from the system's generator, only for particles that hit.
//
// Degenerate rectangles deflect nothing: a zero Z row, a particle moving
// along the plane, and a rectangle of no width or no length (whose hit test
// would divide by zero) let every particle pass.
class PDeflector {
public:
    typedef SDeflectorForceParams Params;

    // The first previous placement is the node's when the force is made.
    explicit PDeflector(const Params* params);

    template <class P>
    void applyTo(P* first, P* last, IParticleContext<P>& context) {
        if (!m_params)
            return;
        const core::matrix4& transform = m_params->Transform ? *m_params->Transform : core::IdentityMatrix;
        const SPlacement placement(transform, *m_params);
        const f32 dt = context.getTimeStep();
        for (P* particle = first; particle != last; ++particle)
            deflect(placement, dt, particle->Position, particle->Velocity, context.getPRand());
        m_previous = transform;
    }

    // The share of the sliding velocity kept after a hit: friction f, normal
    // speed after the bounce s, sliding speed g, rest of the step r seconds.
    // A clear bounce loses the share f; a slide loses speed over the rest of
    // the step. Friction is clamped to 0 .. 1 (outside, the slide's power of
    // 1 - f has no real value).
    static f32 GetFrictionCoefficient(f32 friction, f32 normalSpeed, f32 slidingSpeed, f32 restOfStep);

    const core::matrix4& getPreviousTransform() const { return m_previous; }

private:
    // The rectangle for one apply.
    struct SPlacement {
        SPlacement(const core::matrix4& transform, const Params& params);
        core::vector3df Centre;
        core::vector3df AxisX;
        core::vector3df AxisY;
        core::vector3df Normal;
        f32 HalfWidth;
        f32 HalfLength;
    };

    void deflect(const SPlacement& placement, f32 dt, core::vector3df& position, core::vector3df& velocity,
                 PSRandom& random) const;

    const Params* m_params;
    core::matrix4 m_previous;
};

} // namespace ps
} // namespace quarn
