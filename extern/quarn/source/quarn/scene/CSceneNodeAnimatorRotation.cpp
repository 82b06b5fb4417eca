/*
 * Turns a node at a steady rate by adding a share of a fixed quaternion to its rotation, component
 * by component. The share depends on the time since the last call, so the animator carries that
 * time forward.
 */
#include "quarn/scene/CSceneNodeAnimatorRotation.h"

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/ISceneNode.h"

namespace quarn {
namespace scene {

CSceneNodeAnimatorRotation::CSceneNodeAnimatorRotation(u32 startTime, const core::quaternion& rotation)
    : m_rotation(rotation), m_lastTime(startTime) {}

void CSceneNodeAnimatorRotation::animateNode(ISceneNode* node, u32 timeMs) {
    if (!node)
        return;
    const u32 elapsed = timeMs - m_lastTime;
    if (elapsed == 0)
        return;
    // The quaternion is the change per 10 ms: after 25 ms, 2.5 times its components are added.
    const f32 f = (f32)elapsed / 10.0f;
    core::quaternion q = node->getRotation();
    q.X += f * m_rotation.X;
    q.Y += f * m_rotation.Y;
    q.Z += f * m_rotation.Z;
    q.W += f * m_rotation.W;
    node->setRotation(q);
    m_lastTime = timeMs;
}

void CSceneNodeAnimatorRotation::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    out->addQuaternion("Rotation", m_rotation, false);
}

void CSceneNodeAnimatorRotation::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    m_rotation = in->getQuaternion("Rotation");
}

ISceneNodeAnimator* CSceneNodeAnimatorRotation::createClone() {
    // The copy goes on from the last time handled, not from the original start.
    return new CSceneNodeAnimatorRotation(m_lastTime, m_rotation);
}

} // namespace scene
} // namespace quarn
