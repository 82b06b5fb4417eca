#pragma once

// Receiver of the platform's events, as the event pump (EventHandler) hands
// them out on the main thread. Every operation does nothing unless overridden.
class IEventsListener {
public:
    // The window is in full screen again, or the on-screen keyboard was hidden.
    virtual void onFullScreen() {}
    // The window was minimised or hidden, or the on-screen keyboard was shown.
    virtual void onMinimizedOrInvisible() {}
    // angle in degrees.
    virtual void onScreenRotationChanged(int angle) { (void)angle; }
    // The platform asks the application to end.
    virtual void onExit() {}
    // Touches in window pixels; id is the finger's small touch id (0 first).
    virtual void onTouchPress(int id, int x, int y) { (void)id, (void)x, (void)y; }
    virtual void onTouchRelease(int id, int x, int y) { (void)id, (void)x, (void)y; }
    virtual void onTouchMove(int id, int x, int y) { (void)id, (void)x, (void)y; }
    // A key went down: its character's code point, or a key code of
    // platform/keycodes.h for a key that types none.
    virtual void onKeyDown(int keySym) { (void)keySym; }

    virtual ~IEventsListener() {}
};
