/*
 * Holds the geometry that cones and cylinders share, describing a point by its fraction along an
 * unnormalised axis and its offset across it. The inverse squared length and the two
 * perpendiculars come from m_axis, so they must be refreshed whenever it changes.
 */
#include "quarn/particlesystem/PDAxialDomain.h"

#include <cmath>

namespace quarn {
namespace ps {

namespace {
// The float the drawn angles are scaled by.
const f32 TwoPi = 2.0f * 3.1415927f;
} // namespace

PDAxialDomain::PDAxialDomain(const core::vector3df& start, const core::vector3df& axis, f32 radiusA, f32 radiusB)
    : m_start(start), m_axis(axis), m_radii(radiusA, radiusB), m_inverseAxisSQ(0.0f), m_size(0.0f) {
    deriveFrame();
}

void PDAxialDomain::deriveFrame() {
    m_inverseAxisSQ = inverseLengthSQ(m_axis);
    derivePerpendiculars(m_axis, m_inverseAxisSQ, m_u, m_v);
}

bool PDAxialDomain::axialPosition(const core::vector3df& point, f32& along, f32& distanceSQ) const {
    const core::vector3df offset = point - m_start;
    // Dividing by the squared length yields a fraction: axis (0, 4, 0) and offset (1, 1, 0) give 4
    // / 16 = 0.25.
    along = offset.dotProduct(m_axis) * m_inverseAxisSQ;
    if (along < 0.0f || along > 1.0f)
        return false;
    distanceSQ = (offset - m_axis * along).getLengthSQ();
    return true;
}

void PDAxialDomain::drawAxial(PSRandom& random, f32& along, core::vector3df& across) const {
    along = random.Randf();
    const f32 angle = random.Randf() * TwoPi;
    const f32 radius = m_radii.between(random.Randf());
    across = m_u * (radius * std::cos(angle)) + m_v * (radius * std::sin(angle));
}

} // namespace ps
} // namespace quarn
