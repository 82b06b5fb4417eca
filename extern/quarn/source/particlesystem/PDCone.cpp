/*
 * Treats a cone as an axial domain whose radii grow linearly from 0 at the apex to full size at
 * the base, so testing and generating both scale the cross-section by the fraction along the axis.
 */
#include "quarn/particlesystem/PDCone.h"

#include "quarn/core/quarnMath.h"

#include <cmath>

namespace quarn {
namespace ps {

PDCone::PDCone(const core::vector3df& apex, const core::vector3df& baseCentre, f32 radiusA, f32 radiusB)
    : PDAxialDomain(apex, baseCentre - apex, radiusA, radiusB) {
    const f32 axisSQ = m_axis.getLengthSQ();
    const f32 axisLength = (f32)std::sqrt((f64)axisSQ);
    // A shell is measured by its side area, a solid by its volume: a shell with axis 4 and radius
    // 3 gives 5 * PI * 3.
    if (m_radii.Thin)
        m_size = (f32)std::sqrt((f64)(axisSQ + m_radii.OuterSQ)) * core::PI * m_radii.Outer;
    else
        m_size = axisLength * (core::PI / 3.0f) * (m_radii.OuterSQ - m_radii.InnerSQ);
}

bool PDCone::within(const core::vector3df& point) const {
    f32 along, distanceSQ;
    if (!axialPosition(point, along, distanceSQ))
        return false;
    // Halfway along, radii 1 and 2 shrink to 0.5 and 1, so squared distances from 0.25 to 1 pass.
    const f32 inner = along * m_radii.Inner;
    const f32 outer = along * m_radii.Outer;
    return distanceSQ >= inner * inner && distanceSQ <= outer * outer;
}

core::vector3df PDCone::generate(PSRandom& random) const {
    f32 along;
    core::vector3df across;
    drawAxial(random, along, across);
    return m_start + m_axis * along + across * along;
}

} // namespace ps
} // namespace quarn
