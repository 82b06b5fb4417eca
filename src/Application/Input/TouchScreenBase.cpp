/*
 * Holds the ring of recorded touches and finds the receiver list that dispatch works on.
 * AddTouchEvent writes at the back, the root's drain takes from the front through TakeTouch, and
 * both share two static indices from which PendingTouchCount derives the fill. Registration keeps
 * no list here: each call asks the installed source for the top state's list, so the same call can
 * act on different lists as states change.
 */
#include "Application/Input/TouchScreenBase.h"

#include <algorithm>

#include "quarn/core/quarnAssert.h"

using quarn::s32;
using quarn::u32;
using quarn::core::position2d;
using quarn::core::rect;

TouchScreenBase::STouchEntry TouchScreenBase::s_touchQueue[kTouchQueueSize];
int TouchScreenBase::s_touchQueueFirst = 0;
// With first at 0 and last at -1 the count is 0, and the first write lands in entry 0.
int TouchScreenBase::s_touchQueueLast = -1;
TouchScreenBase::ReceiverSource TouchScreenBase::s_receiverSource;
u32 TouchScreenBase::s_touchQueueDropped = 0;
u32 TouchScreenBase::s_touchQueueDroppedReported = 0;

// Until an area is set it holds the single point 0,0, as both corners count as inside.
TouchScreenBase::TouchScreenBase(E_TouchPriority priority)
    : m_priority(priority), m_rect(0, 0, 0, 0), m_allowBackgroundTouch(false), m_blockBackgroundMove(false) {}

void TouchScreenBase::update(float /*ms*/) {}

void TouchScreenBase::touchBegan(const position2d<short>& /*position*/, s32 /*touchId*/) {}
void TouchScreenBase::touchMoved(const position2d<short>& /*position*/, s32 /*touchId*/) {}
void TouchScreenBase::touchEnded(const position2d<short>& /*position*/, s32 /*touchId*/) {}
void TouchScreenBase::touchCancelled(const position2d<short>& /*position*/, s32 /*touchId*/) {}

void TouchScreenBase::setRect(const rect<short>& area) {
    m_rect = area;
}

bool TouchScreenBase::IsTouchInside(const position2d<short>& position) const {
    return m_rect.UpperLeftCorner.X <= position.X && position.X <= m_rect.LowerRightCorner.X &&
           m_rect.UpperLeftCorner.Y <= position.Y && position.Y <= m_rect.LowerRightCorner.Y;
}

namespace {

// Every index is kept masked; anything else is a bug in the ring itself.
bool ringIndicesValid(int first, int last, int size) {
    return first >= 0 && first < size && last >= -1 && last < size;
}

} // namespace

void TouchScreenBase::AddTouchEvent(E_TOUCH_KIND kind, int x, int y, s32 touchId) {
    QUARN_ASSERT(ringIndicesValid(s_touchQueueFirst, s_touchQueueLast, kTouchQueueSize));
    // With 511 waiting the next write would make the ring read as empty and
    // lose all of them; give up the oldest one instead.
    if (PendingTouchCount() == kTouchQueueMask) {
        s_touchQueueFirst = (s_touchQueueFirst + 1) & kTouchQueueMask;
        ++s_touchQueueDropped;
    }
    s_touchQueueLast = (s_touchQueueLast + 1) & kTouchQueueMask;
    STouchEntry& entry = s_touchQueue[s_touchQueueLast];
    entry.m_kind = kind;
    entry.m_x = x;
    entry.m_y = y;
    entry.m_touchId = touchId;
}

void TouchScreenBase::DropPendingTouches() {
    // Puts first just past last, which makes the count 0; the entries stay in place and are not
    // added to the drop counter.
    s_touchQueueFirst = (s_touchQueueLast + 1) & kTouchQueueMask;
}

bool TouchScreenBase::TakeTouch(STouchEntry& entry) {
    QUARN_ASSERT(ringIndicesValid(s_touchQueueFirst, s_touchQueueLast, kTouchQueueSize));
    if (PendingTouchCount() == 0)
        return false;
    entry = s_touchQueue[s_touchQueueFirst];
    s_touchQueueFirst = (s_touchQueueFirst + 1) & kTouchQueueMask;
    return true;
}

u32 TouchScreenBase::TakeUnreportedDrops() {
    const u32 drops = s_touchQueueDropped - s_touchQueueDroppedReported;
    s_touchQueueDroppedReported = s_touchQueueDropped;
    return drops;
}

int TouchScreenBase::PendingTouchCount() {
    // The mask handles the wrap: first 510 and last 1 give (2 - 510) & 511 = 4, entries 510, 511,
    // 0 and 1. A count of 512 would come out as 0, hence the limit of 511.
    return (s_touchQueueLast + 1 - s_touchQueueFirst) & kTouchQueueMask;
}

std::vector<TouchScreenBase*>* TouchScreenBase::CurrentReceivers() {
    return s_receiverSource ? s_receiverSource() : nullptr;
}

bool TouchScreenBase::IsRegistered(const TouchScreenBase* object) {
    std::vector<TouchScreenBase*>* receivers = CurrentReceivers();
    // Compares addresses without touching the object, so it can be asked about one deleted during
    // a dispatch.
    return receivers && std::find(receivers->begin(), receivers->end(), object) != receivers->end();
}

void TouchScreenBase::RegisterForEvents(TouchScreenBase* object) {
    std::vector<TouchScreenBase*>* receivers = CurrentReceivers();
    if (!object || !receivers)
        return;
    // Order matters: the root walks the list front to back, and among equal priorities the earlier
    // object is chosen for a touch start.
    if (std::find(receivers->begin(), receivers->end(), object) == receivers->end())
        receivers->push_back(object);
}

void TouchScreenBase::UnRegisterForEvents(TouchScreenBase* object) {
    std::vector<TouchScreenBase*>* receivers = CurrentReceivers();
    if (!object || !receivers)
        return;
    auto it = std::find(receivers->begin(), receivers->end(), object);
    if (it != receivers->end())
        receivers->erase(it);
}
