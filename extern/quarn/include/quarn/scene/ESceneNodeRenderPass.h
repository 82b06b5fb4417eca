#pragma once

namespace quarn {
namespace scene {

// The list a registration goes to; the values are the frame's step order.
enum E_SCENE_NODE_RENDER_PASS {
    ESNRP_CAMERA = 0,
    ESNRP_LIGHT = 1,
    ESNRP_SKY_BOX = 2,
    // Solid or transparent, by the blending of the material's first pass.
    ESNRP_AUTOMATIC = 3,
    ESNRP_SOLID = 4,
    // Collected, never drawn; emptied at the end of each frame.
    ESNRP_RENDER_DATA_UNDRAWN = 5,
    ESNRP_RENDER_DATA_SORTED = 6,
    ESNRP_SHADOW_RECEIVER = 7,
    ESNRP_TRANSPARENT = 8,
    ESNRP_NONE = 9
};

} // namespace scene
} // namespace quarn
