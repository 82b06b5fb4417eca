/*
 * Holds the whole state of a spiral walk between calls, so each NextPoint hands out one cell and
 * prepares the next.
 */
#include "Gameplay/Core/Terrain/Grid/Melc.h"

namespace {
const int kDirections[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
}

void Melc::Start(int startX, int startY) {
    direction = 0;
    x = startX;
    y = startY;
    leg = 1;
    firstCount = 0;
    secondCount = 0;
}

void Melc::NextPoint(int& outX, int& outY, int step) {
    outX = x;
    outY = y;
    x += kDirections[direction][0] * step;
    y += kDirections[direction][1] * step;
    if (firstCount < leg) {
        if (++firstCount == leg)
            direction = (direction + 1) & 3;
    } else if (secondCount < leg) {
        // Two legs share each length: from (0, 0) with step 1 come (1, 0), (1, 1), (0, 1), (-1,
        // 1).
        if (++secondCount == leg) {
            ++leg;
            firstCount = 0;
            secondCount = 0;
            direction = (direction + 1) & 3;
        }
    }
}
