#pragma once

#include "quarn/core/quarnTypes.h"

// The match's synced random generator. Every peer, a replay and a restored
// save draw the same sequence from the same seed, so nothing but gameplay
// may draw from it; presentation randomness has a generator of its own that
// simulation code never sees.
class CMatchRandom {
public:
    explicit CMatchRandom(quarn::u32 seed = 0) : m_seed(seed) {}

    quarn::u32 GetSeed() const { return m_seed; }
    void SetSeed(quarn::u32 seed) { m_seed = seed; }

    // Advances the state (seed * 1664525 + 1013904223, modulo 2^32) and
    // returns its high 16 bits, 0 to 65535.
    quarn::u32 Next() {
        m_seed = m_seed * 1664525u + 1013904223u;
        return m_seed >> 16;
    }

    // A draw below n: (seed >> 16) % n, taken after the update. A bound of 0
    // or less still advances the state, so that every peer stays in step,
    // and yields 0.
    int Below(int n) {
        const quarn::u32 high = Next();
        if (n <= 0)
            return 0;
        return (int)(high % (quarn::u32)n);
    }

private:
    quarn::u32 m_seed;
};
