#pragma once

#include "quarn/particlesystem/PDAxialDomain.h"

namespace quarn {
namespace ps {

// A solid cylinder (a tube when the inner radius is above 0, a shell when
// the radii are equal) from a base point along an axis. transform rebuilds
// the canonical cylinder of the stored height (along y, centred on the
// origin) and places it, so calls never accumulate.
class PDCylinder : public PDAxialDomain {
public:
    PDCylinder(const core::vector3df& base, const core::vector3df& top, f32 radiusA, f32 radiusB);
    // The canonical cylinder: along y, h long, centred on the origin, solid.
    PDCylinder(f32 height, f32 radius);

    bool within(const core::vector3df& point) const override;
    core::vector3df generate(PSRandom& random) const override;
    void transform(const core::matrix4& matrix) override;
    // Shell: the side area; else the volume.
    f32 size() const override { return m_size; }
    s32 getType() const override { return EDT_CYLINDER; }
    PDomain* copy() const override { return new PDCylinder(*this); }

    const core::vector3df& getBase() const { return m_start; }
    const core::vector3df& getAxis() const { return m_axis; }

private:
    void placeCanonical();
    void computeSize();

    f32 m_height;
};

} // namespace ps
} // namespace quarn
