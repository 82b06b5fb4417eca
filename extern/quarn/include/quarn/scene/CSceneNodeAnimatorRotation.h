#pragma once

#include "quarn/core/quaternion.h"
#include "quarn/scene/ISceneNodeAnimator.h"

namespace quarn {
namespace scene {

// Turns a node by adding the rate, scaled by the elapsed time over 10 ms, to
// its rotation component by component (not a quaternion product, and not
// normalised).
class CSceneNodeAnimatorRotation : public ISceneNodeAnimator {
public:
    CSceneNodeAnimatorRotation(u32 startTime, const core::quaternion& rotation);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    // "Rotation".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_ROTATION; }

private:
    core::quaternion m_rotation;
    u32 m_lastTime;
};

} // namespace scene
} // namespace quarn
