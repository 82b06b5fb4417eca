/*
 * Works out the strength and direction of a force field at a point. A directional field acts along
 * the placement's third axis and can fade with the distance from the plane through its centre;
 * otherwise the direction is towards the centre and the fading follows the distance from it.
 */
#include "quarn/particlesystem/PForceField.h"

#include <cmath>

namespace quarn {
namespace ps {

PForceField::PForceField(const core::matrix4* transform, f32 strength, f32 decay, s32 type)
    : m_strength(1000.0f * strength), m_decay(decay), m_directional(type == EFT_DIRECTIONAL) {
    const core::matrix4& placement = transform ? *transform : core::IdentityMatrix;
    m_centre = placement.getTranslation();
    m_direction = core::vector3df(placement[8], placement[9], placement[10]);
    m_direction.normalize();
}

f32 PForceField::at(const core::vector3df& point, core::vector3df& direction) const {
    if (m_directional) {
        direction = m_direction;
        if (!(m_decay > 0.0f))
            return m_strength;
        const f32 distance = std::fabs((point - m_centre).dotProduct(m_direction));
        return m_strength * std::exp(-m_decay * distance);
    }
    direction = m_centre - point;
    const f32 distance = (f32)std::sqrt((f64)direction.getLengthSQ());
    // At the centre itself the direction stays the zero vector.
    if (distance != 0.0f)
        direction /= distance;
    if (!(m_decay > 0.0f))
        return m_strength;
    return m_strength * std::exp(-m_decay * distance);
}

} // namespace ps
} // namespace quarn
