#pragma once

#include "quarn/core/vector3d.h"
#include "quarn/scene/ISceneNodeAnimator.h"

namespace quarn {
namespace scene {

class ITriangleSelector;

// Keeps its node out of a world of triangles: each frame the node's own
// movement plus gravity is slid along the world as an ellipsoid.
class ISceneNodeAnimatorCollisionResponse : public ISceneNodeAnimator {
public:
    // Whether the last step's gravity move touched nothing.
    virtual bool isFalling() const = 0;
    virtual void setEllipsoidRadius(const core::vector3df& radius) = 0;
    virtual core::vector3df getEllipsoidRadius() const = 0;
    // Per millisecond, stored as given.
    virtual void setGravity(const core::vector3df& gravity) = 0;
    virtual core::vector3df getGravity() const = 0;
    // From the ellipsoid's centre to the node's position.
    virtual void setEllipsoidTranslation(const core::vector3df& translation) = 0;
    virtual core::vector3df getEllipsoidTranslation() const = 0;
    // Held (null: none); ends any fall.
    virtual void setWorld(ITriangleSelector* world) = 0;
    virtual ITriangleSelector* getWorld() const = 0;
    virtual void setSlidingSpeed(f32 speed) = 0;
    virtual f32 getSlidingSpeed() const = 0;
};

} // namespace scene
} // namespace quarn
