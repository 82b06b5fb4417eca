#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"
#include "quarn/particlesystem/PSRandom.h"

namespace quarn {
namespace ps {

// A shape that particles are born in: it tells whether a point lies in it
// and draws random points of itself from a system's generator. The number
// of draws per generate is fixed for each shape (and part of the system's
// behaviour, since every model shares the generator): a point none, a line
// one, a box, cylinder or cone three, a sphere three per attempt plus one
// when it is thick, a blob two per attempt of each of its two pairs.
//
// transform places the shape with a matrix; each shape has its own rule
// (some reset to their canonical placement first, so repeated calls do not
// accumulate).
class PDomain {
public:
    // The type codes getType returns; the emitter model's types 0 to 2 are
    // the box, the sphere and the cylinder.
    enum E_DOMAIN_TYPE {
        EDT_BOX = 0,
        EDT_SPHERE = 1,
        EDT_CYLINDER = 2,
        EDT_POINT = 3,
        EDT_LINE = 4,
        EDT_CONE = 5,
        EDT_BLOB = 6,
        EDT_COUNT
    };

    virtual bool within(const core::vector3df& point) const = 0;
    virtual core::vector3df generate(PSRandom& random) const = 0;
    virtual void transform(const core::matrix4& matrix) = 0;
    // A measure of the shape (each shape says which).
    virtual f32 size() const = 0;
    virtual s32 getType() const = 0;
    // A new domain of the same shape and fields, owned by the caller.
    virtual PDomain* copy() const = 0;
    virtual ~PDomain() {}

protected:
    // Two unit vectors across an axis, for the cylinder and the cone: the
    // axis scaled by the square root of inverseLengthSQ (0 for a zero axis)
    // is n, u is a reference axis less its part along n (normalised when not
    // zero), v = u x n.
    static void derivePerpendiculars(const core::vector3df& axis, f32 inverseLengthSQ, core::vector3df& u,
                                     core::vector3df& v);
    // 1 / |axis|^2, or 0 for a zero axis.
    static f32 inverseLengthSQ(const core::vector3df& axis);
};

} // namespace ps
} // namespace quarn
