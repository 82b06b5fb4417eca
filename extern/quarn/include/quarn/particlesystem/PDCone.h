#pragma once

#include "quarn/particlesystem/PDAxialDomain.h"

namespace quarn {
namespace ps {

// A cone from its apex along an axis to its base, between two radii at the
// base (a shell when they are equal); the cross-section grows linearly from
// the apex. transform leaves the cone where it was built.
class PDCone : public PDAxialDomain {
public:
    PDCone(const core::vector3df& apex, const core::vector3df& baseCentre, f32 radiusA, f32 radiusB);

    bool within(const core::vector3df& point) const override;
    core::vector3df generate(PSRandom& random) const override;
    void transform(const core::matrix4&) override {}
    // Shell: the side area; else the volume between the two radii.
    f32 size() const override { return m_size; }
    s32 getType() const override { return EDT_CONE; }
    PDomain* copy() const override { return new PDCone(*this); }
};

} // namespace ps
} // namespace quarn
