#pragma once

#include "quarn/scene/ISceneNode.h"

namespace quarn {
namespace scene {

// A grouping node without geometry: draws nothing, never culled, and passes
// animation and registration on to its children.
class CEmptySceneNode : public ISceneNode {
public:
    // At the origin, unrotated, unit scale.
    explicit CEmptySceneNode(s32 id);

    void render(void* renderData) override;
    // (-1, -1, -1) to (1, 1, 1).
    const core::aabbox3df& getBoundingBox() const override;
    E_SCENE_NODE_TYPE getType() const override;
    // Settings, children and animators; no parent, no scene manager.
    ISceneNode* clone() override;

private:
    core::aabbox3df m_box;
};

} // namespace scene
} // namespace quarn
