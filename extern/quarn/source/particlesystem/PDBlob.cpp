#include "quarn/particlesystem/PDBlob.h"

#include "quarn/core/crand.h"

#include <cmath>

namespace quarn {
namespace ps {

namespace {

// One normal deviate pair's first value by the polar method: two fresh
// draws per attempt until the point lies inside the unit disc and off its
// centre.
void polarPair(PSRandom& random, f32& x, f32& y, f32& factor) {
    f32 s;
    do {
        x = 2.0f * random.Randf() - 1.0f;
        y = 2.0f * random.Randf() - 1.0f;
        s = x * x + y * y;
    } while (s > 1.0f || s == 0.0f);
    factor = std::sqrt(-2.0f * std::log(s) / s);
}

} // namespace

PDBlob::PDBlob(const core::vector3df& centre, f32 deviation) : m_centre(centre), m_deviation(deviation) {
    const f32 kept = deviation + 1e-12f;
    m_exponentScale = -0.5f / (kept * kept);
    m_densityScale = 0.3989423f / kept;
}

bool PDBlob::within(const core::vector3df& point) const {
    const f32 distanceSQ = (point - m_centre).getLengthSQ();
    return std::exp(m_exponentScale * distanceSQ) * m_densityScale >
           (f32)core::crand() * (1.0f / (f32)core::CRAND_MAX);
}

core::vector3df PDBlob::generate(PSRandom& random) const {
    f32 x1, y1, f1, x2, y2, f2;
    polarPair(random, x1, y1, f1);
    polarPair(random, x2, y2, f2);
    return m_centre + core::vector3df(f1 * x1, f1 * y1, f2 * x2) * m_deviation;
}

} // namespace ps
} // namespace quarn
