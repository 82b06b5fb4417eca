/*
 * Keeps a node from passing through a world of triangles and lets it fall. The animator does not
 * move the node by its own plan: it takes the displacement since its last step as the wanted
 * movement, has the collision manager redo it from the last position with gravity added, and
 * writes the result back. Movement made after this animator has run is handled in the next step.
 */
#include "quarn/scene/CSceneNodeAnimatorCollisionResponse.h"

#include "cameraOf.h"

#include "quarn/core/Timer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ISceneCollisionManager.h"
#include "quarn/scene/ITriangleSelector.h"

namespace quarn {
namespace scene {

CSceneNodeAnimatorCollisionResponse::CSceneNodeAnimatorCollisionResponse(
    CSceneManager* manager, ITriangleSelector* world, ISceneNode* node, const core::vector3df& ellipsoidRadius,
    const core::vector3df& gravityPerSecond, const core::vector3df& ellipsoidTranslation, f32 slidingSpeed)
    : m_lastPosition(0, 0, 0), m_radius(ellipsoidRadius), m_gravity(gravityPerSecond * 0.001f),
      m_translation(ellipsoidTranslation), m_world(world), m_object(0), m_sceneManager(manager), m_lastTime(0),
      m_fallStartTime(0), m_slidingSpeed(slidingSpeed), m_falling(false), m_isCamera(false),
      m_animateCameraTarget(true) {
    if (m_world)
        m_world->grab();
    setNode(node);
}

CSceneNodeAnimatorCollisionResponse::~CSceneNodeAnimatorCollisionResponse() {
    if (m_world)
        m_world->drop();
}

// The node is held without a reference, unlike the world. Its current position becomes the base,
// so the next step sees only movement made from now on.
void CSceneNodeAnimatorCollisionResponse::setNode(ISceneNode* node) {
    m_object = node;
    if (m_object) {
        m_lastPosition = m_object->getPosition();
        m_isCamera = m_object->getType() == ESNT_CAMERA;
    }
    m_lastTime = m_fallStartTime = os::Timer::getTime();
}

void CSceneNodeAnimatorCollisionResponse::setWorld(ITriangleSelector* world) {
    m_falling = false;
    m_lastTime = m_fallStartTime = os::Timer::getTime();
    // The new world is grabbed before the old one is dropped, so setting the same selector again
    // cannot free it in between.
    if (world)
        world->grab();
    if (m_world)
        m_world->drop();
    m_world = world;
}

void CSceneNodeAnimatorCollisionResponse::animateNode(ISceneNode* node, u32 timeMs) {
    // The first step for another node only rebinds and moves nothing. An animator shared by two
    // nodes would rebind on every call, so each node needs its own.
    if (node != m_object) {
        setNode(node);
        return;
    }
    if (!m_world || !m_object)
        return;
    ISceneCollisionManager* collision = m_sceneManager ? m_sceneManager->getSceneCollisionManager() : 0;
    if (!collision)
        return;

    const u32 previous = m_lastTime;
    m_lastTime = timeMs;
    const core::vector3df position = m_object->getPosition();
    // What other code and animators moved the node by since the last step.
    const core::vector3df velocity = position - m_lastPosition;
    // While falling, gravity grows with the fall's duration.
    const f32 factor = m_falling ? (f32)(u32)((timeMs - previous) * (timeMs - m_fallStartTime)) : 1.0f;
    // m_gravity is the per-second value times 0.001. With -10 given, a 20 ms step 100 ms into a
    // fall uses 20 * 100 * -0.01 = -20; a node that is not falling gets just -0.01.
    const core::vector3df force = m_gravity * factor;

    if (velocity + force != core::vector3df(0, 0, 0)) {
        core::triangle3df touched;
        bool falling = false;
        // The ellipsoid's centre is the node's position minus m_translation: with a translation of
        // 30 in Y, a node at 50 collides round 20, and the 30 is added back to the result.
        const core::vector3df moved =
            collision->getCollisionResultPosition(m_world, m_lastPosition - m_translation, m_radius, velocity,
                                                  touched, falling, m_slidingSpeed, force) +
            m_translation;
        if (falling) {
            // The start time is taken only on the change to falling; renewing it in each step
            // would keep gravity from growing.
            if (!m_falling)
                m_fallStartTime = timeMs;
            m_falling = true;
        } else {
            m_falling = false;
        }
        m_object->setPosition(moved);
    }

    if (m_animateCameraTarget && m_isCamera) {
        if (ICameraSceneNode* camera = cameraOf(m_object)) {
            // Only the part changed by collision and gravity is passed to the target. If the node
            // wanted 5 along X and got 2, the target goes back by 3, which keeps the view
            // direction when the target had moved along by the same 5.
            const core::vector3df correction = (m_object->getPosition() - m_lastPosition) - velocity;
            camera->setTarget(camera->getTarget() + correction);
        }
    }
    // Stored after the correction, so the next velocity does not contain this animator's own
    // movement.
    m_lastPosition = m_object->getPosition();
}

void CSceneNodeAnimatorCollisionResponse::serializeAttributes(io::IAttributes* out,
                                                              io::SAttributeReadWriteOptions*) const {
    out->addVector3d("Radius", m_radius, false);
    // Gravity is written in its stored, scaled form and read back without scaling. The sliding
    // speed and the world are not written.
    out->addVector3d("Gravity", m_gravity, false);
    out->addVector3d("Translation", m_translation, false);
    out->addBool("AnimateCameraTarget", m_animateCameraTarget, false);
}

void CSceneNodeAnimatorCollisionResponse::deserializeAttributes(io::IAttributes* in,
                                                                io::SAttributeReadWriteOptions*) {
    m_radius = in->getVector3d("Radius");
    m_gravity = in->getVector3d("Gravity");
    m_translation = in->getVector3d("Translation");
    m_animateCameraTarget = in->getBool("AnimateCameraTarget");
}

ISceneNodeAnimator* CSceneNodeAnimatorCollisionResponse::createClone() {
    // Gravity is scaled back up because the constructor multiplies it by 0.001 again.
    return new CSceneNodeAnimatorCollisionResponse(m_sceneManager, m_world, m_object, m_radius, m_gravity * 1000.0f,
                                                   m_translation, m_slidingSpeed);
}

} // namespace scene
} // namespace quarn
