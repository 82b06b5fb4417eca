#pragma once

#include "quarn/core/vector3d.h"
#include "quarn/scene/ISceneNodeAnimator.h"

namespace quarn {
namespace scene {

// Moves a node round a circle: angle 0 at the start time, speed in radians
// per millisecond, the circle in the plane whose normal is direction.
class CSceneNodeAnimatorFlyCircle : public ISceneNodeAnimator {
public:
    CSceneNodeAnimatorFlyCircle(u32 startTime, const core::vector3df& center, f32 radius, f32 speed,
                                const core::vector3df& direction);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    // "Center", "Radius", "Speed", "Direction".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // Restarts the circle at time 0; a direction of no length becomes +Y.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_FLY_CIRCLE; }

private:
    // The circle's plane basis from the direction.
    void init();

    core::vector3df m_center;
    core::vector3df m_direction;
    core::vector3df m_vecU;
    core::vector3df m_vecV;
    f32 m_radius;
    f32 m_speed;
    u32 m_startTime;
};

} // namespace scene
} // namespace quarn
