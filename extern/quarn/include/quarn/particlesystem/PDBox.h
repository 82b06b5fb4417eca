#pragma once

#include "quarn/particlesystem/PDomain.h"

namespace quarn {
namespace ps {

// An axis-aligned box of a base extent. transform re-centres the box of its
// base extent on the origin before placing it, so calls never accumulate
// and a box built from corners away from the origin ends up centred on the
// matrix's translation. Points are drawn along the (turned) edges; within
// tests the stored corners component by component, faces included, even
// after a rotation.
class PDBox : public PDomain {
public:
    PDBox(const core::vector3df& a, const core::vector3df& b);
    // The box of the three extents centred on the origin.
    PDBox(f32 x, f32 y, f32 z);

    bool within(const core::vector3df& point) const override;
    core::vector3df generate(PSRandom& random) const override;
    void transform(const core::matrix4& matrix) override;
    // The sum of the three edge lengths, not the volume.
    f32 size() const override { return m_size; }
    s32 getType() const override { return EDT_BOX; }
    PDomain* copy() const override { return new PDBox(*this); }

    const core::vector3df& getMin() const { return m_min; }
    const core::vector3df& getMax() const { return m_max; }

private:
    core::vector3df m_min;
    core::vector3df m_max;
    core::vector3df m_extent;
    f32 m_size;
    core::vector3df m_baseExtent;
    core::vector3df m_u;
    core::vector3df m_v;
    core::vector3df m_w;
};

} // namespace ps
} // namespace quarn
