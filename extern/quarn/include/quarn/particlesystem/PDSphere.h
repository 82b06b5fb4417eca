#pragma once

#include "quarn/particlesystem/PDomain.h"
#include "quarn/particlesystem/SDomainRadii.h"

namespace quarn {
namespace ps {

// A ball between two radii about a centre (a shell when they are equal).
// A direction is drawn by rejection from the cube (three draws an attempt);
// a thick sphere then draws its radius, linear in the draw, so points crowd
// towards the centre. transform puts the centre on the matrix's
// translation; rotation and scale are ignored.
class PDSphere : public PDomain {
public:
    PDSphere(const core::vector3df& centre, f32 radiusA, f32 radiusB);

    bool within(const core::vector3df& point) const override;
    core::vector3df generate(PSRandom& random) const override;
    void transform(const core::matrix4& matrix) override { m_centre = matrix.getTranslation(); }
    // Shell: the area; else the volume.
    f32 size() const override { return m_size; }
    s32 getType() const override { return EDT_SPHERE; }
    PDomain* copy() const override { return new PDSphere(*this); }

    const core::vector3df& getCentre() const { return m_centre; }

private:
    core::vector3df m_centre;
    SDomainRadii m_radii;
    f32 m_size;
};

} // namespace ps
} // namespace quarn
