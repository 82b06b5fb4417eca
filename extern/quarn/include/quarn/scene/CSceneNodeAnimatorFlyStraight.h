#pragma once

#include "quarn/core/vector3d.h"
#include "quarn/scene/ISceneNodeAnimator.h"

namespace quarn {
namespace scene {

// Moves a node from start to end in timeForWay milliseconds, then stays at
// the end or, looping, jumps back to the start.
class CSceneNodeAnimatorFlyStraight : public ISceneNodeAnimator {
public:
    CSceneNodeAnimatorFlyStraight(const core::vector3df& start, const core::vector3df& end, u32 timeForWay,
                                  bool loop, u32 startTime);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    // "Start", "End", "TimeForWay", "Loop".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // Keeps the start time.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_FLY_STRAIGHT; }

private:
    void recalculateImmediateValues();

    core::vector3df m_start;
    core::vector3df m_end;
    core::vector3df m_vector;
    f32 m_wayLength;
    f32 m_timeFactor;
    u32 m_startTime;
    u32 m_timeForWay;
    bool m_loop;
};

} // namespace scene
} // namespace quarn
