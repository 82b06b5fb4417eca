#pragma once

#include "quarn/core/IEventReceiver.h"
#include "quarn/core/IObject.h"
#include "quarn/io/attributes/IAttributeExchangingObject.h"
#include "quarn/scene/ESceneNodeAnimatorTypes.h"

namespace quarn {
namespace scene {

class ISceneNode;
class ITimelineController;

// Base of everything that changes a node over time. A node runs the
// animators of its own list every frame (updateTime, then animateNode) and
// only keeps its binded animators alive. Starts with one reference, the
// creator's; the holders it is attached to each hold one more.
class ISceneNodeAnimator : public virtual io::IAttributeExchangingObject, public IEventReceiver, public IObject {
public:
    ISceneNodeAnimator();
    // Releases the timeline controller.
    ~ISceneNodeAnimator() override;

    // Applies the animation to node for the frame time (milliseconds).
    virtual void animateNode(ISceneNode* node, u32 timeMs) = 0;
    virtual void updateTime(u32 timeMs);
    // A new animator with the same settings (one reference, the caller's),
    // or null when the kind cannot be cloned.
    virtual ISceneNodeAnimator* createClone() = 0;
    virtual bool isEventReceiverEnabled() const;
    // False: the event is not absorbed.
    bool onEvent(const SEvent& event) override;
    virtual E_SCENE_NODE_ANIMATOR_TYPE getType() const;
    // After addAnimator took its reference.
    virtual void onBind(ISceneNode* node);
    // Before a node releases the animator from either list.
    virtual void onUnbind(ISceneNode* node);

    // The clip operations forward to the timeline controller; without one
    // they do nothing (-1 from the two that answer).
    virtual void setAnimationClip(s32 index);
    // The clip's index, or -1 when no clip has that name (clip kept).
    virtual s32 setAnimationClip(const c8* name);
    // Case-insensitive; -1 when no clip has that name.
    virtual s32 getAnimationClipIndex(const c8* name);
    // Holds controller (null clears) and releases the previous one.
    virtual void setTimelineCtrl(ITimelineController* controller);
    virtual const ITimelineController* getTimelineCtrl() const;
    virtual ITimelineController* getTimelineCtrl();
    // The animation's length as an integer; 0 here.
    virtual s32 getLength() const;
    virtual void computeAnimationValues(u32 timeMs);
    virtual void applyAnimationValues(u32 timeMs);

    ISceneNodeAnimator(const ISceneNodeAnimator&) = delete;
    ISceneNodeAnimator& operator=(const ISceneNodeAnimator&) = delete;

private:
    ITimelineController* m_timelineController;
};

} // namespace scene
} // namespace quarn
