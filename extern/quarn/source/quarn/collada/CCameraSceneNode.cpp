/*
 * Sets up a camera from its Collada record and aims it afresh each time it is registered, either
 * at a target node or straight ahead along its own negative z axis. The target is held by a
 * reference count only when it is not the camera itself or an ancestor, and m_targetHeld records
 * which case applies. The tree can change between calls, so refreshTarget brings pointer and flag
 * up to date before registration uses them.
 */
#include "quarn/collada/CCameraSceneNode.h"

#include "quarn/core/Printer.h"

#include <cmath>

namespace quarn {
namespace collada {

namespace {

enum E_UP_AXIS : u32 { EUA_X = 0, EUA_Y, EUA_Z };

const f32 DegreesToRadians = 0.017453292f;

} // namespace

CCameraSceneNode::CCameraSceneNode(const CColladaDatabase& database, const db::SCameraRecord& record)
    : scene::CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), false),
      collada::IObject(database, record.id()), m_targetNode(0), m_record(record) {
    const CDatabaseImage* image = database.getDatabaseImage();
    const u32 upAxis = image ? image->getUpAxis() : EUA_Y;
    if (upAxis == EUA_X)
        setUpVector(core::vector3df(1, 0, 0));
    else if (upAxis == EUA_Y)
        setUpVector(core::vector3df(0, 1, 0));
    else if (upAxis == EUA_Z)
        setUpVector(core::vector3df(0, 0, 1));

    const f32 aspect = m_record.aspectRatio();
    // Both forms divide by the aspect ratio; zero, negative or NaN would put
    // infinities or NaN into the projection.
    const bool usableAspect = aspect > 0.0f && std::isfinite(aspect);
    if (!usableAspect)
        os::Printer::log("Camera with an unusable aspect ratio keeps the default projection", getUID(),
                         ELL_WARNING);
    if (m_record.orthographic()) {
        m_isOrthogonal = true;
        if (usableAspect) {
            setAspectRatio(aspect);
            setMAG(m_record.fieldOfView() / aspect);
        }
    } else if (usableAspect) {
        // The aspect ratio divides the tangent of the half angle, not the angle itself: 90 degrees
        // with aspect 2 gives tan(45) / 2 = 0.5, and so about 53 degrees or 0.927 radians.
        const f32 half = m_record.fieldOfView() * DegreesToRadians / 2.0f;
        setFOV(2.0f * std::atan(std::tan(half) / aspect));
    }
    setNearValue(m_record.nearPlane());
    setFarValue(m_record.farPlane());
}

CCameraSceneNode::~CCameraSceneNode() {
    if (m_targetHeld)
        m_targetNode->drop();
}

// Compares addresses and never reads through node, so it can be asked about a pointer whose object
// may be gone.
bool CCameraSceneNode::isSelfOrAncestor(const scene::ISceneNode* node) const {
    for (const scene::ISceneNode* at = this; at; at = at->getParent())
        if (at == node)
            return true;
    return false;
}

void CCameraSceneNode::refreshTarget() {
    if (!m_targetNode)
        return;
    const bool ancestor = isSelfOrAncestor(m_targetNode);
    if (m_targetHeld && ancestor) {
        // Its own parents keep it while the camera hangs below it.
        m_targetHeld = false;
        m_targetNode->drop();
    } else if (!m_targetHeld && !ancestor) {
        // Nothing keeps it for the camera any more: it may be gone.
        m_targetNode = 0;
    }
}

bool CCameraSceneNode::onRegisterSceneNode() {
    refreshTarget();
    if (m_targetNode) {
        const core::vector3df target = m_targetNode->getAbsolutePosition();
        setTarget(target);
        // The camera's own position must be current before the direction to the target is taken
        // from it.
        updateAbsolutePosition(false);
        // The difference taken as Euler angles, as the files' cameras expect.
        setRotation(core::quaternion(target - getAbsolutePosition()));
    } else {
        // A camera at (5,0,0) without rotation or scale gets the target (5,0,-100).
        core::vector3df ahead(0, 0, -100);
        getAbsoluteTransformation().transformVect(ahead);
        setTarget(ahead);
    }
    return scene::CCameraSceneNode::onRegisterSceneNode();
}

const c8* CCameraSceneNode::getUID() const { return getObjectId(); }

scene::E_SCENE_NODE_TYPE CCameraSceneNode::getType() const { return asSceneNodeType(ECSNT_CAMERA); }

const scene::ISceneNode* CCameraSceneNode::getTargetNode() const {
    // A const method cannot refresh the state, so this works out the answer that refreshTarget
    // would leave behind.
    return m_targetHeld || isSelfOrAncestor(m_targetNode) ? m_targetNode : 0;
}

scene::ISceneNode* CCameraSceneNode::getTargetNode() {
    refreshTarget();
    return m_targetNode;
}

void CCameraSceneNode::setTargetNode(scene::ISceneNode* node) {
    // An ancestor is not grabbed, since its tree already keeps the camera and a count back to it
    // would form a cycle. The new node is grabbed before the old one is dropped, so setting the
    // same node again cannot destroy it in between.
    const bool hold = node && !isSelfOrAncestor(node);
    if (hold)
        node->grab();
    if (m_targetHeld)
        m_targetNode->drop();
    m_targetNode = node;
    m_targetHeld = hold;
}

} // namespace collada
} // namespace quarn
