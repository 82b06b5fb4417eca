#include "quarn/particlesystem/PDCylinder.h"

#include "quarn/core/quarnMath.h"

#include <cmath>

namespace quarn {
namespace ps {

namespace {
// The float the drawn angles are scaled by.
const f32 TwoPi = 2.0f * 3.1415927f;
} // namespace

PDCylinder::PDCylinder(const core::vector3df& base, const core::vector3df& top, f32 radiusA, f32 radiusB)
    : m_base(base), m_axis(top - base), m_radii(radiusA, radiusB) {
    m_inverseAxisSQ = inverseLengthSQ(m_axis);
    derivePerpendiculars(m_axis, m_inverseAxisSQ, m_u, m_v);
    // transform rebuilds the cylinder from its height, so the height is the
    // axis's length here too.
    m_height = (f32)std::sqrt((f64)m_axis.getLengthSQ());
    computeSize();
}

PDCylinder::PDCylinder(f32 height, f32 radius) : m_radii(radius, 0.0f), m_height(height) {
    // Solid whatever the radius: a radius of 0 is a segment, not a shell.
    m_radii.Thin = 0;
    placeCanonical();
    computeSize();
}

void PDCylinder::placeCanonical() {
    m_base = core::vector3df(0.0f, -m_height / 2.0f, 0.0f);
    m_axis = core::vector3df(0.0f, m_height, 0.0f);
    m_inverseAxisSQ = inverseLengthSQ(m_axis);
    derivePerpendiculars(m_axis, m_inverseAxisSQ, m_u, m_v);
}

void PDCylinder::computeSize() {
    const f32 axisLength = (f32)std::sqrt((f64)m_axis.getLengthSQ());
    if (m_radii.Thin)
        m_size = axisLength * TwoPi * m_radii.Outer;
    else
        m_size = axisLength * core::PI * (m_radii.OuterSQ - m_radii.InnerSQ);
}

bool PDCylinder::within(const core::vector3df& point) const {
    const core::vector3df offset = point - m_base;
    const f32 t = offset.dotProduct(m_axis) * m_inverseAxisSQ;
    if (t < 0.0f || t > 1.0f)
        return false;
    const f32 distanceSQ = (offset - m_axis * t).getLengthSQ();
    return distanceSQ >= m_radii.InnerSQ && distanceSQ <= m_radii.OuterSQ;
}

core::vector3df PDCylinder::generate(PSRandom& random) const {
    const f32 along = random.Randf();
    const f32 angle = random.Randf() * TwoPi;
    const f32 radius = m_radii.between(random.Randf());
    return m_base + m_axis * along + m_u * (radius * std::cos(angle)) + m_v * (radius * std::sin(angle));
}

void PDCylinder::transform(const core::matrix4& matrix) {
    placeCanonical();
    matrix.transformVect(m_base);
    matrix.rotateVect(m_axis);
    matrix.rotateVect(m_u);
    matrix.rotateVect(m_v);
    // Of the placed axis, so that within holds under a scaling matrix too.
    m_inverseAxisSQ = inverseLengthSQ(m_axis);
}

} // namespace ps
} // namespace quarn
