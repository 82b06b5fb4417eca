#include "quarn/scene/ISceneNodeAnimator.h"

#include "quarn/core/Printer.h"
#include "quarn/scene/ITimelineController.h"

namespace quarn {
namespace scene {

ISceneNodeAnimator::ISceneNodeAnimator() : m_timelineController(0) {}

ISceneNodeAnimator::~ISceneNodeAnimator() {
    if (m_timelineController)
        m_timelineController->drop();
}

void ISceneNodeAnimator::updateTime(u32) {}

bool ISceneNodeAnimator::isEventReceiverEnabled() const { return false; }

bool ISceneNodeAnimator::onEvent(const SEvent&) { return false; }

E_SCENE_NODE_ANIMATOR_TYPE ISceneNodeAnimator::getType() const { return ESNAT_UNKNOWN; }

void ISceneNodeAnimator::onBind(ISceneNode*) {}

void ISceneNodeAnimator::onUnbind(ISceneNode*) {}

// Asking for clips without a controller is a caller error, but it comes
// from data (a scene or script naming a clip), so it is logged, not fatal.
void ISceneNodeAnimator::setAnimationClip(s32 index) {
    if (!m_timelineController) {
        os::Printer::log("animator: clip requested without a timeline controller", ELL_WARNING);
        return;
    }
    m_timelineController->setClip(index);
}

s32 ISceneNodeAnimator::setAnimationClip(const c8* name) {
    if (!m_timelineController) {
        os::Printer::log("animator: clip requested without a timeline controller", name, ELL_WARNING);
        return -1;
    }
    return m_timelineController->setClip(name);
}

s32 ISceneNodeAnimator::getAnimationClipIndex(const c8* name) {
    if (!m_timelineController)
        return -1;
    return m_timelineController->getClipIndex(name);
}

void ISceneNodeAnimator::setTimelineCtrl(ITimelineController* controller) {
    // The new one is held first, so setting the held controller keeps it.
    if (controller)
        controller->grab();
    if (m_timelineController)
        m_timelineController->drop();
    m_timelineController = controller;
}

const ITimelineController* ISceneNodeAnimator::getTimelineCtrl() const { return m_timelineController; }

ITimelineController* ISceneNodeAnimator::getTimelineCtrl() { return m_timelineController; }

s32 ISceneNodeAnimator::getLength() const { return 0; }

void ISceneNodeAnimator::computeAnimationValues(u32) {}

void ISceneNodeAnimator::applyAnimationValues(u32) {}

} // namespace scene
} // namespace quarn
