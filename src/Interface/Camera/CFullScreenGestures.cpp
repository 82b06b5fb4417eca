/*
 * Turns the touch callbacks into scroll, tap and double-tap events on the bus, and writes a pinch
 * straight into the camera's m_zoom. Finger state builds up from touchBegan through touchMoved to
 * touchEnded, and the gesture is settled only when the last finger lifts. Once two fingers have
 * been down together, m_pinched bars scrolling and tapping until both are up. A scroll that has
 * started is closed by one release event, whether by lifting, by a second finger landing or by a
 * reset.
 */
#include "Interface/Camera/CFullScreenGestures.h"

#include "Interface/Camera/CGameCamera.h"
#include "Interface/Camera/SCameraEvents.h"

#include "Application/Input/EventManager.h"
#include "Application/Input/FSTouch.h"

#include "quarn/core/Timer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using quarn::core::position2d;

CFullScreenGestures::CFullScreenGestures(EventManager* bus) : TouchScreenBase(PRIORITY), m_bus(bus) {
    m_allowBackgroundTouch = false;
    m_blockBackgroundMove = false;
    setRect(quarn::core::rect<short>(0, 0, 32767, 32767));
}

CFullScreenGestures::~CFullScreenGestures() { Register(false); }

EventManager* CFullScreenGestures::bus() const { return m_bus ? m_bus : EventManager::instance(); }

void CFullScreenGestures::Register(bool on) {
    if (on == m_registered)
        return;
    // The flag changes before the calls below, and a repeated request returns above, so
    // registration stays balanced. The destructor relies on this to call Register(false)
    // unconditionally.
    m_registered = on;
    if (on)
        RegisterForEvents(this);
    else
        UnRegisterForEvents(this);
    ResetTouch();
}

float CFullScreenGestures::fingerDistance() const {
    const float dx = float(m_fingers[0].last.X - m_fingers[1].last.X);
    const float dy = float(m_fingers[0].last.Y - m_fingers[1].last.Y);
    return std::sqrt(dx * dx + dy * dy);
}

void CFullScreenGestures::startPinch() {
    m_pinching = false;
    m_pinched = true;
    // Distance and zoom are captured together as the baseline, so touchMoved works from the total
    // change and rounding never accumulates.
    m_pinchStartDistance = fingerDistance();
    m_pinchStartZoom = m_camera ? m_camera->m_zoom : 0.f;
    if (m_scrolling) {
        m_scrolling = false;
        if (EventManager* events = bus())
            events->raiseSync(ZeroEvent(ECE_SCROLL_RELEASE));
    }
}

void CFullScreenGestures::touchBegan(const position2d<short>& position, quarn::s32 touchId) {
    if (touchId < 0 || touchId >= FINGERS)
        return;
    SFinger& finger = m_fingers[touchId];
    finger.down = true;
    finger.start = finger.last = position;
    if (m_fingers[0].down && m_fingers[1].down)
        startPinch();
}

void CFullScreenGestures::touchMoved(const position2d<short>& position, quarn::s32 touchId) {
    if (touchId < 0 || touchId >= FINGERS || !m_fingers[touchId].down)
        return;
    SFinger& finger = m_fingers[touchId];
    const position2d<short> previous = finger.last;
    finger.last = position;
    if (m_fingers[0].down && m_fingers[1].down) {
        // With a start zoom of 0.33, fingers going from 100 to 250 pixels apart on a 600-pixel
        // screen give 0.33 + 150 / 600 = 0.58. The threshold only gates the start: after it is
        // passed, the whole change counts, including the first 10 pixels.
        const float change = fingerDistance() - m_pinchStartDistance;
        if (!m_pinching && std::fabs(change) > float(PINCH_PIXELS))
            m_pinching = true;
        if (m_pinching && m_camera && m_screenHeight > 0)
            m_camera->m_zoom = std::min(1.f, std::max(0.f, m_pinchStartZoom + change / float(m_screenHeight)));
        return;
    }
    if (m_pinched)
        return;
    if (!m_scrolling) {
        if (std::abs(position.X - finger.start.X) <= FSTouch::kStationaryPixels &&
            std::abs(position.Y - finger.start.Y) <= FSTouch::kStationaryPixels)
            return;
        m_scrolling = true;
    }
    // The delta runs from the previous position, not from finger.start, so the slack used up
    // before scrolling began is not sent in one jump.
    const int dx = position.X - previous.X;
    const int dy = position.Y - previous.Y;
    if (dx == 0 && dy == 0)
        return;
    if (EventManager* events = bus())
        events->raiseSync(SPairEvent(ECE_SCROLL, quarn::s16(dx), quarn::s16(dy)));
}

void CFullScreenGestures::touchEnded(const position2d<short>& position, quarn::s32 touchId) {
    if (touchId < 0 || touchId >= FINGERS || !m_fingers[touchId].down)
        return;
    m_fingers[touchId].down = false;
    m_fingers[touchId].last = position;
    m_pinching = false;
    EventManager* events = bus();
    if (m_fingers[0].down || m_fingers[1].down)
        return;
    const bool pinched = m_pinched;
    m_pinched = false;
    if (m_scrolling) {
        m_scrolling = false;
        if (events)
            events->raiseSync(ZeroEvent(ECE_SCROLL_RELEASE));
        return;
    }
    if (pinched || !events)
        return;
    const quarn::u32 now = quarn::os::Timer::getRealTime();
    // The unsigned subtraction stays right when the timer wraps: a last tap at 0xFFFFFFF0 and a
    // new one at 0x10 are 32 ms apart.
    const bool isDouble = m_hasLastTap && now - m_lastTapTime <= quarn::u32(DOUBLE_TAP_MS) &&
                          std::abs(position.X - m_lastTap.X) <= DOUBLE_TAP_PIXELS &&
                          std::abs(position.Y - m_lastTap.Y) <= DOUBLE_TAP_PIXELS;
    events->raiseSync(SPairEvent(isDouble ? ECE_DOUBLE_TAP : ECE_SINGLE_TAP, position.X, position.Y));
    // A double tap uses up the pair, so a quick third tap counts as single again. The first tap
    // has already gone out as a single tap by then.
    m_hasLastTap = !isDouble;
    m_lastTap = position;
    m_lastTapTime = now;
}

void CFullScreenGestures::touchCancelled(const position2d<short>& position, quarn::s32 touchId) {
    (void)position;
    (void)touchId;
    ResetTouch();
}

void CFullScreenGestures::ResetTouch() {
    // Remembered before the state is cleared, because the release event below depends on it.
    const bool wasScrolling = m_scrolling;
    for (SFinger& finger : m_fingers)
        finger = SFinger();
    m_scrolling = m_pinching = m_pinched = false;
    if (wasScrolling)
        if (EventManager* events = bus())
            events->raiseSync(ZeroEvent(ECE_SCROLL_RELEASE));
}
