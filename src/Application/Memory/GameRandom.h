#pragma once

#include <cstdint>

// Presentation randomness (loading images, menus, network timing). Seeded
// from the clock before main; never used for gameplay.
extern uint32_t g_nRandomSeed;

// Advances the seed (seed * 1664525 + 1013904223) and returns its high 16 bits.
int getRand();
// A value from low to high - 1; 0 without advancing the seed when high <= low.
int random(int low, int high);
