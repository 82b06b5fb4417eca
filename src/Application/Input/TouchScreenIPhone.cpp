// The root of touch input.
//
// A receiver may register or unregister objects, or push or pop a game state,
// from inside a touch operation. Every walk therefore goes over a copy of the
// top state's list taken when the touch arrives, and before each call checks
// that the object is still in the list of the state now on top: objects that
// left (and may be gone) are skipped, objects that joined wait for the next
// touch. Ring entries are consumed before they are dispatched, so a stack
// change that drops the waiting touches also ends the drain.
#include "Application/Input/TouchScreenIPhone.h"

#include "Application/Input/EvTouchScreenMove.h"
#include "Application/Input/EvTouchScreenPress.h"
#include "Application/Input/EventManager.h"
#include "Application/Log/CGameLog.h"

using quarn::s32;
using quarn::core::position2d;
using quarn::core::rect;

TouchScreenIPhone* TouchScreenIPhone::Singleton = nullptr;

namespace {

void raise(const IEvent& event) {
    if (EventManager::instance())
        EventManager::instance()->raiseAsync(event);
}

} // namespace

TouchScreenIPhone::TouchScreenIPhone(const rect<short>& screen) : TouchScreenBase(2) {
    setRect(screen);
    Singleton = this;
}

TouchScreenIPhone::~TouchScreenIPhone() {
    if (Singleton == this)
        Singleton = nullptr;
}

void TouchScreenIPhone::update(float /*ms*/) {
    // Only what was recorded before this drain; touches added while it runs
    // wait for the next frame.
    const int count = PendingTouchCount();
    STouchEntry entry;
    for (int i = 0; i < count && TakeTouch(entry); ++i) {
        const position2d<short> position((short)entry.m_x, (short)entry.m_y);
        switch (entry.m_kind) {
        case ETK_BEGAN:
            touchBegan(position, entry.m_touchId);
            break;
        case ETK_MOVED:
            touchMoved(position, entry.m_touchId);
            break;
        case ETK_ENDED:
            touchEnded(position, entry.m_touchId);
            break;
        default:
            break;
        }
    }
    const quarn::u32 dropped = TakeUnreportedDrops();
    if (dropped)
        CGameLog::warning("touch queue full: %u oldest touches dropped", dropped);
}

void TouchScreenIPhone::touchBegan(const position2d<short>& position, s32 touchId) {
    if (!IsTouchInside(position))
        return;
    raise(EvTouchScreenPress(position.X, position.Y, touchId, true));

    std::vector<TouchScreenBase*>* receivers = CurrentReceivers();
    if (!receivers)
        return;
    const std::vector<TouchScreenBase*> walk(*receivers);
    TouchScreenBase* chosen = nullptr;
    for (TouchScreenBase* object : walk) {
        // A background receiver may have removed the chosen one.
        if (chosen && !IsRegistered(chosen))
            chosen = nullptr;
        if (!IsRegistered(object) || !object->IsTouchInside(position))
            continue;
        if (chosen && chosen->m_priority >= object->m_priority)
            continue;
        if (object->AllowBackgroundTouch()) {
            object->touchBegan(position, touchId);
            continue;
        }
        chosen = object;
    }
    if (chosen && IsRegistered(chosen))
        chosen->touchBegan(position, touchId);
}

void TouchScreenIPhone::touchMoved(const position2d<short>& position, s32 touchId) {
    raise(EvTouchScreenMove(position.X, position.Y, touchId));

    std::vector<TouchScreenBase*>* receivers = CurrentReceivers();
    if (!receivers)
        return;
    const std::vector<TouchScreenBase*> walk(*receivers);
    bool blocked = false;
    E_TouchPriority above = 0;
    for (TouchScreenBase* object : walk) {
        if (object->BlockBackgroundMove() && object->IsTouchInside(position)) {
            blocked = true;
            above = object->m_priority;
            break;
        }
    }
    for (TouchScreenBase* object : walk) {
        if (!IsRegistered(object))
            continue;
        if (!blocked || object->m_priority > above)
            object->touchMoved(position, touchId);
    }
}

void TouchScreenIPhone::touchEnded(const position2d<short>& position, s32 touchId) {
    dispatchRelease(position, touchId, false);
}

void TouchScreenIPhone::touchCancelled(const position2d<short>& position, s32 touchId) {
    dispatchRelease(position, touchId, true);
}

void TouchScreenIPhone::dispatchRelease(const position2d<short>& position, s32 touchId, bool cancelled) {
    raise(EvTouchScreenPress(position.X, position.Y, touchId, false));

    std::vector<TouchScreenBase*>* receivers = CurrentReceivers();
    if (!receivers)
        return;
    const std::vector<TouchScreenBase*> walk(*receivers);
    for (TouchScreenBase* object : walk) {
        if (!IsRegistered(object))
            continue;
        if (cancelled)
            object->touchCancelled(position, touchId);
        else
            object->touchEnded(position, touchId);
    }
}
