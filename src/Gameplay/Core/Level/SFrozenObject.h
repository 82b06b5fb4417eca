#pragma once

class CGameObject;

// The remembered image of an enemy building that died or lost its scene
// object under the fog: the object stays on the map, frozen, until the
// local player sees its tile again or allies with its owner. The level's
// list owns the record, not the object (which frees itself once unfrozen).
struct SFrozenObject {
    CGameObject* object = nullptr;
    // The entity's tile when it was frozen (-1 never placed).
    int tile = -1;
    int owner = 0;
    int radius = 0;
};
