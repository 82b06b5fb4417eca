#pragma once

// A ground unit as the fine grid sees it (the match's per-tick snapshot):
// world position, absolute fine cell, and half size in fine cells.
struct STerrainUnitSnapshot {
    float x;
    float y;
    float fineX;
    float fineY;
    int fineHalfSize;
};
