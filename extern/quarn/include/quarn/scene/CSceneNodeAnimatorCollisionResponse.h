#pragma once

#include "quarn/scene/ISceneNodeAnimatorCollisionResponse.h"

namespace quarn {
namespace scene {

class CSceneManager;

// See ISceneNodeAnimatorCollisionResponse. The manager (whose collision
// manager answers the queries) and the node are borrowed; the world is held.
// A camera node's target moves with the correction the collision made.
class CSceneNodeAnimatorCollisionResponse : public ISceneNodeAnimatorCollisionResponse {
public:
    // gravityPerSecond is stored per millisecond.
    CSceneNodeAnimatorCollisionResponse(CSceneManager* manager, ITriangleSelector* world, ISceneNode* node,
                                        const core::vector3df& ellipsoidRadius,
                                        const core::vector3df& gravityPerSecond,
                                        const core::vector3df& ellipsoidTranslation, f32 slidingSpeed);
    ~CSceneNodeAnimatorCollisionResponse() override;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    // "Radius", "Gravity" (per millisecond), "Translation", "AnimateCameraTarget".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_COLLISION_RESPONSE; }

    bool isFalling() const override { return m_falling; }
    void setEllipsoidRadius(const core::vector3df& radius) override { m_radius = radius; }
    core::vector3df getEllipsoidRadius() const override { return m_radius; }
    void setGravity(const core::vector3df& gravity) override { m_gravity = gravity; }
    core::vector3df getGravity() const override { return m_gravity; }
    void setEllipsoidTranslation(const core::vector3df& translation) override { m_translation = translation; }
    core::vector3df getEllipsoidTranslation() const override { return m_translation; }
    void setWorld(ITriangleSelector* world) override;
    ITriangleSelector* getWorld() const override { return m_world; }
    void setSlidingSpeed(f32 speed) override { m_slidingSpeed = speed; }
    f32 getSlidingSpeed() const override { return m_slidingSpeed; }

    bool getAnimateCameraTarget() const { return m_animateCameraTarget; }
    void setAnimateCameraTarget(bool animate) { m_animateCameraTarget = animate; }

private:
    // Adopts node: its position and fresh times.
    void setNode(ISceneNode* node);

    core::vector3df m_lastPosition;
    core::vector3df m_radius;
    core::vector3df m_gravity;
    core::vector3df m_translation;
    ITriangleSelector* m_world;
    ISceneNode* m_object;
    CSceneManager* m_sceneManager;
    u32 m_lastTime;
    u32 m_fallStartTime;
    f32 m_slidingSpeed;
    bool m_falling;
    bool m_isCamera;
    bool m_animateCameraTarget;
};

} // namespace scene
} // namespace quarn
