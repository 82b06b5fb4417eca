#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace scene {

// How the scene manager culls a node; any other value never culls.
enum E_CULLING_TYPE : s32 {
    ECT_NONE = 0,
    // The node's world box against the frustum's box.
    ECT_BOX = 1,
    // The box, then the six frustum planes.
    ECT_FRUSTUM_BOX = 2,
    // The box, then the left, right and far planes.
    ECT_FRUSTUM_BOX_3 = 8
};

// Serialised names by position (so "frustum_sphere" reads back as 3 and
// "frustum_box_3" as 4; 8 has no name); null-terminated.
inline const c8* const AutomaticCullingNames[] = {"false", "box", "frustum_box", "frustum_sphere", "frustum_box_3", 0};

} // namespace scene
} // namespace quarn
