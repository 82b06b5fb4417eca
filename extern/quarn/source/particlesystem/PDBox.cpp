/*
 * Keeps a box as a corner plus three edge vectors, so that generate can also fill a box that has
 * been rotated. Construction sorts the corners and sets axis-aligned edges; transform later
 * replaces both.
 */
#include "quarn/particlesystem/PDBox.h"

#include <algorithm>

namespace quarn {
namespace ps {

PDBox::PDBox(const core::vector3df& a, const core::vector3df& b)
    : m_min(std::min(a.X, b.X), std::min(a.Y, b.Y), std::min(a.Z, b.Z)),
      m_max(std::max(a.X, b.X), std::max(a.Y, b.Y), std::max(a.Z, b.Z)) {
    m_extent = m_max - m_min;
    m_baseExtent = m_extent;
    m_size = m_extent.X + m_extent.Y + m_extent.Z;
    m_u = core::vector3df(m_extent.X, 0.0f, 0.0f);
    m_v = core::vector3df(0.0f, m_extent.Y, 0.0f);
    m_w = core::vector3df(0.0f, 0.0f, m_extent.Z);
}

// Centred on the origin: 2, 4, 6 give corners (-1, -2, -3) and (1, 2, 3).
PDBox::PDBox(f32 x, f32 y, f32 z)
    : PDBox(core::vector3df(-x / 2.0f, -y / 2.0f, -z / 2.0f), core::vector3df(x / 2.0f, y / 2.0f, z / 2.0f)) {}

bool PDBox::within(const core::vector3df& point) const {
    return point.X >= m_min.X && point.X <= m_max.X && point.Y >= m_min.Y && point.Y <= m_max.Y &&
           point.Z >= m_min.Z && point.Z <= m_max.Z;
}

core::vector3df PDBox::generate(PSRandom& random) const {
    const f32 r1 = random.Randf();
    const f32 r2 = random.Randf();
    const f32 r3 = random.Randf();
    return m_min + m_u * r1 + m_v * r2 + m_w * r3;
}

// Starts from the extent kept at construction, centred on the origin, so repeated calls do not
// accumulate and the constructor's position is dropped.
void PDBox::transform(const core::matrix4& matrix) {
    const core::vector3df half = m_baseExtent / 2.0f;
    matrix.transformVect(m_min, -half);
    matrix.transformVect(m_max, half);
    m_u = core::vector3df(m_baseExtent.X, 0.0f, 0.0f);
    m_v = core::vector3df(0.0f, m_baseExtent.Y, 0.0f);
    m_w = core::vector3df(0.0f, 0.0f, m_baseExtent.Z);
    // Edges are directions and take no translation; the corner already carries it.
    matrix.rotateVect(m_u);
    matrix.rotateVect(m_v);
    matrix.rotateVect(m_w);
    m_extent = m_max - m_min;
}

} // namespace ps
} // namespace quarn
