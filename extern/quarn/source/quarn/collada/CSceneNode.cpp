/*
 * Puts a node record of a collada database into the scene graph: name, transform, ids and user
 * property come from the record, and an empty record is allowed throughout. It also gathers
 * bounding boxes from the children, in one form that stores a box on the nodes it visits and one
 * const form that just reports it. Plain nodes are descended into, mesh nodes supply the boxes,
 * and other kinds of node are left out.
 */
#include "quarn/collada/CSceneNode.h"

namespace quarn {
namespace collada {

CSceneNode::CSceneNode(const CColladaDatabase& database, const db::SNodeRecord& record)
    : scene::CEmptySceneNode(-1), collada::IObject(database, ""), m_record(record) {
    if (!m_record)
        return;
    if (const char* name = m_record.name())
        setName(name);
    applyRecordTransform();
}

CSceneNode::~CSceneNode() {}

void CSceneNode::applyRecordTransform() {
    setPosition(core::vector3df(m_record.position(0), m_record.position(1), m_record.position(2)));
    setRotation(core::quaternion(m_record.rotation(0), m_record.rotation(1), m_record.rotation(2),
                                 m_record.rotation(3)));
    setScale(core::vector3df(m_record.scale(0), m_record.scale(1), m_record.scale(2)));
}

// An absent record or id gives an empty string and not null, so callers can compare the result
// directly. getUserPropertyStr differs: it answers null.
const c8* CSceneNode::getUID() const {
    const char* id = m_record ? m_record.id() : 0;
    return id ? id : "";
}

const c8* CSceneNode::getScopeID() const {
    const char* id = m_record ? m_record.scopeId() : 0;
    return id ? id : "";
}

const void* CSceneNode::getUserProperty() const { return m_record ? m_record.userProperty().data : 0; }

const c8* CSceneNode::getUserPropertyStr() const {
    if (!m_record)
        return 0;
    const SRecord user = m_record.userProperty();
    return user ? user.text(0) : 0;
}

scene::E_SCENE_NODE_TYPE CSceneNode::getType() const { return asSceneNodeType(ECSNT_NODE); }

// A node without a record has no transform to return to and keeps the current one, but its
// children are still reset.
void CSceneNode::resetTransform(bool recursive) {
    if (m_record)
        applyRecordTransform();
    if (recursive)
        for (scene::ISceneNode* child : getChildren())
            child->resetTransform(true);
}

const core::aabbox3df& CSceneNode::getBoundingBox() const { return m_ownBox; }

void CSceneNode::setBoundingBox(const core::aabbox3df& box) {
    m_ownBox = box;
    markBoxDirty();
}

bool CSceneNode::isMeshNodeType(u32 type) {
    return type == ECSNT_MESH || type == ECSNT_SKINNED_MESH || type == ECSNT_MODULAR_SKINNED_MESH;
}

// The type must be exactly ECSNT_NODE, so a root node, which reports ECSNT_ROOT, gives null
// although it derives from this class.
const CSceneNode* CSceneNode::asColladaNode(const scene::ISceneNode* node) {
    return static_cast<u32>(node->getType()) == ECSNT_NODE ? dynamic_cast<const CSceneNode*>(node) : 0;
}

CSceneNode* CSceneNode::asColladaNode(scene::ISceneNode* node) {
    return static_cast<u32>(node->getType()) == ECSNT_NODE ? dynamic_cast<CSceneNode*>(node) : 0;
}

// Works from the leaves up: a plain child recomputes its own box before it is read here. A node
// with no plain or mesh children keeps its old box.
void CSceneNode::computeBoundingBox() {
    bool found = false;
    core::aabbox3df box;
    for (scene::ISceneNode* child : getChildren()) {
        CSceneNode* node = asColladaNode(child);
        if (node)
            node->computeBoundingBox();
        else if (!isMeshNodeType(static_cast<u32>(child->getType())))
            continue;
        core::aabbox3df childBox = child->getBoundingBox();
        // Brings the child's box into this node's space. A box from 0 to 1 on x under a child
        // moved by 5 counts as 5 to 6.
        child->getRelativeTransformation().transformBoxEx(childBox);
        if (found)
            box.addInternalBox(childBox);
        else
            box = childBox;
        found = true;
    }
    if (found)
        setBoundingBox(box);
}

bool CSceneNode::computeBoundingBox(core::aabbox3df& box) const {
    bool found = false;
    for (const scene::ISceneNode* child : getChildren()) {
        core::aabbox3df childBox;
        if (const CSceneNode* node = asColladaNode(child)) {
            if (!node->computeBoundingBox(childBox))
                continue;
        } else if (isMeshNodeType(static_cast<u32>(child->getType()))) {
            childBox = child->getTransformedBoundingBox();
        } else {
            continue;
        }
        // The first box is copied, not merged, so the initial contents of box cannot widen the
        // result. When nothing is found, box stays as the caller passed it.
        if (found)
            box.addInternalBox(childBox);
        else
            box = childBox;
        found = true;
    }
    return found;
}

} // namespace collada
} // namespace quarn
