#pragma once

#include "Application/IEventsListener.h"
#include "platform/bps.h"
#include "platform/screen.h"

// The platform event pump: takes every queued event without waiting and
// hands it to one listener. One process-wide instance, main thread only.
//
// Pausing is tracked in three places. This pump's window-active flag follows
// only the navigator's window state and decides whether keyboard events
// count; the keyboard appearing or going reaches the listener as a pause or
// resume without changing that flag. KVGame's active flag follows every
// pause and resume request; AppPlaybook's paused flag makes pause and resume
// idempotent.
class EventHandler {
public:
    static EventHandler& instance();

    // Starts the platform services and asks for screen, virtual-keyboard,
    // locale and navigator events.
    void init(screen_context_t screenContext);
    // Drains the queue; without a listener the events are discarded. Does
    // nothing while not running.
    void handleEvents();
    void destroy();

    // Null: events are taken from the queue and discarded.
    void setListener(IEventsListener* listener) { m_listener = listener; }
    IEventsListener* listener() const { return m_listener; }

    bool isRunning() const { return m_running; }
    bool isWindowActive() const { return m_windowActive; }
    int touchX() const { return m_touchX; }
    int touchY() const { return m_touchY; }

private:
    EventHandler() = default;
    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;

    void dispatch(bps_event_t* event);
    void dispatchScreen(bps_event_t* event);
    void dispatchNavigator(bps_event_t* event);
    void dispatchKeyboard(bps_event_t* event);

    screen_context_t m_screenContext = nullptr;
    IEventsListener* m_listener = nullptr;
    bool m_running = false;
    bool m_windowActive = true;
    int m_touchX = 0;
    int m_touchY = 0;
};
