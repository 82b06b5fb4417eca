/*
 * A node that draws nothing and takes its local transform as a whole matrix. The setter stores the
 * matrix for the getter and also feeds it to the base node, whose update works from its own
 * values.
 */
#include "quarn/scene/CDummyTransformationSceneNode.h"

namespace quarn {
namespace scene {

CDummyTransformationSceneNode::CDummyTransformationSceneNode(s32 id)
    : IDummyTransformationSceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                                    core::vector3df(1, 1, 1)) {
    setAutomaticCulling(ECT_NONE);
}

void CDummyTransformationSceneNode::render(void*) {}

const core::aabbox3df& CDummyTransformationSceneNode::getBoundingBox() const { return m_box; }

E_SCENE_NODE_TYPE CDummyTransformationSceneNode::getType() const { return ESNT_DUMMY_TRANSFORMATION; }

ISceneNode* CDummyTransformationSceneNode::clone() {
    CDummyTransformationSceneNode* copy = new CDummyTransformationSceneNode(getID());
    copy->cloneMembers(this);
    copy->m_matrix = m_matrix;
    copy->m_box = m_box;
    return copy;
}

// Writing through this reference changes only m_matrix; a new transform has to go through the
// setter, which also calls setLocalTransformFrom.
core::matrix4& CDummyTransformationSceneNode::getRelativeTransformationMatrix() { return m_matrix; }

void CDummyTransformationSceneNode::setRelativeTransformationMatrix(const core::matrix4& matrix) {
    m_matrix = matrix;
    // The node's own relative matrix is rebuilt from these on the next update.
    setLocalTransformFrom(matrix);
}

} // namespace scene
} // namespace quarn
