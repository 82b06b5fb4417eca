// The scene node: tree, lazy transforms, animator lists, lookups and the
// attribute form.
//
// Transform caches. getRelativeTransformation rebuilds the local matrix only
// when a setter marked it, and only the translation when the position alone
// moved. updateAbsolutePosition recomputes the world matrix only when the
// node (bits 0x5E) or its parent's matrix changed; identity flags skip the
// product, which is the affine form that never reads the fourth column.
// ESNF_ABSOLUTE_CHANGED stays set for the whole of the node's onAnimate, so
// every descendant sees it in the same pass, and is cleared at its end.
//
// The rotation matrix of a quaternion is written exactly as laid out below
// (m1 = 2XY - 2ZW, m4 = 2XY + 2ZW, ...), the transpose of the textbook
// column-vector matrix; the matrix-to-quaternion rule reads it back the same
// way, so a decomposition of a rebuilt matrix gives the stored rotation.
//
// Walks that run outside code. Animators may add or remove animators, and
// detach children or the node itself, from inside animateNode. The node
// therefore holds itself and the running animator for the call, removals
// during an animator walk only clear the list cell (the walk erases cleared
// cells when it ends), and children are visited from a counted snapshot, in
// which a child that left the node meanwhile is skipped.
//
// Cycles. addChild refuses the node's own ancestors (a cycle would make every
// walk endless); setParent asserts it.

#include "quarn/scene/ISceneNode.h"

#include "CChildSnapshot.h"

#include "quarn/core/Printer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/attributes/SAttributeReadWriteOptions.h"
#include "quarn/scene/ISceneNodeAnimator.h"
#include "quarn/scene/ITriangleSelector.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace quarn {
namespace scene {

namespace {

// "Camera Offset" and "Rendering Layer" travel only in this mode.
const s32 OptionsWithCameraAndLayer = 2;
const f32 DegreesToRadians = 0.017453294f;

bool equalsIgnoringAsciiCase(const c8* a, const c8* b) {
    if (!a || !b)
        return false;
    for (;; ++a, ++b) {
        c8 ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z')
            ca = (c8)(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = (c8)(cb - 'A' + 'a');
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

// out = parent x relative for affine matrices; neither may be out.
void multiplyAffine(core::matrix4& out, const core::matrix4& p, const core::matrix4& r) {
    const f32* P = p.pointer();
    const f32* R = r.pointer();
    f32* o = out.pointer();
    for (s32 row = 0; row < 3; ++row)
        for (s32 c = 0; c < 3; ++c)
            o[4 * row + c] = P[c] * R[4 * row] + P[4 + c] * R[4 * row + 1] + P[8 + c] * R[4 * row + 2];
    for (s32 c = 0; c < 3; ++c)
        o[12 + c] = P[c] * R[12] + P[4 + c] * R[13] + P[8 + c] * R[14] + P[12 + c];
    o[3] = o[7] = o[11] = 0.0f;
    o[15] = 1.0f;
}

template <class Node, class Predicate>
Node* findInSubtree(Node* node, const Predicate& matches) {
    if (matches(node))
        return node;
    for (ISceneNode* child : node->getChildren()) {
        if (Node* found = findInSubtree<Node>(child, matches))
            return found;
    }
    return 0;
}

} // namespace

ISceneNode::ISceneNode(s32 id, const core::vector3df& position, const core::quaternion& rotation,
                       const core::vector3df& scale)
    : m_flags(ESNF_INITIAL), m_animatorWalks(0), m_animatorsToCompact(false), m_parent(0), m_position(position),
      m_rotation(rotation), m_scale(scale), m_automaticCulling(ECT_NONE), m_id(id), m_sceneManager(0),
      m_triangleSelector(0), m_gameData(0), m_cameraOffset(0.0f), m_renderingLayer(0) {
    updateAbsolutePosition(false);
}

ISceneNode::~ISceneNode() {
    removeAll();
    if (m_triangleSelector)
        m_triangleSelector->drop();
    // Empty after the last drop (onDelete); not when the destructor was
    // called directly, and those animators must not leak.
    releaseAnimators(m_bindedAnimators);
    releaseAnimators(m_animators);
}

void ISceneNode::onDelete() {
    removeBindedAnimators();
    removeAnimators();
}

bool ISceneNode::onRegisterSceneNode() { return true; }

void ISceneNode::onAnimate(u32 timeMs) {
    if (hasFlag(ESNF_ANIMATE_VISIBLE_ONLY) && !hasFlag(ESNF_VISIBLE))
        return;
    if (!hasFlag(ESNF_ANIMATED))
        return;
    // An animator may release the last reference to this node.
    grab();
    if (!m_animators.empty())
        runAnimators(timeMs, true);
    updateAbsolutePosition(false);
    if (!m_children.empty()) {
        const CChildSnapshot children(m_children);
        for (s32 i = 0; i < children.size(); ++i)
            children[i]->prefetchTransforms();
        for (s32 i = 0; i < children.size(); ++i)
            if (children[i]->getParent() == this)
                children[i]->onAnimate(timeMs);
    }
    m_flags &= ~ESNF_ABSOLUTE_CHANGED;
    drop();
}

// The walk's next nodes are scattered over the heap: asking for their
// flags and matrices ahead lets those misses overlap instead of coming one
// node at a time.
void ISceneNode::prefetchTransforms() const {
    __builtin_prefetch(&m_flags);
    __builtin_prefetch(&m_absoluteTransformation);
    __builtin_prefetch(reinterpret_cast<const c8*>(&m_absoluteTransformation) + 64);
    __builtin_prefetch(&m_relativeTransformation);
    __builtin_prefetch(reinterpret_cast<const c8*>(&m_relativeTransformation) + 64);
    __builtin_prefetch(&m_children);
}

void ISceneNode::onUpdateTime(u32 timeMs) {
    if (!hasFlag(ESNF_VISIBLE) || !hasFlag(ESNF_ANIMATED))
        return;
    grab();
    runAnimators(timeMs, false);
    if (!m_children.empty()) {
        const CChildSnapshot children(m_children);
        for (s32 i = 0; i < children.size(); ++i)
            if (children[i]->getParent() == this)
                children[i]->onUpdateTime(timeMs);
    }
    drop();
}

void ISceneNode::runAnimators(u32 timeMs, bool animate) {
    beginAnimatorWalk();
    for (ISceneNodeAnimator* animator : m_animators) {
        if (!animator)
            continue;
        animator->grab();
        if (animate)
            animator->animateNode(this, timeMs);
        else
            animator->updateTime(timeMs);
        animator->drop();
    }
    endAnimatorWalk();
}

bool ISceneNode::offerEventToAnimators(const SEvent& event) {
    // The animator may release the last reference to this node, or to itself.
    grab();
    beginAnimatorWalk();
    bool absorbed = false;
    for (ISceneNodeAnimator* animator : m_animators) {
        if (!animator || !animator->isEventReceiverEnabled())
            continue;
        animator->grab();
        absorbed = animator->onEvent(event);
        animator->drop();
        if (absorbed)
            break;
    }
    endAnimatorWalk();
    drop();
    return absorbed;
}

void ISceneNode::beginAnimatorWalk() { ++m_animatorWalks; }

void ISceneNode::endAnimatorWalk() {
    if (--m_animatorWalks == 0 && m_animatorsToCompact)
        compactAnimators();
}

void ISceneNode::compactAnimators() {
    m_animators.remove(static_cast<ISceneNodeAnimator*>(0));
    m_bindedAnimators.remove(static_cast<ISceneNodeAnimator*>(0));
    m_animatorsToCompact = false;
}

s32 ISceneNode::getRenderVertexCount(void*) const { return -1; }

const c8* ISceneNode::getName() const { return m_name.c_str(); }

void ISceneNode::setName(const c8* name) {
    QUARN_ASSERT(name);
    m_name = name;
}

void ISceneNode::setName(const core::stringc& name) { m_name = name; }

const core::aabbox3df& ISceneNode::getTransformedBoundingBox() const {
    if (hasFlag(ESNF_BOX_DIRTY)) {
        m_transformedBoundingBox = getBoundingBox();
        m_absoluteTransformation.transformBoxEx(m_transformedBoundingBox);
        m_flags &= ~ESNF_BOX_DIRTY;
    }
    return m_transformedBoundingBox;
}

const core::matrix4& ISceneNode::getAbsoluteTransformation() const { return m_absoluteTransformation; }

const core::matrix4& ISceneNode::getRelativeTransformation() const {
    const u32 changed = m_flags & ESNF_LOCAL_CHANGED_MASK;
    if (!changed)
        return m_relativeTransformation;
    core::matrix4& m = m_relativeTransformation;
    if (changed != ESNF_POSITION_CHANGED) {
        // Used as stored, not normalised; the flag stays clear even for the
        // unit quaternion.
        m_rotation.getMatrix(m);
        if (m_scale != core::vector3df(1.0f, 1.0f, 1.0f)) {
            for (s32 i = 0; i < 3; ++i) {
                m[0 + i] *= m_scale.X;
                m[4 + i] *= m_scale.Y;
                m[8 + i] *= m_scale.Z;
            }
        }
    }
    m.setTranslation(m_position);
    m_flags = (m_flags & ~ESNF_LOCAL_CHANGED_MASK) | ESNF_RELATIVE_CHANGED;
    return m;
}

void ISceneNode::setLocalTransformFrom(const core::matrix4& matrix) {
    setPosition(matrix.getTranslation());
    // The rows as given: a scaled matrix still yields the rotation once the
    // result is normalised.
    setRotation(core::quaternion(matrix));
    setScale(matrix.getScale());
}

void ISceneNode::setRelativeTransformation(const core::matrix4& relative) {
    setLocalTransformFrom(relative);
    m_relativeTransformation = relative;
    m_flags = (m_flags & ~ESNF_LOCAL_CHANGED_MASK) | ESNF_RELATIVE_CHANGED;
}

void ISceneNode::setAbsoluteTransformation(const core::matrix4& absolute) {
    m_absoluteTransformation = absolute;
    core::matrix4 relative(absolute);
    if (m_parent && !m_parent->getAbsoluteTransformation().getDefinitelyIdentityMatrix()) {
        // A singular parent leaves no inverse to take; the identity stands in
        // so the node keeps a defined transform (the matrix as given).
        core::matrix4 inverse;
        if (!m_parent->getAbsoluteTransformation().getInverse(inverse))
            inverse.makeIdentity();
        if (absolute.getDefinitelyIdentityMatrix())
            relative = inverse;
        else
            relative.setbyproduct(inverse, absolute);
    }
    m_relativeTransformation = relative;
    decompose(relative);
    m_flags |= ESNF_ABSOLUTE_CHANGED;
}

void ISceneNode::decompose(const core::matrix4& relative) {
    m_position = relative.getTranslation();
    m_scale = relative.getScale();
    // The rotation comes from the rows divided by their lengths; a zero row
    // has no direction to keep and stays as it is.
    core::matrix4 rotation(relative);
    const f32 lengths[3] = {m_scale.X, m_scale.Y, m_scale.Z};
    for (s32 row = 0; row < 3; ++row) {
        if (lengths[row] == 0.0f)
            continue;
        for (s32 c = 0; c < 3; ++c)
            rotation[4 * row + c] = relative[4 * row + c] / lengths[row];
    }
    m_rotation = rotation;
}

void ISceneNode::setVisible(bool visible) { setFlag(ESNF_VISIBLE, visible); }

s32 ISceneNode::getID() const { return m_id; }

void ISceneNode::setID(s32 id) { m_id = id; }

const c8* ISceneNode::getUID() const { return ""; }

const c8* ISceneNode::getScopeID() const { return ""; }

bool ISceneNode::isAncestorOrSelf(const ISceneNode* node) const {
    for (const ISceneNode* n = this; n; n = n->m_parent)
        if (n == node)
            return true;
    return false;
}

void ISceneNode::addChild(ISceneNode* child) {
    if (!child || child == this)
        return;
    if (isAncestorOrSelf(child)) {
        os::Printer::log("scene node: refused to add an ancestor as a child", child->getName(), ELL_WARNING);
        return;
    }
    child->grab();
    child->remove();
    m_children.pushBack(child);
    child->setParent(this);
}

void ISceneNode::setParent(ISceneNode* parent) {
    grab();
    remove();
    // A parent below this node would close a loop in the tree.
    QUARN_ASSERT(!parent || !parent->isAncestorOrSelf(this));
    m_parent = parent;
    m_flags |= ESNF_PARENT_CHANGED;
    if (parent && parent->m_sceneManager != m_sceneManager)
        setSceneManager(parent->m_sceneManager);
    drop();
}

bool ISceneNode::removeChild(ISceneNode* child) {
    if (!child || child->m_parent != this)
        return false;
    if (child->isLinked())
        m_children.unlink(child);
    child->m_parent = 0;
    child->drop();
    return true;
}

void ISceneNode::removeAll() {
    while (ISceneNode* child = m_children.front()) {
        m_children.unlink(child);
        child->m_parent = 0;
        child->drop();
    }
}

void ISceneNode::remove() {
    if (m_parent)
        m_parent->removeChild(this);
}

void ISceneNode::setSceneManager(CSceneManager* manager) {
    m_sceneManager = manager;
    for (ISceneNode* child : m_children)
        child->setSceneManager(manager);
    onChangedSceneManager();
}

void ISceneNode::addAnimator(ISceneNodeAnimator* animator) {
    if (!animator)
        return;
    m_animators.push_back(animator);
    animator->grab();
    animator->onBind(this);
}

bool ISceneNode::releaseAnimator(AnimatorList& list, ISceneNodeAnimator* animator) {
    for (AnimatorList::iterator it = list.begin(); it != list.end(); ++it) {
        if (*it != animator)
            continue;
        animator->onUnbind(this);
        if (m_animatorWalks > 0) {
            *it = 0;
            m_animatorsToCompact = true;
        } else {
            list.erase(it);
        }
        animator->drop();
        return true;
    }
    return false;
}

void ISceneNode::releaseAnimators(AnimatorList& list) {
    // Counted as a walk: an onUnbind that removes animators only clears cells.
    beginAnimatorWalk();
    for (ISceneNodeAnimator*& cell : list) {
        ISceneNodeAnimator* animator = cell;
        if (!animator)
            continue;
        cell = 0;
        m_animatorsToCompact = true;
        animator->onUnbind(this);
        animator->drop();
    }
    endAnimatorWalk();
}

void ISceneNode::removeAnimator(ISceneNodeAnimator* animator) {
    if (animator)
        releaseAnimator(m_animators, animator);
}

void ISceneNode::removeAnimators() { releaseAnimators(m_animators); }

void ISceneNode::addBindedAnimator(ISceneNodeAnimator* animator) {
    if (!animator)
        return;
    for (ISceneNodeAnimator* held : m_bindedAnimators)
        if (held == animator)
            return;
    animator->grab();
    m_bindedAnimators.push_back(animator);
}

void ISceneNode::removeBindedAnimator(ISceneNodeAnimator* animator) {
    if (animator)
        releaseAnimator(m_bindedAnimators, animator);
}

void ISceneNode::removeBindedAnimators() { releaseAnimators(m_bindedAnimators); }

boost::intrusive_ptr<video::CMaterial> ISceneNode::getMaterial(u32) const {
    return boost::intrusive_ptr<video::CMaterial>();
}

u32 ISceneNode::getMaterialCount() const { return 0; }

void ISceneNode::notifyMaterialChanged() {}

const core::vector3df& ISceneNode::getScale() const { return m_scale; }

void ISceneNode::setScale(const core::vector3df& scale) {
    m_scale = scale;
    m_flags |= ESNF_SCALE_CHANGED;
}

const core::quaternion& ISceneNode::getRotation() const { return m_rotation; }

void ISceneNode::setRotation(const core::quaternion& rotation) {
    m_rotation = rotation;
    m_flags |= ESNF_ROTATION_CHANGED;
}

const core::vector3df& ISceneNode::getPosition() const { return m_position; }

void ISceneNode::setPosition(const core::vector3df& position) {
    m_position = position;
    m_flags |= ESNF_POSITION_CHANGED;
}

const void* ISceneNode::getUserProperty() const { return 0; }

const c8* ISceneNode::getUserPropertyStr() const { return 0; }

ITriangleSelector* ISceneNode::getTriangleSelector() const { return m_triangleSelector; }

void ISceneNode::setTriangleSelector(ITriangleSelector* selector) {
    if (selector)
        selector->grab();
    if (m_triangleSelector)
        m_triangleSelector->drop();
    m_triangleSelector = selector;
}

void ISceneNode::updateAbsolutePosition(bool recursive) {
    const bool stale = (m_flags & ESNF_ABSOLUTE_STALE_MASK) != 0;
    if (m_parent ? stale || m_parent->hasFlag(ESNF_ABSOLUTE_CHANGED) : stale) {
        const core::matrix4& relative = getRelativeTransformation();
        if (!m_parent) {
            m_absoluteTransformation = relative;
        } else {
            const core::matrix4& parent = m_parent->getAbsoluteTransformation();
            if (parent.getDefinitelyIdentityMatrix())
                m_absoluteTransformation = relative;
            else if (relative.getDefinitelyIdentityMatrix())
                m_absoluteTransformation = parent;
            else
                multiplyAffine(m_absoluteTransformation, parent, relative);
        }
        m_flags = (m_flags | ESNF_ABSOLUTE_CHANGED | ESNF_BOX_DIRTY) & ~(ESNF_RELATIVE_CHANGED | ESNF_PARENT_CHANGED);
    }
    if (recursive)
        for (ISceneNode* child : m_children)
            child->updateAbsolutePosition(true);
}

void ISceneNode::storeAbsoluteTransformation(const core::matrix4& absolute) {
    m_absoluteTransformation = absolute;
    m_flags = (m_flags | ESNF_ABSOLUTE_CHANGED | ESNF_BOX_DIRTY) & ~(ESNF_RELATIVE_CHANGED | ESNF_PARENT_CHANGED);
}

E_SCENE_NODE_TYPE ISceneNode::getType() const { return ESNT_UNKNOWN; }

ISceneNode* ISceneNode::clone() { return 0; }

void ISceneNode::setGameData(void* data) { m_gameData = data; }

void* ISceneNode::getGameData() const { return m_gameData; }

void ISceneNode::setCameraOffset(f32 offset) { m_cameraOffset = offset; }

f32 ISceneNode::getCameraOffset() const { return m_cameraOffset; }

void ISceneNode::setRenderingLayer(s32 layer) { m_renderingLayer = layer; }

s32 ISceneNode::getRenderingLayer() const { return m_renderingLayer; }

void ISceneNode::onMaterialChanged() {}

void ISceneNode::resetTransform(bool) {}

void ISceneNode::setNodeHierarchyAsShadowCaster(bool shadowCaster) {
    for (ISceneNode* child : m_children)
        child->setNodeHierarchyAsShadowCaster(shadowCaster);
}

void ISceneNode::notifyVisibilityChanged(bool) {}

void ISceneNode::onChangedSceneManager() {}

ISceneNode* ISceneNode::getSceneNodeFromName(const c8* name) {
    return findInSubtree<ISceneNode>(this, [name](ISceneNode* n) { return equalsIgnoringAsciiCase(n->getName(), name); });
}

const ISceneNode* ISceneNode::getSceneNodeFromName(const c8* name) const {
    return const_cast<ISceneNode*>(this)->getSceneNodeFromName(name);
}

ISceneNode* ISceneNode::getSceneNodeFromUID(const c8* uid) {
    return findInSubtree<ISceneNode>(this, [uid](ISceneNode* n) { return equalsIgnoringAsciiCase(n->getUID(), uid); });
}

const ISceneNode* ISceneNode::getSceneNodeFromUID(const c8* uid) const {
    return const_cast<ISceneNode*>(this)->getSceneNodeFromUID(uid);
}

ISceneNode* ISceneNode::getSceneNodeFromScopeID(const c8* scopeId) {
    return findInSubtree<ISceneNode>(
        this, [scopeId](ISceneNode* n) { return equalsIgnoringAsciiCase(n->getScopeID(), scopeId); });
}

const ISceneNode* ISceneNode::getSceneNodeFromScopeID(const c8* scopeId) const {
    return const_cast<ISceneNode*>(this)->getSceneNodeFromScopeID(scopeId);
}

ISceneNode* ISceneNode::getSceneNodeFromType(E_SCENE_NODE_TYPE type) {
    if (type == ESNT_ANY)
        return this;
    return findInSubtree<ISceneNode>(this, [type](ISceneNode* n) { return n->getType() == type; });
}

void ISceneNode::getSceneNodesFromType(E_SCENE_NODE_TYPE type, NodeArray& out) {
    if (type == ESNT_ANY || getType() == type)
        out.push_back(this);
    for (ISceneNode* child : m_children)
        child->getSceneNodesFromType(type, out);
}

void ISceneNode::logTree(s32 indent, s32 maxDepth) const {
    if (maxDepth != 0 && indent >= maxDepth)
        return;
    // Past the widest indentation the line stops indenting, so the text still
    // fits in it however deep the tree.
    c8 line[256];
    const s32 widest = 128;
    const s32 spaces = indent < 0 ? 0 : (indent > widest ? widest : indent);
    std::memset(line, ' ', (size_t)spaces);
    const u32 type = getType();
    std::snprintf(line + spaces, sizeof(line) - (size_t)spaces, "uid=%s name=%s scope=%s type=%c%c%c%c", getUID(),
                  getName(), getScopeID(), (c8)(type & 0xFF), (c8)((type >> 8) & 0xFF), (c8)((type >> 16) & 0xFF),
                  (c8)((type >> 24) & 0xFF));
    // The line is text, never a format: names may hold '%'.
    os::Printer::print("%s", line);
    for (const ISceneNode* child : m_children)
        child->logTree(indent + 1, maxDepth);
}

void ISceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    if (!out)
        return;
    out->addString("Name", m_name.c_str(), false);
    out->addInt("Id", m_id, false);
    out->addVector3d("Position", getPosition(), false);
    out->addQuaternion("Rotation", getRotation(), false);
    out->addVector3d("Scale", getScale(), false);
    out->addBool("Visible", hasFlag(ESNF_VISIBLE), false);
    out->addEnum("AutomaticCulling", m_automaticCulling, AutomaticCullingNames, false);
    out->addBool("IsDebugObject", hasFlag(ESNF_DEBUG_OBJECT), false);
    if (options && options->Flags == OptionsWithCameraAndLayer) {
        out->addFloat("Camera Offset", getCameraOffset(), false);
        out->addInt("Rendering Layer", getRenderingLayer(), false);
    }
}

void ISceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    if (!in)
        return;
    m_name = in->getString("Name");
    m_id = in->getInt("Id");
    setPosition(in->getVector3d("Position"));
    const wchar_t* rotationKind = in->getAttributeTypeString("Rotation");
    if (rotationKind && std::wcscmp(rotationKind, L"vector3d") == 0)
        setRotation(core::quaternion(in->getVector3d("Rotation") * DegreesToRadians));
    else
        setRotation(in->getQuaternion("Rotation"));
    setScale(in->getVector3d("Scale"));
    setVisible(in->getBool("Visible"));
    m_automaticCulling = in->getEnum("AutomaticCulling", AutomaticCullingNames);
    setFlag(ESNF_DEBUG_OBJECT, in->getBool("IsDebugObject"));
    if (options && options->Flags == OptionsWithCameraAndLayer) {
        setCameraOffset(in->getFloat("Camera Offset"));
        setRenderingLayer(in->getInt("Rendering Layer"));
    }
    updateAbsolutePosition(false);
}

void ISceneNode::cloneMembers(ISceneNode* source) {
    m_name = source->m_name;
    m_absoluteTransformation = source->m_absoluteTransformation;
    m_relativeTransformation = source->m_relativeTransformation;
    m_position = source->m_position;
    m_rotation = source->m_rotation;
    m_scale = source->m_scale;
    m_id = source->m_id;
    setTriangleSelector(source->m_triangleSelector);
    m_automaticCulling = source->m_automaticCulling;
    m_sceneManager = 0;
    m_flags = source->m_flags;
    for (ISceneNode* child : source->m_children) {
        if (ISceneNode* copy = child->clone()) {
            addChild(copy);
            copy->drop();
        }
    }
    for (ISceneNodeAnimator* animator : source->m_animators) {
        if (!animator)
            continue;
        if (ISceneNodeAnimator* copy = animator->createClone()) {
            addAnimator(copy);
            copy->drop();
        }
    }
}

} // namespace scene
} // namespace quarn
