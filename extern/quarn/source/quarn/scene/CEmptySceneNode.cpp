/*
 * A node that draws nothing and is not culled automatically, of use as a parent that carries a
 * transform; a clone takes over its id and box along with what cloneMembers copies.
 */
#include "quarn/scene/CEmptySceneNode.h"

namespace quarn {
namespace scene {

CEmptySceneNode::CEmptySceneNode(s32 id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)) {
    setAutomaticCulling(ECT_NONE);
}

void CEmptySceneNode::render(void*) {}

const core::aabbox3df& CEmptySceneNode::getBoundingBox() const { return m_box; }

E_SCENE_NODE_TYPE CEmptySceneNode::getType() const { return ESNT_EMPTY; }

ISceneNode* CEmptySceneNode::clone() {
    CEmptySceneNode* copy = new CEmptySceneNode(getID());
    copy->cloneMembers(this);
    copy->m_box = m_box;
    return copy;
}

} // namespace scene
} // namespace quarn
