#include "quarn/particlesystem/PDCone.h"

#include "quarn/core/quarnMath.h"

#include <cmath>

namespace quarn {
namespace ps {

namespace {
const f32 TwoPi = 2.0f * 3.1415927f;
} // namespace

PDCone::PDCone(const core::vector3df& apex, const core::vector3df& baseCentre, f32 radiusA, f32 radiusB)
    : m_apex(apex), m_axis(baseCentre - apex), m_radii(radiusA, radiusB) {
    m_inverseAxisSQ = inverseLengthSQ(m_axis);
    derivePerpendiculars(m_axis, m_inverseAxisSQ, m_u, m_v);
    const f32 axisSQ = m_axis.getLengthSQ();
    const f32 axisLength = (f32)std::sqrt((f64)axisSQ);
    if (m_radii.Thin)
        m_size = (f32)std::sqrt((f64)(axisSQ + m_radii.OuterSQ)) * core::PI * m_radii.Outer;
    else
        m_size = axisLength * (core::PI / 3.0f) * (m_radii.OuterSQ - m_radii.InnerSQ);
}

bool PDCone::within(const core::vector3df& point) const {
    const core::vector3df offset = point - m_apex;
    const f32 t = offset.dotProduct(m_axis) * m_inverseAxisSQ;
    if (t < 0.0f || t > 1.0f)
        return false;
    const f32 distanceSQ = (offset - m_axis * t).getLengthSQ();
    const f32 inner = t * m_radii.Inner;
    const f32 outer = t * m_radii.Outer;
    return distanceSQ >= inner * inner && distanceSQ <= outer * outer;
}

core::vector3df PDCone::generate(PSRandom& random) const {
    const f32 along = random.Randf();
    const f32 angle = random.Randf() * TwoPi;
    const f32 radius = m_radii.between(random.Randf());
    return m_apex + m_axis * along + (m_u * std::cos(angle) + m_v * std::sin(angle)) * (along * radius);
}

} // namespace ps
} // namespace quarn
