#pragma once

#include "quarn/scene/IDummyTransformationSceneNode.h"

namespace quarn {
namespace scene {

// The dummy transformation node: a grouping node with its own matrix. The
// node's relative matrix is rebuilt from position, rotation and scale, so a
// shear given to setRelativeTransformationMatrix stays in the dummy's matrix.
class CDummyTransformationSceneNode : public IDummyTransformationSceneNode {
public:
    explicit CDummyTransformationSceneNode(s32 id);

    void render(void* renderData) override;
    const core::aabbox3df& getBoundingBox() const override;
    E_SCENE_NODE_TYPE getType() const override;
    ISceneNode* clone() override;

    core::matrix4& getRelativeTransformationMatrix() override;
    void setRelativeTransformationMatrix(const core::matrix4& matrix) override;

private:
    core::matrix4 m_matrix;
    core::aabbox3df m_box;
};

} // namespace scene
} // namespace quarn
