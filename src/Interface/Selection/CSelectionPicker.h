#pragma once

#include "Gameplay/Core/Entities/ManagedPtr.h"

#include "quarn/core/aabbox3d.h"
#include "quarn/core/line3d.h"
#include "quarn/core/position2d.h"
#include "quarn/core/vector3d.h"

#include <vector>

class Entity;

// The geometry of a tap: the tolerance square of extra rays around it, the
// pick of the best candidate box along those rays (an entity other than a
// building outranks a building; among equals the nearest box wins), and
// the selection marker's size and blink. Pure functions of their inputs, so
// that the pick can be measured and checked against a plain loop.
class CSelectionPicker {
public:
    // The touch-size design settings and the screen.
    struct STouch {
        int screenWidth = 1024;
        int screenHeight = 600;
        float hiResBig = 40.f;  // "TOUCH_SIZE_HI_RES_BIG"
        float hiResSmall = 0.f; // "TOUCH_SIZE_HI_RES_SMALL"
        float lowRes = 18.f;    // "TOUCH_SIZE_LOW_RES"
    };
    // One pickable object: its entity, its rank (1 building, 2 other) and
    // its world box.
    struct SCandidate {
        ManagedPtr<Entity> entity;
        int priority;
        quarn::core::aabbox3df box;
    };
    enum { PRIORITY_BUILDING = 1, PRIORITY_UNIT = 2, LARGE_SCREEN = 719 };

    // Half the tolerance square's edge, g.
    static int TouchGap(const STouch& touch);
    // The screen points whose rays the pick casts after the tap's own: 4, or
    // 8 on a tall screen (or a wide one with a small touch size set).
    static std::vector<quarn::core::position2di> ExtraRayPoints(const quarn::core::position2di& tap,
                                                                 const STouch& touch);
    // The candidate the rays pick, -1 for none. The first ray is the tap's.
    static int Pick(const std::vector<SCandidate>& candidates, const std::vector<quarn::core::line3df>& rays);
    // Whether the segment crosses the box, and then the squared distance
    // used to rank it: the farthest of the box's corners from the start.
    static bool HitDistance(const quarn::core::aabbox3df& box, const quarn::core::line3df& ray, float& distance);

    // The marker for a selection radius: UV index (the nearest of the radii
    // 100 to 1000, plus one for the whole-texture rectangle) and edge size.
    static void MarkerSize(float radius, int& uvIndex, float& size);
    // The marker's alpha t ms after its blink began: four pulses over 1.5 s
    // from opaque, then the colour's own alpha.
    static int BlinkAlpha(int elapsedMs, int ownAlpha);
};
