#pragma once

#include "quarn/scene/ICameraSceneNode.h"

namespace quarn {
namespace scene {

// The node as a camera when it says it is one (its type) and is one (its
// class); null otherwise. Camera animators leave every other node alone.
inline ICameraSceneNode* cameraOf(ISceneNode* node) {
    if (!node || node->getType() != ESNT_CAMERA)
        return 0;
    return dynamic_cast<ICameraSceneNode*>(node);
}

} // namespace scene
} // namespace quarn
