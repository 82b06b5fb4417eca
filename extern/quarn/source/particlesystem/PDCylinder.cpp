#include "quarn/particlesystem/PDCylinder.h"

#include "quarn/core/quarnMath.h"

#include <cmath>

namespace quarn {
namespace ps {

PDCylinder::PDCylinder(const core::vector3df& base, const core::vector3df& top, f32 radiusA, f32 radiusB)
    : PDAxialDomain(base, top - base, radiusA, radiusB) {
    // transform rebuilds the cylinder from its height, so the height is the
    // axis's length here too.
    m_height = (f32)std::sqrt((f64)m_axis.getLengthSQ());
    computeSize();
}

PDCylinder::PDCylinder(f32 height, f32 radius)
    : PDAxialDomain(core::vector3df(), core::vector3df(), radius, 0.0f), m_height(height) {
    // Solid whatever the radius: a radius of 0 is a segment, not a shell.
    m_radii.Thin = 0;
    placeCanonical();
    computeSize();
}

void PDCylinder::placeCanonical() {
    m_start = core::vector3df(0.0f, -m_height / 2.0f, 0.0f);
    m_axis = core::vector3df(0.0f, m_height, 0.0f);
    deriveFrame();
}

void PDCylinder::computeSize() {
    const f32 axisLength = (f32)std::sqrt((f64)m_axis.getLengthSQ());
    if (m_radii.Thin)
        m_size = axisLength * 2.0f * core::PI * m_radii.Outer;
    else
        m_size = axisLength * core::PI * (m_radii.OuterSQ - m_radii.InnerSQ);
}

bool PDCylinder::within(const core::vector3df& point) const {
    f32 along, distanceSQ;
    return axialPosition(point, along, distanceSQ) && distanceSQ >= m_radii.InnerSQ &&
           distanceSQ <= m_radii.OuterSQ;
}

core::vector3df PDCylinder::generate(PSRandom& random) const {
    f32 along;
    core::vector3df across;
    drawAxial(random, along, across);
    return m_start + m_axis * along + across;
}

void PDCylinder::transform(const core::matrix4& matrix) {
    placeCanonical();
    matrix.transformVect(m_start);
    matrix.rotateVect(m_axis);
    matrix.rotateVect(m_u);
    matrix.rotateVect(m_v);
    // Of the placed axis, so that within holds under a scaling matrix too.
    m_inverseAxisSQ = inverseLengthSQ(m_axis);
}

} // namespace ps
} // namespace quarn
