#pragma once

// The square-spiral walker of the free-spot searches: legs of 1, 1, 2, 2,
// 3, 3, ... cells turning +x, +y, -x, -y around its first cell.
struct Melc {
    int direction;
    int x;
    int y;
    int leg;
    int firstCount;
    int secondCount;

    Melc() { Start(0, 0); }
    void Start(int startX, int startY);
    // Returns the current cell, then moves step cells along the spiral.
    void NextPoint(int& outX, int& outY, int step);
};
