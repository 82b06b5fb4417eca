#pragma once

#include <cstdint>
#include <vector>

class TerrainGrid;

// What the ground's nodes read of the running level each frame: the match's
// terrain grid, the local player's camera window and fog layer, the command
// cursor's building footprint and the debug switches. The level's ground
// (CLevelGround) fills it before the scene draws; the nodes only read it, so
// they can be driven by a test without a level or a match.
struct SGroundView {
    // Half of v rounded down (toward minus infinity): the offsets between
    // the centred grids, which a render grid narrower than the logical one
    // makes negative.
    static int HalfDown(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

    // The command cursor's place-building state, as the placement grid reads it.
    struct SPlacement {
        bool hasCursor = false;
        bool placing = false;
        // First x, last x, first y, last y: logical tiles, inclusive.
        int rect[4] = {0, -1, 0, -1};
        // One entry per tile of the rectangle, rows first; 0 = free.
        std::vector<uint8_t> collisions;
        float ghostZ = 0.f;
    };

    // The match terrain; null when there is none.
    const TerrainGrid* terrain = nullptr;
    // The terrain record's four sizes: render tiles x, y, playable x, y.
    int terrainSizes[4] = {0, 0, 0, 0};
    // The logical tile window the camera sees: first x, first y, end x, end y.
    int view[4] = {0, 0, 0, 0};
    // The level's tile margins around that window.
    int marginX = 5;
    int marginY = 5;
    // The local controller exists but a scripted flight drives the camera.
    bool scriptedCamera = false;
    // The match's fog of war is on, and the local player's layer in it.
    bool fogOfWar = true;
    int fogSlot = 0;
    // "TERRAIN_RENDER" and "FOW_RENDER".
    bool renderTerrain = true;
    bool renderFog = true;
    SPlacement placement;
};
