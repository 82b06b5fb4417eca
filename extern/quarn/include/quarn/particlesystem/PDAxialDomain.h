#pragma once

#include "quarn/particlesystem/PDomain.h"
#include "quarn/particlesystem/SDomainRadii.h"

namespace quarn {
namespace ps {

// What the cylinder and the cone share: a start point, an axis with two
// unit perpendiculars, two sorted radii, and the axial position of a point.
// Drawn radii are linear in the draw, so points crowd towards the axis.
class PDAxialDomain : public PDomain {
protected:
    PDAxialDomain(const core::vector3df& start, const core::vector3df& axis, f32 radiusA, f32 radiusB);

    // Re-derives 1 / |axis|^2 and the perpendiculars from the axis.
    void deriveFrame();
    // Where a point lies along the axis (0 at the start, 1 at its end) and
    // its squared distance from it; false when outside 0 .. 1.
    bool axialPosition(const core::vector3df& point, f32& along, f32& distanceSQ) const;
    // Three draws, in this order: the place along the axis, the angle, the
    // radius; across is the drawn radius turned by the angle.
    void drawAxial(PSRandom& random, f32& along, core::vector3df& across) const;

    core::vector3df m_start;
    core::vector3df m_axis;
    core::vector3df m_u;
    core::vector3df m_v;
    SDomainRadii m_radii;
    // 1 / |axis|^2, 0 for a zero axis.
    f32 m_inverseAxisSQ;
    f32 m_size;
};

} // namespace ps
} // namespace quarn
