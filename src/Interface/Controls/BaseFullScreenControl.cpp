/*
 * Collects finger touches between frames and turns them into camera and selection events once per
 * frame. The touch callbacks only add, move or end entries in m_touches; Update then counts how
 * many are down and how many moved, picks a gesture for each, raises its event and calls cleanUp
 * last. A non-zero m_endTime marks a touch as ended, and ended touches stay listed until that
 * cleanUp so a tap shorter than a frame is still seen. The two variants differ in what one and two
 * moving fingers mean, and share the tap memory, the hold test and the handling of still touches.
 */
#include "Interface/Controls/BaseFullScreenControl.h"

#include "Interface/Camera/IControllerSelection.h"
#include "Interface/Camera/SCameraEvents.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Input/EventManager.h"

#include <algorithm>
#include <cstdlib>

using quarn::s32;
using quarn::u32;
using quarn::core::position2d;

namespace {
namespace fullScreen {

// Signed milliseconds from a to b (the frame clock wraps as unsigned).
s32 elapsed(u32 from, u32 to) { return s32(to - from); }

// The larger of the two signed offsets per millisecond of the touch's life.
float speedOf(const FSTouch& touch) {
    const s32 life = fullScreen::elapsed(touch.m_startTime, touch.m_endTime);
    const float offset = float(std::max(touch.m_move.X, touch.m_move.Y));
    // A touch that began and ended on the same clock reading has no duration to divide by, so its
    // plain offset stands in for the speed.
    return life > 0 ? offset / float(life) : offset;
}

} // namespace fullScreen
} // namespace

BaseFullScreenControl::BaseFullScreenControl(EventManager* bus, Clock clock)
    : CButton(0, 0, TYPE_MENU, -1), m_bus(bus), m_clock(std::move(clock)) {
    setRect(quarn::core::rect<short>(0, 0, short(SCR_W), short(SCR_H)));
}

BaseFullScreenControl::~BaseFullScreenControl() {
    // Here, while the release still reaches this class's raise.
    SetEnabled(false);
}

u32 BaseFullScreenControl::now() const {
    // A supplied clock takes precedence over the application's time; with neither, time stands at
    // 0.
    if (m_clock)
        return m_clock();
    const Application* app = Application::GetInstance();
    return app ? u32(app->GetCurrentTime()) : 0;
}

EventManager* BaseFullScreenControl::bus() const { return m_bus ? m_bus : EventManager::instance(); }

bool BaseFullScreenControl::isSelectTargetAreaCursor() const {
    return m_selection && m_selection->IsSelectTargetAreaCursor();
}

// The pointer goes into the vector, so it is good only until a touch is added or the list is
// swapped.
FSTouch* BaseFullScreenControl::find(s32 touchId) {
    for (FSTouch& touch : m_touches)
        if (touch.m_id == touchId)
            return &touch;
    return nullptr;
}

// --- Touches from the dispatch.

void BaseFullScreenControl::touchBegan(const position2d<short>& point, s32 touchId) {
    // Id 0 has its own flag and all other ids share the second, so with fingers 0 and 1 down a
    // third finger is ignored.
    bool& slot = touchId == 0 ? m_bFirstTouchDown : m_bSecondTouchDown;
    if (slot)
        return;
    slot = true;
    m_touches.push_back(FSTouch(touchId, point, now()));
}

void BaseFullScreenControl::touchMoved(const position2d<short>& point, s32 touchId) {
    FSTouch* touch = find(touchId);
    if (!touch)
        return;
    touch->Move(point, now());
    // A move arriving after the finger's flag was cleared ends the touch, so the next cleanUp
    // drops it instead of leaving it down.
    if ((touchId == 0 && !m_bFirstTouchDown) || (touchId == 1 && !m_bSecondTouchDown))
        touch->End(now());
}

void BaseFullScreenControl::touchEnded(const position2d<short>& point, s32 touchId) {
    if (touchId == 0 || touchId == 1) {
        bool& slot = touchId == 0 ? m_bFirstTouchDown : m_bSecondTouchDown;
        // An end without a matching begin, or a second end for the same finger, stops here.
        if (!slot)
            return;
        slot = false;
    }
    if (FSTouch* touch = find(touchId)) {
        // The last position is taken before the touch is ended, so the classification sees the
        // full movement. The entry itself is removed later, by cleanUp.
        touch->Move(point, now());
        touch->End(now());
    }
}

void BaseFullScreenControl::touchCancelled(const position2d<short>& point, s32 touchId) { touchEnded(point, touchId); }

void BaseFullScreenControl::ResetTouch() {
    CButton::ResetTouch();
    // Swapping with a temporary empties the list and also gives back its memory, which clear()
    // need not do.
    std::vector<FSTouch>().swap(m_touches);
    m_lastTapTime = 0;
    m_lastTapX = m_lastTapY = 0;
}

// --- Events.

void BaseFullScreenControl::RaiseReleaseEvent() {
    // Without a bus the event is dropped silently, here and in the raisers below. The bus queues a
    // copy, so passing a temporary is fine.
    if (EventManager* events = bus())
        events->raiseAsync(ZeroEvent(ECE_DRAG_RELEASE));
}

void BaseFullScreenControl::RaiseScrollEvent(short dx, short dy) {
    if (EventManager* events = bus())
        events->raiseAsync(SPairEvent(ECE_SCROLL, dx, dy));
}

void BaseFullScreenControl::RaiseScrollReleaseEvent() {
    if (EventManager* events = bus())
        events->raiseAsync(ZeroEvent(ECE_SCROLL_RELEASE));
}

void BaseFullScreenControl::RaiseSingleTouchEvent(short x, short y) {
    if (EventManager* events = bus())
        events->raiseAsync(SPairEvent(ECE_SINGLE_TAP, x, y));
}

void BaseFullScreenControl::RaiseDoubleTapEvent(short x, short y) {
    if (EventManager* events = bus())
        events->raiseAsync(SPairEvent(ECE_DOUBLE_TAP, x, y));
}

void BaseFullScreenControl::RaiseDragEvent(short x, short y, short dx, short dy) {
    if (EventManager* events = bus())
        events->raiseAsync(SDragEvent(x, y, dx, dy));
}

// --- Classification shared by the variants.

bool BaseFullScreenControl::swallowTap(const FSTouch& touch) {
    // Zero means that no tap is remembered. Forgetting the tap after a match makes swallowing
    // alternate: taps at one spot ending at 1000, 1300 and 1500 ms raise an event, are swallowed,
    // and raise an event again.
    if (m_lastTapTime == 0 || fullScreen::elapsed(m_lastTapTime, touch.m_endTime) > TAP_MEMORY_MS)
        return false;
    if (std::abs(touch.m_start.X - m_lastTapX) > TAP_MEMORY_PIXELS ||
        std::abs(touch.m_start.Y - m_lastTapY) > TAP_MEMORY_PIXELS)
        return false;
    m_lastTapTime = 0;
    m_lastTapX = m_lastTapY = 0;
    return true;
}

void BaseFullScreenControl::raiseTap(FSTouch& touch) {
    RaiseSingleTouchEvent(touch.m_start.X, touch.m_start.Y);
    // The end time is stored because swallowTap measures from the end of one tap to the end of the
    // next.
    m_lastTapTime = touch.m_endTime;
    m_lastTapX = touch.m_start.X;
    m_lastTapY = touch.m_start.Y;
    touch.m_gesture = GESTURE_TAP;
}

bool BaseFullScreenControl::isHold(const FSTouch& touch) const {
    if (!touch.canMakeGesture(GESTURE_HOLD))
        return false;
    // An ended touch is measured to its own end, so a finger lifted after 450 ms does not become a
    // hold because Update ran late. The limit is exclusive: 500 ms is no hold, 501 ms is.
    const u32 until = touch.m_endTime != 0 ? touch.m_endTime : now();
    return fullScreen::elapsed(touch.m_startTime, until) > HOLD_MS;
}

void BaseFullScreenControl::raiseHold(FSTouch& touch) {
    RaiseDoubleTapEvent(touch.m_start.X, touch.m_start.Y);
    touch.m_gesture = GESTURE_HOLD;
    // Ending the touch here makes cleanUp drop it in the same Update, so a finger kept down raises
    // one hold only. Its down flag stays set until the real end arrives.
    touch.m_endTime = now();
}

void BaseFullScreenControl::count(int& down, int& moved) const {
    down = moved = 0;
    // An ended touch still counts as moved, so a swipe that finished before this frame gives moved
    // 1 and down 0.
    for (const FSTouch& touch : m_touches) {
        down += touch.m_endTime == 0 ? 1 : 0;
        moved += touch.hasMoved() ? 1 : 0;
    }
}

void BaseFullScreenControl::classifyStillTouches() {
    for (FSTouch& touch : m_touches) {
        // For an ended touch the tap memory is asked first, then its duration: 600 ms gives a
        // hold, 300 ms a tap. A finger still down can only become a hold.
        if (touch.m_endTime != 0 && touch.canMakeGesture(GESTURE_TAP)) {
            if (swallowTap(touch))
                touch.m_gesture = GESTURE_TAP;
            else if (touch.canMakeGesture(GESTURE_HOLD) && fullScreen::elapsed(touch.m_startTime, touch.m_endTime) > HOLD_MS)
                raiseHold(touch);
            else
                raiseTap(touch);
        } else if (isHold(touch)) {
            raiseHold(touch);
        }
    }
}

// The base raises the drag release for each dropped touch, whatever gesture it was bound to.
void BaseFullScreenControl::releaseOf(const FSTouch&) { RaiseReleaseEvent(); }

void BaseFullScreenControl::cleanUp() {
    const u32 t = now();
    std::vector<FSTouch> kept;
    kept.reserve(m_touches.size());
    std::vector<FSTouch> removed;
    for (const FSTouch& touch : m_touches) {
        // Stillness is measured from the last move, not from the start, so a long drag survives as
        // long as the finger keeps moving. A touch dropped for stillness leaves its down flag set,
        // which keeps that slot closed to new touches until the finger lifts.
        if (touch.m_endTime != 0 || fullScreen::elapsed(touch.m_moveTime, t) > STILL_TOUCH_MS)
            removed.push_back(touch);
        else
            kept.push_back(touch);
    }
    // The list is settled before a receiver can call back into the layer.
    m_touches.swap(kept);
    for (const FSTouch& touch : removed)
        releaseOf(touch);
}

// --- The variants.

void FullScreenControl1::Update() {
    // Two fingers down take precedence over movement. Otherwise a single moved touch is tested as
    // quick tap, hold and then drag, in that order, and if nothing moved the still touches are
    // classified.
    int down = 0, moved = 0;
    count(down, moved);
    if (down == 2) {
        position2d<short> point(0, 0), offset(0, 0);
        for (size_t i = 0; i < m_touches.size(); ++i) {
            FSTouch& touch = m_touches[i];
            const position2d<short> at(short(touch.m_start.X + touch.m_move.X), short(touch.m_start.Y + touch.m_move.Y));
            // The first listed touch is the anchor and the other is given relative to it: fingers
            // at (100,100) and (180,160) raise a drag from (100,100) with extent (80,60).
            if (i == 0)
                point = at;
            else
                offset = position2d<short>(short(at.X - point.X), short(at.Y - point.Y));
            // A finger that was dragging or scrolling alone closes that gesture before it joins
            // the rectangle.
            if (touch.m_gesture == GESTURE_DRAG)
                RaiseReleaseEvent();
            touch.m_gesture = GESTURE_TWO_FINGERS;
        }
        m_touchStartX = point.X;
        m_touchStartY = point.Y;
        m_dragX = offset.X;
        m_dragY = offset.Y;
        RaiseDragEvent(point.X, point.Y, offset.X, offset.Y);
    } else if (moved == 1) {
        // With moved equal to 1 the search cannot fail, so the result is dereferenced unchecked.
        FSTouch& touch = *std::find_if(m_touches.begin(), m_touches.end(), [](const FSTouch& t) { return t.hasMoved(); });
        if (touch.m_endTime != 0 && std::abs(fullScreen::elapsed(touch.m_startTime, touch.m_endTime)) <= QUICK_TAP_MS &&
            touch.canMakeGesture(GESTURE_TAP)) {
            if (swallowTap(touch))
                touch.m_gesture = GESTURE_TAP;
            else
                raiseTap(touch);
        } else if (isHold(touch)) {
            // Tested before the drag, so an unbound finger that first moves after the hold time
            // becomes a hold.
            raiseHold(touch);
        } else if (touch.canMakeGesture(GESTURE_DRAG) && down == 1) {
            // The drag keeps m_move, so its extent stays measured from the start point. The scroll
            // resets it after raising, so movement already sent is not sent again.
            if (isSelectTargetAreaCursor()) {
                m_touchStartX = touch.m_start.X;
                m_touchStartY = touch.m_start.Y;
                m_dragX = touch.m_move.X;
                m_dragY = touch.m_move.Y;
                touch.m_gesture = GESTURE_DRAG;
                RaiseDragEvent(touch.m_start.X, touch.m_start.Y, touch.m_move.X, touch.m_move.Y);
            } else {
                RaiseScrollEvent(touch.m_move.X, touch.m_move.Y);
                touch.resetMove();
                touch.m_gesture = GESTURE_DRAG;
            }
        }
    } else if (moved == 0) {
        classifyStillTouches();
    }
    // Must come last: it removes the ended touches that the branches above still need to read.
    cleanUp();
}

void FullScreenControl2::Update() {
    int down = 0, moved = 0;
    count(down, moved);
    if (moved == 2) {
        short sumX = 0, sumY = 0;
        for (FSTouch& touch : m_touches) {
            if (!touch.hasMoved())
                continue;
            // The step is copied before the reset clears it, since the sum below still needs it.
            const position2d<short> step = touch.m_move;
            touch.resetMove();
            if (touch.m_gesture == GESTURE_DRAG)
                RaiseReleaseEvent();
            sumX = short(sumX + step.X);
            sumY = short(sumY + step.Y);
            touch.m_gesture = GESTURE_TWO_FINGERS;
        }
        // Halving gives the average of the two fingers: steps (10,4) and (6,-2) scroll by (8,1).
        // The division drops the fraction, so a sum of 1 or -1 scrolls by 0.
        RaiseScrollEvent(short(sumX / 2), short(sumY / 2));
    } else if (moved == 1) {
        FSTouch& touch = *std::find_if(m_touches.begin(), m_touches.end(), [](const FSTouch& t) { return t.hasMoved(); });
        // An ended touch can pass as a tap by being short or by being slow: 30 pixels in 300 ms is
        // 0.1 per millisecond and qualifies, 90 pixels in the same time is 0.3 and does not.
        const bool quick = touch.m_endTime != 0 &&
                           (std::abs(fullScreen::elapsed(touch.m_startTime, touch.m_endTime)) <= QUICK_TAP_MS ||
                            fullScreen::speedOf(touch) < 0.15f);
        if (quick && touch.canMakeGesture(GESTURE_TAP)) {
            if (swallowTap(touch))
                touch.m_gesture = GESTURE_TAP;
            else
                raiseTap(touch);
        } else if (isHold(touch)) {
            raiseHold(touch);
        } else if (touch.canMakeGesture(GESTURE_DRAG) && down == 1) {
            m_touchStartX = touch.m_start.X;
            m_touchStartY = touch.m_start.Y;
            m_dragX = touch.m_move.X;
            m_dragY = touch.m_move.Y;
            touch.m_gesture = GESTURE_DRAG;
            RaiseDragEvent(touch.m_start.X, touch.m_start.Y, touch.m_move.X, touch.m_move.Y);
        }
    } else if (moved == 0) {
        classifyStillTouches();
    }
    cleanUp();
}

// Releases match what was raised: taps, holds and unbound touches drop without an event. After a
// two-finger scroll each finger raises its own scroll release.
void FullScreenControl2::releaseOf(const FSTouch& touch) {
    if (touch.m_gesture == GESTURE_TWO_FINGERS)
        RaiseScrollReleaseEvent();
    else if (touch.m_gesture == GESTURE_DRAG)
        RaiseReleaseEvent();
}
