#pragma once

#include "Application/Input/FSTouch.h"
#include "Interface/Widgets/CButton.h"

#include "quarn/core/position2d.h"
#include "quarn/core/quarnTypes.h"

#include <functional>
#include <vector>

class EventManager;
class IControllerSelection;

// The invisible touch layer under a match's HUD: it covers the whole screen
// at the lowest HUD priority, keeps the touches that start on the open
// battlefield (at most two: one with id 0 and one other) and, once per
// frame in Update, classifies them into taps, holds, scrolls, drags and
// releases, raised at once on the event bus for the local player
// controller (scroll 6, scroll release 7, tap 8, hold 10, drag 11,
// release 12). The layer itself selects and moves nothing.
//
// Times are the frame clock in milliseconds: every touch handled and every
// classification within one frame sees the same "now". A touch is bound
// to one gesture for its life; ended touches, and touches that lay still
// for more than 4000 ms, are dropped at the end of each Update with their
// release. Main thread.
class BaseFullScreenControl : public CButton {
public:
    enum E_GESTURE_KIND {
        GESTURE_NONE = 0,
        GESTURE_TWO_FINGERS = 1,
        GESTURE_DRAG = 2,
        GESTURE_TAP = 3,
        GESTURE_HOLD = 4,
    };
    enum {
        QUICK_TAP_MS = 199,
        HOLD_MS = 500,
        STILL_TOUCH_MS = 4000,
        TAP_MEMORY_MS = 399,
        TAP_MEMORY_PIXELS = 14,
    };
    typedef std::function<quarn::u32()> Clock;

    // Registered with the current game state at once. bus null: the
    // program's; clock empty: the application's frame time stamp.
    explicit BaseFullScreenControl(EventManager* bus = nullptr, Clock clock = Clock());
    // Unregisters, raising the release of ResetTouch.
    ~BaseFullScreenControl() override;

    void touchBegan(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;
    void touchMoved(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;
    void touchEnded(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;
    void touchCancelled(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;
    // The button's reset (one release), then the touches and the
    // remembered tap are forgotten; the down flags stay.
    void ResetTouch() override;
    // The classification of the frame: nothing in the base.
    void Update() override {}
    void Draw(int) override {}
    void RaiseReleaseEvent() override;

    virtual void RaiseScrollEvent(short dx, short dy);
    virtual void RaiseScrollReleaseEvent();
    virtual void RaiseSingleTouchEvent(short x, short y);
    virtual void RaiseDoubleTapEvent(short x, short y);
    virtual void RaiseDragEvent(short x, short y, short dx, short dy);

    // The command cursor's mode for the first variant (not owned; null:
    // never the select-target-area cursor).
    void SetSelection(const IControllerSelection* selection) { m_selection = selection; }

    const std::vector<FSTouch>& Touches() const { return m_touches; }
    bool IsFirstTouchDown() const { return m_bFirstTouchDown; }
    bool IsSecondTouchDown() const { return m_bSecondTouchDown; }
    quarn::u32 GetLastTapTime() const { return m_lastTapTime; }

protected:
    quarn::u32 now() const;
    EventManager* bus() const;
    bool isSelectTargetAreaCursor() const;

    // The tap memory: true when the ended touch falls on the remembered tap,
    // which is then forgotten.
    bool swallowTap(const FSTouch& touch);
    // Raises the tap at the touch's start, remembers it, binds the tap.
    void raiseTap(FSTouch& touch);
    // A touch bound to nothing or to the hold whose time since it began
    // (to now while down, to its end once ended) exceeds the hold time.
    bool isHold(const FSTouch& touch) const;
    // Raises the hold, binds it and ends the touch now.
    void raiseHold(FSTouch& touch);
    // The classification when no touch moved (both variants).
    void classifyStillTouches();
    // Counts of the touches still down and of those that moved.
    void count(int& down, int& moved) const;
    // Drops the ended and long-still touches, raising each one's release
    // through releaseOf.
    void cleanUp();
    virtual void releaseOf(const FSTouch& touch);

    std::vector<FSTouch> m_touches;
    quarn::u32 m_lastTapTime = 0;
    short m_lastTapX = 0;
    short m_lastTapY = 0;
    bool m_bFirstTouchDown = false;
    bool m_bSecondTouchDown = false;

private:
    FSTouch* find(quarn::s32 touchId);

    EventManager* m_bus;
    Clock m_clock;
    const IControllerSelection* m_selection = nullptr;
};

// One finger scrolls the camera step by step (a drag instead while the
// command cursor targets an area); two fingers drag a rectangle from the
// first to the second.
class FullScreenControl1 : public BaseFullScreenControl {
public:
    using BaseFullScreenControl::BaseFullScreenControl;
    void Update() override;
};

// One finger drags from where it came down; two fingers scroll by half
// their summed movement; a slow flick still taps.
class FullScreenControl2 : public BaseFullScreenControl {
public:
    using BaseFullScreenControl::BaseFullScreenControl;
    void Update() override;

protected:
    void releaseOf(const FSTouch& touch) override;
};
