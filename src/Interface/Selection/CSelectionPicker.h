#pragma once

#include "Gameplay/Core/Entities/ManagedPtr.h"

#include "quarn/core/aabbox3d.h"
#include "quarn/core/line3d.h"
#include "quarn/core/position2d.h"
#include "quarn/core/vector3d.h"

#include <vector>

class Entity;
namespace quarn {
namespace scene {
class ISceneNode;
}
} // namespace quarn

// The geometry of a tap: the tolerance square of extra rays around it, the
// pick of the best candidate along those rays (an entity other than a
// building outranks a building; among equals the nearest box wins), and
// the selection marker's size and blink. A candidate with a scene node is
// hit through the boxes of the nodes below it, each in its own space, so a
// wide model is hit at its edges and a small one only on itself; one
// without (a headless match) through a world box round its entity.
// Functions of their inputs only, so that the pick can be measured and
// checked against a plain loop.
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
    // its world box, used only without a root node. With one, the nodes
    // below the root are tested (hidden ones too with includeHidden), all
    // but reserved, whose subtree is still walked. Nodes are not owned.
    struct SCandidate {
        ManagedPtr<Entity> entity;
        int priority;
        quarn::core::aabbox3df box;
        quarn::scene::ISceneNode* root = nullptr;
        bool includeHidden = false;
        const quarn::scene::ISceneNode* reserved = nullptr;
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
    // The node below node (children first in order, then their subtrees)
    // whose local box the world ray crosses nearest, by HitDistance in the
    // node's space: replaces bestNode when below bestDistance. A hidden
    // child and its subtree are skipped unless includeHidden; reserved is
    // not tested itself; a node whose transformation cannot be inverted
    // is not hit. Reads the absolute transformations as they stand.
    static void PickedNodeBB(quarn::scene::ISceneNode* node, const quarn::core::line3df& ray, float& bestDistance,
                             quarn::scene::ISceneNode*& bestNode, bool includeHidden,
                             const quarn::scene::ISceneNode* reserved);
    // Brings the absolute transformations of node's ancestors and subtree
    // up to date with their relative ones (a tap comes between frames).
    static void RefreshTransforms(quarn::scene::ISceneNode* node);

    // The marker for a selection radius: UV index (the nearest of the radii
    // 100 to 1000, plus one for the whole-texture rectangle) and edge size.
    static void MarkerSize(float radius, int& uvIndex, float& size);
    // The marker's alpha t ms after its blink began: four pulses over 1.5 s
    // from opaque, then the colour's own alpha.
    static int BlinkAlpha(int elapsedMs, int ownAlpha);
};
