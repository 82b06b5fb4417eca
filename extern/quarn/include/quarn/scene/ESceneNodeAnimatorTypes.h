#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace scene {

// Animator kinds; the animator factory names 0 to 8.
enum E_SCENE_NODE_ANIMATOR_TYPE : s32 {
    ESNAT_FLY_CIRCLE = 0,
    ESNAT_FLY_STRAIGHT = 1,
    ESNAT_FOLLOW_SPLINE = 2,
    ESNAT_ROTATION = 3,
    ESNAT_TEXTURE = 4,
    ESNAT_DELETION = 5,
    ESNAT_COLLISION_RESPONSE = 6,
    ESNAT_CAMERA_FPS = 7,
    ESNAT_CAMERA_MAYA = 8,
    // An animator that does not say what it is.
    ESNAT_UNKNOWN = 10
};

} // namespace scene
} // namespace quarn
