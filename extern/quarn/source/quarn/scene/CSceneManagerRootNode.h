#pragma once

#include "quarn/scene/CEmptySceneNode.h"

namespace quarn {
namespace scene {

// The root of a manager's tree: an empty node of its own type, whose
// attributes are its manager's (a scene file's root element carries them).
class CSceneManagerRootNode : public CEmptySceneNode {
public:
    CSceneManagerRootNode();

    E_SCENE_NODE_TYPE getType() const override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;
};

} // namespace scene
} // namespace quarn
