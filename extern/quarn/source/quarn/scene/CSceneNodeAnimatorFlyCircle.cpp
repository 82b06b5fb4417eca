/*
 * Moves a node round a circle, placing it from the elapsed time alone, so skipped frames do not
 * change the path. Centre, radius, speed and axis are the settings; two unit vectors spanning the
 * circle's plane are derived from the axis. Whatever changes the axis has to derive them again
 * before the next frame, as construction and attribute reading do.
 */
#include "quarn/scene/CSceneNodeAnimatorFlyCircle.h"

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/ISceneNode.h"

#include <cmath>

namespace quarn {
namespace scene {

namespace {

// A direction read from a file within this of zero on every axis has none.
const f32 NoDirection = 0.000001f;

} // namespace

CSceneNodeAnimatorFlyCircle::CSceneNodeAnimatorFlyCircle(u32 startTime, const core::vector3df& center, f32 radius,
                                                         f32 speed, const core::vector3df& direction)
    : m_center(center), m_direction(direction), m_radius(radius), m_speed(speed), m_startTime(startTime) {
    init();
}

// For the axis (0, 1, 0) this gives V = (0, 0, -1) and U = (-1, 0, 0), so at angle 0 the node
// stands at the centre minus the radius along X.
void CSceneNodeAnimatorFlyCircle::init() {
    m_direction.normalize();
    // Any vector off the axis gives the plane; the one along X unless the
    // axis has no Y part.
    if (m_direction.Y != 0)
        m_vecV = m_direction.crossProduct(core::vector3df(50, 0, 0));
    else
        m_vecV = m_direction.crossProduct(core::vector3df(0, 50, 0));
    m_vecV.normalize();
    m_vecU = m_direction.crossProduct(m_vecV);
    m_vecU.normalize();
}

void CSceneNodeAnimatorFlyCircle::animateNode(ISceneNode* node, u32 timeMs) {
    if (!node)
        return;
    const f32 elapsed = (f32)(u32)(timeMs - m_startTime);
    // The speed is in radians per millisecond: 0.001 makes a full turn in about 6283 ms.
    const f32 angle = elapsed * m_speed;
    node->setPosition(m_center + (m_vecU * std::cos(angle) + m_vecV * std::sin(angle)) * m_radius);
}

void CSceneNodeAnimatorFlyCircle::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    out->addVector3d("Center", m_center, false);
    out->addFloat("Radius", m_radius, false);
    out->addFloat("Speed", m_speed, false);
    out->addVector3d("Direction", m_direction, false);
}

void CSceneNodeAnimatorFlyCircle::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    m_center = in->getVector3d("Center");
    m_radius = in->getFloat("Radius");
    m_speed = in->getFloat("Speed");
    m_direction = in->getVector3d("Direction");
    // The start time is not among the attributes, so after a read the angle is counted from time
    // 0.
    m_startTime = 0;
    const bool none = std::fabs(m_direction.X) <= NoDirection && std::fabs(m_direction.Y) <= NoDirection &&
                      std::fabs(m_direction.Z) <= NoDirection;
    if (none)
        m_direction.set(0, 1, 0);
    init();
}

ISceneNodeAnimator* CSceneNodeAnimatorFlyCircle::createClone() {
    return new CSceneNodeAnimatorFlyCircle(m_startTime, m_center, m_radius, m_speed, m_direction);
}

} // namespace scene
} // namespace quarn
