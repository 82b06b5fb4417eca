#pragma once

#include "quarn/core/vector3d.h"
#include "quarn/scene/ISceneNodeAnimator.h"

#include <vector>

namespace quarn {
namespace scene {

// Moves a node along the closed cardinal spline through points, speed in
// segments per second, at the first point at the start time.
class CSceneNodeAnimatorFollowSpline : public ISceneNodeAnimator {
public:
    CSceneNodeAnimatorFollowSpline(u32 startTime, const std::vector<core::vector3df>& points, f32 speed = 1.0f,
                                   f32 tightness = 0.5f);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    // "Speed", "Tightness", then one "Point" key per point: "Point" and the
    // character whose code is the one-based index. With the values-only
    // option one more key holds (0, 0, 0), a slot for an editor to fill;
    // reading with that option drops such trailing slots again.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_FOLLOW_SPLINE; }

    // Point keys have one character for the index.
    static constexpr u32 MaxPoints = 255;

private:
    std::vector<core::vector3df> m_points;
    f32 m_speed;
    f32 m_tightness;
    u32 m_startTime;
};

} // namespace scene
} // namespace quarn
