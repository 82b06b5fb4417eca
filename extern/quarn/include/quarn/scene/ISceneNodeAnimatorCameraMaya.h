#pragma once

#include "quarn/scene/ISceneNodeAnimator.h"

namespace quarn {
namespace scene {

// An orbit view on a camera node: left turns round the target, middle (or
// left and right) zooms, right alone moves target and camera together.
class ISceneNodeAnimatorCameraMaya : public ISceneNodeAnimator {
public:
    // The translation speed: distance per full cursor travel.
    virtual f32 getMoveSpeed() const = 0;
    virtual void setMoveSpeed(f32 moveSpeed) = 0;
    // Degrees per full cursor travel; negative inverts.
    virtual f32 getRotateSpeed() const = 0;
    virtual void setRotateSpeed(f32 rotateSpeed) = 0;
    // Distance per full horizontal cursor travel.
    virtual f32 getZoomSpeed() const = 0;
    virtual void setZoomSpeed(f32 zoomSpeed) = 0;
};

} // namespace scene
} // namespace quarn
