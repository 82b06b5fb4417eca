#include "quarn/particlesystem/PDLine.h"

#include <cmath>

namespace quarn {
namespace ps {

PDLine::PDLine(const core::vector3df& start, const core::vector3df& end)
    : m_start(start), m_delta(end - start), m_direction(end - start) {
    m_direction.normalize();
    m_length = (f32)std::sqrt((f64)m_delta.getLengthSQ());
}

bool PDLine::within(const core::vector3df& point) const {
    const core::vector3df offset = point - m_start;
    // A line of length 0 is its start alone (the ray test would divide by 0).
    if (m_length == 0.0f)
        return offset == core::vector3df(0.0f, 0.0f, 0.0f);
    const f32 distance = (f32)std::sqrt((f64)offset.getLengthSQ());
    return std::fabs(offset.dotProduct(m_direction) - distance) / m_length < 1e-7f;
}

void PDLine::transform(const core::matrix4& matrix) {
    matrix.transformVect(m_start);
    matrix.rotateVect(m_delta);
    matrix.rotateVect(m_direction);
}

} // namespace ps
} // namespace quarn
