/*
 * Makes the standard node animators with fixed default settings and translates between kinds, list
 * positions and names. A request by name is turned into a kind, the kind goes to create, and the
 * new animator is then added to the node if there is one. One name table serves the listing and
 * the lookups, and a position in it equals the kind's enum value. An unknown kind or name yields
 * null, never a substitute animator.
 */
#include "quarn/scene/CDefaultSceneNodeAnimatorFactory.h"

#include "quarn/core/ICursorControl.h"
#include "quarn/core/Timer.h"
#include "quarn/core/quaternion.h"
#include "quarn/scene/CSceneNodeAnimatorCameraFPS.h"
#include "quarn/scene/CSceneNodeAnimatorCameraMaya.h"
#include "quarn/scene/CSceneNodeAnimatorCollisionResponse.h"
#include "quarn/scene/CSceneNodeAnimatorDelete.h"
#include "quarn/scene/CSceneNodeAnimatorFlyCircle.h"
#include "quarn/scene/CSceneNodeAnimatorFlyStraight.h"
#include "quarn/scene/CSceneNodeAnimatorFollowSpline.h"
#include "quarn/scene/CSceneNodeAnimatorRotation.h"
#include "quarn/scene/CSceneNodeAnimatorTexture.h"
#include "quarn/scene/ISceneNode.h"

#include <cstring>

namespace quarn {
namespace scene {

namespace {

// Indexed by E_SCENE_NODE_ANIMATOR_TYPE; the index is the kind.
const c8* const TypeNames[] = {
    "flyCircle",         // ESNAT_FLY_CIRCLE
    "flyStraight",       // ESNAT_FLY_STRAIGHT
    "followSpline",      // ESNAT_FOLLOW_SPLINE
    "rotation",          // ESNAT_ROTATION
    "texture",           // ESNAT_TEXTURE
    "deletion",          // ESNAT_DELETION
    "collisionResponse", // ESNAT_COLLISION_RESPONSE
    "cameraFPS",         // ESNAT_CAMERA_FPS
    "cameraMaya",        // ESNAT_CAMERA_MAYA
};
const u32 TypeCount = sizeof(TypeNames) / sizeof(TypeNames[0]);
// Checks the count only. A kind inserted in the middle of the enum with its name appended at the
// end would still pass, yet every name from that point on would belong to the wrong kind.
static_assert(TypeCount == ESNAT_CAMERA_MAYA + 1, "one name per standard animator");

// The defaults of each kind.
const core::vector3df Origin(0, 0, 0);
const f32 CircleRadius = 10.0f;
const f32 CircleSpeed = 0.001f;
const core::vector3df CircleAxis(0, 1, 0);
const core::vector3df StraightEnd(100, 100, 100);
const u32 StraightTime = 10000;
const core::vector3df SplineSecondPoint(10, 5, 10);
const f32 SplineSpeed = 1.0f;
const f32 SplineTightness = 0.5f;
const f32 RotationAboutX = 0.3f;
const s32 TextureTimePerFrame = 250;
const u32 DeletionDelay = 5000;
const core::vector3df EllipsoidRadius(30, 60, 30);
const core::vector3df GravityPerSecond(0, -100, 0);
const f32 SlidingSpeed = 0.0005f;

} // namespace

CDefaultSceneNodeAnimatorFactory::CDefaultSceneNodeAnimatorFactory(CSceneManager* manager,
                                                                   gui::ICursorControl* cursorControl)
    : m_manager(manager), m_cursorControl(cursorControl) {
    // The cursor control is optional. This grab is paired with the drop in the destructor, so the
    // pointer handed to camera animators stays valid while the factory lives.
    if (m_cursorControl)
        m_cursorControl->grab();
}

CDefaultSceneNodeAnimatorFactory::~CDefaultSceneNodeAnimatorFactory() {
    if (m_cursorControl)
        m_cursorControl->drop();
}

// Builds the animator without attaching it; node is used only by the collision response, which
// needs it at construction. The result carries the reference from new.
ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::create(E_SCENE_NODE_ANIMATOR_TYPE type,
                                                             ISceneNode* node) const {
    const u32 now = os::Timer::getTime();
    switch (type) {
    case ESNAT_FLY_CIRCLE:
        return new CSceneNodeAnimatorFlyCircle(now, Origin, CircleRadius, CircleSpeed, CircleAxis);
    case ESNAT_FLY_STRAIGHT:
        return new CSceneNodeAnimatorFlyStraight(Origin, StraightEnd, StraightTime, true, now);
    case ESNAT_FOLLOW_SPLINE:
        return new CSceneNodeAnimatorFollowSpline(0, {Origin, SplineSecondPoint}, SplineSpeed, SplineTightness);
    case ESNAT_ROTATION:
        return new CSceneNodeAnimatorRotation(now, core::quaternion(RotationAboutX, 0, 0));
    case ESNAT_TEXTURE:
        // Starts with an empty texture list, so there is nothing to show until textures are
        // supplied.
        return new CSceneNodeAnimatorTexture({}, TextureTimePerFrame, true, now);
    case ESNAT_DELETION:
        // Takes a point in time, not a duration: created when the timer reads 2000, the animator
        // is given 7000.
        return new CSceneNodeAnimatorDelete(m_manager, now + DeletionDelay);
    case ESNAT_COLLISION_RESPONSE:
        return new CSceneNodeAnimatorCollisionResponse(m_manager, 0, node, EllipsoidRadius, GravityPerSecond,
                                                       Origin, SlidingSpeed);
    case ESNAT_CAMERA_FPS:
        return new CSceneNodeAnimatorCameraFPS(m_cursorControl);
    case ESNAT_CAMERA_MAYA:
        return new CSceneNodeAnimatorCameraMaya(m_cursorControl);
    // ESNAT_UNKNOWN ends here, which is how a failed name lookup becomes a null result.
    default:
        return 0;
    }
}

ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE type,
                                                                              ISceneNode* node) {
    // With a null node the animator is still made and returned, just not attached. Nothing is
    // dropped here, so the reference from new passes to the caller in both cases and must be
    // dropped by it. The node factory's addSceneNode differs: there the reference is released once
    // a parent holds the node.
    ISceneNodeAnimator* animator = create(type, node);
    if (animator && node)
        node->addAnimator(animator);
    return animator;
}

ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createSceneNodeAnimator(const c8* typeName,
                                                                              ISceneNode* node) {
    // Through the kind's virtual, so that a derived factory's creation applies.
    return createSceneNodeAnimator(getTypeFromName(typeName), node);
}

u32 CDefaultSceneNodeAnimatorFactory::getCreatableSceneNodeAnimatorTypeCount() const { return TypeCount; }

E_SCENE_NODE_ANIMATOR_TYPE CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorType(u32 index) const {
    // Position 3 gives ESNAT_ROTATION; position 9 and above give ESNAT_UNKNOWN, so a caller can
    // walk from 0 up to the type count.
    return index < TypeCount ? (E_SCENE_NODE_ANIMATOR_TYPE)index : ESNAT_UNKNOWN;
}

const c8* CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorTypeName(u32 index) const {
    return index < TypeCount ? TypeNames[index] : 0;
}

const c8* CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorTypeName(
    E_SCENE_NODE_ANIMATOR_TYPE type) const {
    // Both ends are checked before indexing, so a value outside the table on either side gives
    // null instead of a read beyond it.
    return type >= 0 && (u32)type < TypeCount ? TypeNames[type] : 0;
}

E_SCENE_NODE_ANIMATOR_TYPE CDefaultSceneNodeAnimatorFactory::getTypeFromName(const c8* name) const {
    // strcmp must not be given a null pointer.
    if (!name)
        return ESNAT_UNKNOWN;
    for (u32 i = 0; i < TypeCount; ++i) {
        // The match is exact and case-sensitive: "rotation" is found at index 3 and returned as
        // that kind, while "Rotation" gives ESNAT_UNKNOWN.
        if (std::strcmp(TypeNames[i], name) == 0)
            return (E_SCENE_NODE_ANIMATOR_TYPE)i;
    }
    return ESNAT_UNKNOWN;
}

ISceneNodeAnimatorFactory* createDefaultSceneNodeAnimatorFactory(CSceneManager* manager,
                                                                 gui::ICursorControl* cursorControl) {
    return new CDefaultSceneNodeAnimatorFactory(manager, cursorControl);
}

} // namespace scene
} // namespace quarn
