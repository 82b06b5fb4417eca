#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "Application/Input/ETouchKind.h"
#include "Application/Input/IUpdatable.h"
#include "quarn/core/position2d.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/rect.h"

// Dispatch priority of a touch object; the larger value wins.
typedef quarn::s32 E_TouchPriority;

// Base of every touch-sensitive object.
//
// Receivers register with the game state on top of the stack; once per frame
// the root (TouchScreenIPhone) drains the touch ring that the platform glue
// fills and hands each touch to the receivers of the top state. Receivers
// override the touch operations they care about; the base versions do
// nothing. Main thread only.
class TouchScreenBase : public IUpdatable {
public:
    static const int kTouchQueueSize = 512;
    static const int kTouchQueueMask = kTouchQueueSize - 1;

    // One recorded touch.
    struct STouchEntry {
        E_TOUCH_KIND m_kind;
        quarn::s32 m_x;
        quarn::s32 m_y;
        quarn::s32 m_touchId;
    };

    explicit TouchScreenBase(E_TouchPriority priority);
    // Does not unregister: owners unregister their objects before deleting them.
    ~TouchScreenBase() override {}

    // Nothing: only the root is updated, and it drains the ring.
    void update(float ms) override;

    virtual void touchBegan(const quarn::core::position2d<short>& position, quarn::s32 touchId);
    virtual void touchMoved(const quarn::core::position2d<short>& position, quarn::s32 touchId);
    virtual void touchEnded(const quarn::core::position2d<short>& position, quarn::s32 touchId);
    virtual void touchCancelled(const quarn::core::position2d<short>& position, quarn::s32 touchId);

    virtual void setRect(const quarn::core::rect<short>& rect);
    // Forgets a touch in progress.
    virtual void ResetTouch() {}
    // Both corners count as inside.
    virtual bool IsTouchInside(const quarn::core::position2d<short>& position) const;
    virtual bool AllowBackgroundTouch() const { return m_allowBackgroundTouch; }
    virtual bool BlockBackgroundMove() const { return m_blockBackgroundMove; }

    // Records a touch from the platform. When 511 touches are already waiting
    // the oldest is dropped and counted, so the ring never reads as empty.
    static void AddTouchEvent(E_TOUCH_KIND kind, int x, int y, quarn::s32 touchId);
    // Forgets every waiting touch.
    static void DropPendingTouches();
    // Number of waiting touches.
    static int PendingTouchCount();
    // Touches lost to a full ring since start.
    static quarn::u32 DroppedTouchCount() { return s_touchQueueDropped; }
    // The index written last (-1 before the first touch) and the entry at an
    // index (masked to the ring), for tools and tests that inspect the ring.
    static int TouchQueueLast() { return s_touchQueueLast; }
    static const STouchEntry& TouchQueueEntry(int index) { return s_touchQueue[index & kTouchQueueMask]; }

    // Add to / remove from the receiver list of the state on top of the stack.
    // Null, a second registration and removing an unregistered object are ignored.
    static void RegisterForEvents(TouchScreenBase* object);
    static void UnRegisterForEvents(TouchScreenBase* object);

    // Where the touch layer finds the receiver list of the game state on top
    // of the stack: a function answering that list, or null when no state is
    // on the stack (the application passes its gxStateStack's
    // CurrentTouchReceivers). Until one is installed no object receives
    // touches; the bus still hears them.
    typedef std::function<std::vector<TouchScreenBase*>*()> ReceiverSource;
    static void SetReceiverSource(ReceiverSource source) { s_receiverSource = std::move(source); }

    E_TouchPriority m_priority;
    quarn::core::rect<short> m_rect;
    // Gets a touch start inside it at once, even when another object is chosen.
    bool m_allowBackgroundTouch;
    // A move inside it reaches only objects of higher priority.
    bool m_blockBackgroundMove;

protected:
    // Takes the oldest waiting touch; false when none waits.
    static bool TakeTouch(STouchEntry& entry);
    // Touches dropped since the last call.
    static quarn::u32 TakeUnreportedDrops();

    // The receivers of the top state, or null when the stack is empty.
    static std::vector<TouchScreenBase*>* CurrentReceivers();
    // Whether object is still in the top state's list (it may have left
    // during a dispatch).
    static bool IsRegistered(const TouchScreenBase* object);

private:
    static STouchEntry s_touchQueue[kTouchQueueSize];
    static int s_touchQueueFirst; // next entry to dispatch
    static int s_touchQueueLast;  // entry written last
    static quarn::u32 s_touchQueueDropped;
    // Part of s_touchQueueDropped already logged.
    static quarn::u32 s_touchQueueDroppedReported;
    static ReceiverSource s_receiverSource;
};
