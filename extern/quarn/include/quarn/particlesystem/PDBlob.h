#pragma once

#include "quarn/particlesystem/PDomain.h"

namespace quarn {
namespace ps {

// A Gaussian cloud about a centre. generate draws normal deviates by the
// polar method; within is a random acceptance by the density, drawn from
// the process-wide C rand (core::crand), not from the particle generator.
// transform puts the centre on the matrix's translation.
class PDBlob : public PDomain {
public:
    PDBlob(const core::vector3df& centre, f32 deviation);

    bool within(const core::vector3df& point) const override;
    core::vector3df generate(PSRandom& random) const override;
    void transform(const core::matrix4& matrix) override { m_centre = matrix.getTranslation(); }
    f32 size() const override { return 1.0f; }
    s32 getType() const override { return EDT_BLOB; }
    PDomain* copy() const override { return new PDBlob(*this); }

private:
    core::vector3df m_centre;
    f32 m_deviation;
    // -0.5 / sigma^2 and 1 / (sigma sqrt(2 pi)), sigma kept off 0.
    f32 m_exponentScale;
    f32 m_densityScale;
};

} // namespace ps
} // namespace quarn
