/*
 * Describes a spherical region, solid, hollow or a bare surface, for placing and testing
 * particles. The constructor picks the measure that fits, area or volume; within compares a point
 * with both radii, and generate picks a direction and then a radius.
 */
#include "quarn/particlesystem/PDSphere.h"

#include "quarn/core/quarnMath.h"

namespace quarn {
namespace ps {

PDSphere::PDSphere(const core::vector3df& centre, f32 radiusA, f32 radiusB)
    : m_centre(centre), m_radii(radiusA, radiusB) {
    // In the second case, Outer 2 and Inner 1 give 4/3 * PI * (8 - 1), about 29.3.
    if (m_radii.Thin)
        m_size = 4.0f * core::PI * m_radii.OuterSQ;
    else
        m_size = (4.0f * core::PI / 3.0f) *
                 (m_radii.OuterSQ * m_radii.Outer - m_radii.InnerSQ * m_radii.Inner);
}

bool PDSphere::within(const core::vector3df& point) const {
    const f32 distanceSQ = (point - m_centre).getLengthSQ();
    return distanceSQ >= m_radii.InnerSQ && distanceSQ <= m_radii.OuterSQ;
}

core::vector3df PDSphere::generate(PSRandom& random) const {
    // Rejection from the cube (-0.5, 0.5]^3 into the ball of radius 0.5; an
    // attempt is accepted about half the time.
    core::vector3df direction;
    do {
        direction.X = random.Randf() - 0.5f;
        direction.Y = random.Randf() - 0.5f;
        direction.Z = random.Randf() - 0.5f;
    } while (direction.getLengthSQ() > 0.25f);
    direction.normalize();
    if (m_radii.Thin)
        return m_centre + direction * m_radii.Outer;
    return m_centre + direction * m_radii.between(random.Randf());
}

} // namespace ps
} // namespace quarn
