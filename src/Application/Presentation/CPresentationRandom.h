#pragma once

#include <cstdint>

// The presentation's random numbers: loading images, menus, network timing.
// Seeded from the clock before main, so every start differs. The match draws
// from its own synchronised generator; nothing that changes the match may
// draw from this one, and simulation code does not link it.
class CPresentationRandom {
public:
    // Advances the seed (seed * 1664525 + 1013904223, modulo 2^32) and
    // returns its high 16 bits: 0 to 65535.
    static int getRand();
    // A value from low to high - 1; 0 without advancing the seed when
    // high <= low.
    static int random(int low, int high);

    static uint32_t getSeed() { return s_seed; }
    // Replays a sequence (tests, demo scripts).
    static void setSeed(uint32_t seed) { s_seed = seed; }

private:
    static uint32_t advance();

    static uint32_t s_seed;
};
