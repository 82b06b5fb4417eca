/*
 * Gives domains two directions at right angles to an axis, and an inverse squared length that is 0
 * for a zero axis instead of a division by zero.
 */
#include "quarn/particlesystem/PDomain.h"

#include <cmath>

namespace quarn {
namespace ps {

void PDomain::derivePerpendiculars(const core::vector3df& axis, f32 inverseLengthSQ, core::vector3df& u,
                                   core::vector3df& v) {
    const core::vector3df n = axis * std::sqrt(inverseLengthSQ);
    // An axis nearly along X would leave almost nothing of X to normalise, so Y stands in.
    const core::vector3df reference = std::fabs(n.X) > 0.999f ? core::vector3df(0.0f, 1.0f, 0.0f)
                                                              : core::vector3df(1.0f, 0.0f, 0.0f);
    u = reference - n * n.dotProduct(reference);
    u.normalize();
    v = u.crossProduct(n);
}

f32 PDomain::inverseLengthSQ(const core::vector3df& axis) {
    const f32 lengthSQ = axis.getLengthSQ();
    return lengthSQ == 0.0f ? 0.0f : 1.0f / lengthSQ;
}

} // namespace ps
} // namespace quarn
