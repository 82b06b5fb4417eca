#pragma once

namespace quarn {
namespace scene {

// What kind of animation an animated mesh carries; meshes animated by other
// means than frame lists (the asset layer's) bring their own values.
enum E_ANIMATED_MESH_TYPE {
    // Frames only, or nothing known.
    EAMT_UNKNOWN = 0
};

} // namespace scene
} // namespace quarn
