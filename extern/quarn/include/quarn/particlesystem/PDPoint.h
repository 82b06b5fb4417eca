#pragma once

#include "quarn/particlesystem/PDomain.h"

namespace quarn {
namespace ps {

// One point. transform adds the matrix's translation to it (the rotation is
// ignored), so repeated calls accumulate.
class PDPoint : public PDomain {
public:
    explicit PDPoint(const core::vector3df& point) : m_point(point) {}

    bool within(const core::vector3df& point) const override { return point == m_point; }
    core::vector3df generate(PSRandom&) const override { return m_point; }
    void transform(const core::matrix4& matrix) override { m_point += matrix.getTranslation(); }
    f32 size() const override { return 1.0f; }
    s32 getType() const override { return EDT_POINT; }
    PDomain* copy() const override { return new PDPoint(*this); }

private:
    core::vector3df m_point;
};

} // namespace ps
} // namespace quarn
