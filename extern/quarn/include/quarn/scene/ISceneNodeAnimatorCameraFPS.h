#pragma once

#include "quarn/scene/ISceneNodeAnimator.h"

namespace quarn {
namespace scene {

// What a key of the first-person camera does.
enum EKEY_ACTION : s32 {
    EKA_MOVE_FORWARD = 0,
    EKA_MOVE_BACKWARD,
    EKA_STRAFE_LEFT,
    EKA_STRAFE_RIGHT,
    EKA_JUMP_UP,
    EKA_COUNT
};

// One key binding: an EKEY_ACTION and the key code of key events.
struct SKeyMap {
    s32 Action;
    s32 KeyCode;
};

// A first-person view on a camera node: the cursor turns it, keys move it.
class ISceneNodeAnimatorCameraFPS : public ISceneNodeAnimator {
public:
    // Units per millisecond.
    virtual f32 getMoveSpeed() const = 0;
    virtual void setMoveSpeed(f32 moveSpeed) = 0;
    // Degrees per full cursor offset.
    virtual f32 getRotateSpeed() const = 0;
    virtual void setRotateSpeed(f32 rotateSpeed) = 0;
    // Replaces the bindings with the entries whose action is known.
    virtual void setKeyMap(const SKeyMap* map, u32 count) = 0;
    // False keeps moves in the horizontal plane.
    virtual void setVerticalMovement(bool allow) = 0;
};

} // namespace scene
} // namespace quarn
