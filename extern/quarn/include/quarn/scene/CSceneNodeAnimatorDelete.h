#pragma once

#include "quarn/scene/ISceneNodeAnimator.h"

namespace quarn {
namespace scene {

class CSceneManager;

// Queues its node for deletion on every frame after the deletion time,
// unless the manager runs in the editor ("QUARN_Editor"). The manager is
// borrowed.
class CSceneNodeAnimatorDelete : public ISceneNodeAnimator {
public:
    CSceneNodeAnimatorDelete(CSceneManager* manager, u32 deletionTime);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_DELETION; }

private:
    u32 m_deletionTime;
    CSceneManager* m_sceneManager;
};

} // namespace scene
} // namespace quarn
