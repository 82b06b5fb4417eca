#pragma once

#include "quarn/scene/CEmptySceneNode.h"

namespace quarn {
namespace scene {

// The root of a manager's tree: an empty node of its own type.
class CSceneManagerRootNode : public CEmptySceneNode {
public:
    CSceneManagerRootNode();

    E_SCENE_NODE_TYPE getType() const override;
};

} // namespace scene
} // namespace quarn
