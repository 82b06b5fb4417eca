#pragma once

// An animator that counts what the node does with it and can run a step of
// the test inside animateNode or onEvent (to remove animators or children
// mid-walk).

#include "quarn/scene/ISceneNodeAnimator.h"

#include <functional>

namespace quarn {
namespace scene {

class CRecordingAnimator : public ISceneNodeAnimator {
public:
    void animateNode(ISceneNode* node, u32 timeMs) override {
        ++animated;
        lastTime = timeMs;
        if (duringAnimate)
            duringAnimate(node);
    }
    void updateTime(u32) override { ++timeUpdates; }
    ISceneNodeAnimator* createClone() override {
        if (!cloneable)
            return 0;
        CRecordingAnimator* copy = new CRecordingAnimator();
        copy->tag = tag;
        return copy;
    }
    bool isEventReceiverEnabled() const override { return receivesEvents; }
    // The answer of duringEvent, false without one.
    bool onEvent(const SEvent&) override { return duringEvent ? duringEvent() : false; }
    void onBind(ISceneNode*) override { ++binds; }
    void onUnbind(ISceneNode*) override { ++unbinds; }

    int animated = 0;
    u32 lastTime = 0;
    int timeUpdates = 0;
    int binds = 0;
    int unbinds = 0;
    int tag = 0;
    bool cloneable = true;
    bool receivesEvents = false;
    std::function<void(ISceneNode*)> duringAnimate;
    std::function<bool()> duringEvent;
};

} // namespace scene
} // namespace quarn
