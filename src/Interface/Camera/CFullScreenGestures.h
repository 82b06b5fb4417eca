#pragma once

#include "Application/Input/TouchScreenBase.h"

#include "quarn/core/position2d.h"

class CGameCamera;
class EventManager;

// The level's full-screen touch layer as the local controller hears it:
// one finger that moves more than 10 pixels on either axis from where it
// went down scrolls (event 6 with each move's delta, 7 when it lifts); one
// that lifts without moving taps (8), and a second tap within 300 ms and
// 20 pixels of the first is a double tap (10); two fingers pinch, the
// change of their distance past 10 pixels zooming the game camera (a
// screen height apart spans the whole zoom). Touch ids 0 and 1 are the two
// fingers. Events go to the bus at its next update. Main thread.
class CFullScreenGestures : public TouchScreenBase {
public:
    enum { PRIORITY = 0, DOUBLE_TAP_MS = 300, DOUBLE_TAP_PIXELS = 20, PINCH_PIXELS = 10 };

    // bus null: the program's.
    explicit CFullScreenGestures(EventManager* bus = nullptr);
    ~CFullScreenGestures() override;

    // The camera pinches zoom (not owned; null: pinches do nothing).
    void SetCamera(CGameCamera* camera) { m_camera = camera; }
    // The screen height a full zoom spans.
    void SetScreenHeight(int height) { m_screenHeight = height; }
    // Registers with the game state on top of the stack (or leaves it).
    void Register(bool on);
    bool IsRegistered() const { return m_registered; }

    void touchBegan(const quarn::core::position2d<short>& position, quarn::s32 touchId) override;
    void touchMoved(const quarn::core::position2d<short>& position, quarn::s32 touchId) override;
    void touchEnded(const quarn::core::position2d<short>& position, quarn::s32 touchId) override;
    void touchCancelled(const quarn::core::position2d<short>& position, quarn::s32 touchId) override;
    void ResetTouch() override;

private:
    struct SFinger {
        bool down = false;
        quarn::core::position2d<short> start;
        quarn::core::position2d<short> last;
    };
    enum { FINGERS = 2 };

    EventManager* bus() const;
    float fingerDistance() const;
    void startPinch();

    EventManager* m_bus;
    CGameCamera* m_camera = nullptr;
    int m_screenHeight = 600;
    bool m_registered = false;
    SFinger m_fingers[FINGERS];
    bool m_scrolling = false;
    bool m_pinching = false;
    // A finger that took part in a pinch never taps.
    bool m_pinched = false;
    float m_pinchStartDistance = 0.f;
    float m_pinchStartZoom = 0.f;
    quarn::u32 m_lastTapTime = 0;
    bool m_hasLastTap = false;
    quarn::core::position2d<short> m_lastTap;
};
