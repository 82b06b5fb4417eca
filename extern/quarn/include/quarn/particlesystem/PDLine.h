#pragma once

#include "quarn/particlesystem/PDomain.h"

namespace quarn {
namespace ps {

// The segment from a start to an end. within accepts the ray from the start
// along the segment's direction (no bound at the far end); a line of length
// 0 holds its start only. transform moves the start by the matrix and turns
// the direction; the length stays.
class PDLine : public PDomain {
public:
    PDLine(const core::vector3df& start, const core::vector3df& end);

    bool within(const core::vector3df& point) const override;
    core::vector3df generate(PSRandom& random) const override { return m_start + m_delta * random.Randf(); }
    void transform(const core::matrix4& matrix) override;
    f32 size() const override { return m_length; }
    s32 getType() const override { return EDT_LINE; }
    PDomain* copy() const override { return new PDLine(*this); }

private:
    core::vector3df m_start;
    core::vector3df m_delta;
    // The unit direction; the delta itself when its length is 0.
    core::vector3df m_direction;
    f32 m_length;
};

} // namespace ps
} // namespace quarn
