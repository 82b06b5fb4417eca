#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace ps {

// The per-system generator of the particle framework: the minimal standard
// generator (state x 48271 mod 2^31 - 1) in Schrage's form, so the product
// never leaves signed 32-bit range. Every draw of a system comes from its own
// generator; the number and order of draws per hook are fixed, because every
// later draw of the system depends on them. Presentation only: nothing of the
// match ever reads it.
class PSRandom {
public:
    static constexpr s32 DefaultSeed = 123456789;

    explicit PSRandom(s32 seed = DefaultSeed) : m_state(seed) {}

    // The state stays in 1 .. 2^31 - 2 for any seed in that range.
    void setState(s32 state) { m_state = state; }
    s32 getState() const { return m_state; }

    // One step; the new state over 2^31 - 1, in double and rounded to float:
    // in (0, 1], and exactly 1 for the 64 highest states.
    f32 Randf() {
        const s32 hi = m_state / 44488;
        const s32 lo = m_state % 44488;
        m_state = 48271 * lo - 3399 * hi;
        if (m_state < 0)
            m_state += 2147483647;
        return (f32)((f64)m_state / 2147483647.0);
    }

private:
    s32 m_state;
};

} // namespace ps
} // namespace quarn
