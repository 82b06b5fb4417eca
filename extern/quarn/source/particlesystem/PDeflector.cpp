/*
 * Bounces particles off a rectangular plate during one time step. A placement taken from a matrix
 * gives the plate's centre, axes, normal and half sizes. From these deflect finds where the path
 * crosses the plate, splits the velocity into a normal and a sliding part, and rebuilds it from
 * bounce, friction, chaos and the plate's own movement. Position and velocity are written only
 * when the path hits the plate.
 */
#include "quarn/particlesystem/PDeflector.h"

#include <cmath>

namespace quarn {
namespace ps {

namespace {

// How far in front of the plane a deflected particle is put.
const f32 LandingOffset = 0.3f;

f32 clampUnit(f32 value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

} // namespace

PDeflector::PDeflector(const Params* params)
    : m_params(params), m_previous(params && params->Transform ? *params->Transform : core::IdentityMatrix) {}

PDeflector::SPlacement::SPlacement(const core::matrix4& transform, const Params& params)
    : Centre(transform.getTranslation()), AxisX(transform[0], transform[1], transform[2]),
      AxisY(transform[4], transform[5], transform[6]), Normal(transform[8], transform[9], transform[10]) {
    Normal.normalize();
    HalfWidth = AxisX.getLength() * params.Width / 2.0f;
    HalfLength = AxisY.getLength() * params.Length / 2.0f;
}

// Returns the share of the sliding speed that is kept. A hard enough impact loses a fixed share,
// while a shallow one decays with the time left in the step. With friction 0.5, no time left and a
// normal speed of 0.0525 times the sliding speed, u is 0.5 and the result is 0.5 * 1 + 0.5 * 0.5 =
// 0.75.
f32 PDeflector::GetFrictionCoefficient(f32 friction, f32 normalSpeed, f32 slidingSpeed, f32 restOfStep) {
    const f32 f = clampUnit(friction);
    if (f == 0.0f)
        return 1.0f;
    if (f == 1.0f)
        return 0.0f;
    if (normalSpeed >= 0.07f * slidingSpeed)
        return 1.0f - f;
    const f32 slide = std::exp(restOfStep * std::log(1.0f - f));
    if (normalSpeed < 0.035f * slidingSpeed)
        return slide;
    // Here 0.035 g <= s < 0.07 g, so g > 0: a blend of the slide and the
    // bounce.
    const f32 u = normalSpeed / slidingSpeed / 0.035f - 1.0f;
    return (1.0f - u) * slide + u * (1.0f - f);
}

void PDeflector::deflect(const SPlacement& placement, f32 dt, core::vector3df& position, core::vector3df& velocity,
                         PSRandom& random) const {
    const core::vector3df& n = placement.Normal;
    const f32 den = dt * velocity.dotProduct(n);
    if (den == 0.0f || placement.HalfWidth == 0.0f || placement.HalfLength == 0.0f)
        return;
    // t is the fraction of the step at which the plane is reached: 1 unit in front, closing at
    // speed 4 with dt 0.5, gives -1 / -2 = 0.5.
    const f32 t = (placement.Centre - position).dotProduct(n) / den;
    if (!(t > 0.0f && t <= 1.0f))
        return;
    const core::vector3df hit = position + velocity * (t * dt) - placement.Centre;
    const f32 a = -hit.dotProduct(placement.AxisY) / placement.HalfLength;
    const f32 b = hit.dotProduct(placement.AxisX) / placement.HalfWidth;
    if (!(a >= -1.0f && a <= 1.0f && b >= -1.0f && b <= 1.0f))
        return;

    // Bounce 0.5 with Variation 0.4 gives a spread of 0.2, so the elasticity lies between 0.4 and
    // 0.6.
    const f32 spread = m_params->Bounce * m_params->Variation;
    const f32 elasticity =
        spread == 0.0f ? m_params->Bounce : m_params->Bounce + random.Randf() * spread - spread / 2.0f;
    const f32 normalSpeed = -velocity.dotProduct(n);
    const core::vector3df sliding = velocity + n * normalSpeed;
    const f32 bounced = normalSpeed * elasticity;
    const f32 keep = GetFrictionCoefficient(m_params->Friction, bounced, sliding.getLength(), (1.0f - t) * dt);
    core::vector3df result = sliding * keep + n * bounced;

    if (m_params->Chaos > 0.0f) {
        const f32 range = m_params->Chaos * 180.0f;
        result.rotateXYBy(-range / 2.0f + random.Randf() * range);
        result.rotateYZBy(-range / 2.0f + random.Randf() * range);
        result.rotateXZBy(-range / 2.0f + random.Randf() * range);
        // The random turns can point the velocity into the plate; taking away twice its negative
        // normal part mirrors it back to the front.
        const f32 across = result.dotProduct(n);
        if (across < 0.0f)
            result -= n * (2.0f * across);
    }
    if (m_params->InheritVelocity > 0.0f) {
        const core::vector3df previousCentre = m_previous.getTranslation();
        const core::vector3df previousX(m_previous[0], m_previous[1], m_previous[2]);
        const core::vector3df previousY(m_previous[4], m_previous[5], m_previous[6]);
        const core::vector3df previousPoint =
            previousCentre + previousY * hit.dotProduct(placement.AxisY) + previousX * hit.dotProduct(placement.AxisX);
        // A displacement per update, not divided by the step.
        result += ((placement.Centre + hit) - previousPoint) * m_params->InheritVelocity;
    }
    position = placement.Centre + hit + n * LandingOffset;
    velocity = result;
}

} // namespace ps
} // namespace quarn
