#pragma once

#include "quarn/scene/ISceneNode.h"

namespace quarn {
namespace scene {

// A grouping node that keeps a transformation matrix of its own besides the
// node's local transform.
class IDummyTransformationSceneNode : public ISceneNode {
public:
    using ISceneNode::ISceneNode;

    // Writable: edits reach the dummy's matrix only, not the node's transform.
    virtual core::matrix4& getRelativeTransformationMatrix() = 0;
    // Keeps M and sets position, rotation and scale from it.
    virtual void setRelativeTransformationMatrix(const core::matrix4& matrix) = 0;
};

} // namespace scene
} // namespace quarn
