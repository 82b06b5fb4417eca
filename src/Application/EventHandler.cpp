/*
 * Pulls platform events from the queue and turns them into calls on a single listener.
 * handleEvents takes one event at a time and dispatch routes it by domain to the screen, navigator
 * or keyboard handler. The running flag, set by init and cleared by destroy, gates the pump; the
 * window-active flag, set by navigator events, gates the keyboard handler.
 */
#include "Application/EventHandler.h"

#include "platform/keycodes.h"
#include "platform/locale.h"
#include "platform/navigator.h"
#include "platform/virtualkeyboard.h"

EventHandler& EventHandler::instance() {
    // Never destroyed: the exit request's tear-down releases what it holds,
    // in the order it needs, and no static destructor runs after it.
    static EventHandler* s_instance = new EventHandler();
    return *s_instance;
}

void EventHandler::init(screen_context_t screenContext) {
    m_screenContext = screenContext;
    bps_initialize();
    screen_request_events(m_screenContext);
    virtualkeyboard_request_events(0);
    locale_request_events(0);
    navigator_request_events(0);
    m_windowActive = true; // a freshly opened window is in full screen
    m_running = true;
}

// Does nothing before init or on a second call, so the platform services are shut down once for
// each start.
void EventHandler::destroy() {
    if (!m_running)
        return;
    // Cleared first; it also ends the loop in handleEvents when a listener calls this from inside
    // a dispatch.
    m_running = false;
    screen_stop_events(m_screenContext);
    bps_shutdown();
}

void EventHandler::handleEvents() {
    // A listener may end the pump from inside a dispatch (the exit request).
    while (m_running) {
        bps_event_t* event = nullptr;
        // The zero timeout makes the call return at once, with a null event when the queue is
        // empty.
        if (bps_get_event(&event, 0) != BPS_SUCCESS || !event)
            break;
        if (m_listener)
            dispatch(event);
        bps_event_destroy(event);
    }
}

void EventHandler::dispatch(bps_event_t* event) {
    // Domain numbers come from calls at run time, so they are compared one by one and cannot be
    // case labels.
    const int domain = bps_event_get_domain(event);
    if (domain == screen_get_domain())
        dispatchScreen(event);
    else if (domain == navigator_get_domain())
        dispatchNavigator(event);
    else if (domain == virtualkeyboard_get_domain())
        dispatchKeyboard(event);
    // Locale and any other domain: nothing to do.
}

void EventHandler::dispatchScreen(bps_event_t* event) {
    screen_event_t screenEvent = screen_event_get_event(event);
    int type = SCREEN_EVENT_NONE;
    if (!screenEvent || screen_get_event_property_iv(screenEvent, SCREEN_PROPERTY_TYPE, &type) != 0)
        return;
    if (type == SCREEN_EVENT_KEYBOARD) {
        int flags = 0;
        int symbol = 0;
        screen_get_event_property_iv(screenEvent, SCREEN_PROPERTY_KEY_FLAGS, &flags);
        screen_get_event_property_iv(screenEvent, SCREEN_PROPERTY_KEY_SYM, &symbol);
        // Key releases arrive as the same event type without this flag and are dropped.
        if (flags & KEY_DOWN)
            m_listener->onKeyDown(symbol);
        return;
    }
    if (type != SCREEN_EVENT_MTOUCH_TOUCH && type != SCREEN_EVENT_MTOUCH_MOVE && type != SCREEN_EVENT_MTOUCH_RELEASE)
        return;
    int id = 0;
    int position[2] = {0, 0};
    screen_get_event_property_iv(screenEvent, SCREEN_PROPERTY_TOUCH_ID, &id);
    screen_get_event_property_iv(screenEvent, SCREEN_PROPERTY_SOURCE_POSITION, position);
    // Stored before the listener is called, so touchX and touchY already give the new position
    // inside the callback. With several fingers down they hold whichever finger reported last.
    m_touchX = position[0];
    m_touchY = position[1];
    if (type == SCREEN_EVENT_MTOUCH_TOUCH)
        m_listener->onTouchPress(id, m_touchX, m_touchY);
    else if (type == SCREEN_EVENT_MTOUCH_MOVE)
        m_listener->onTouchMove(id, m_touchX, m_touchY);
    else
        m_listener->onTouchRelease(id, m_touchX, m_touchY);
}

void EventHandler::dispatchNavigator(bps_event_t* event) {
    switch (bps_event_get_code(event)) {
    case NAVIGATOR_EXIT:
        m_listener->onExit();
        break;
    case NAVIGATOR_WINDOW_STATE:
        switch (navigator_event_get_window_state(event)) {
        case NAVIGATOR_WINDOW_FULLSCREEN:
            // The flag changes before the callback, so a listener that asks isWindowActive sees
            // the new state.
            m_windowActive = true;
            m_listener->onFullScreen();
            break;
        case NAVIGATOR_WINDOW_THUMBNAIL:
        case NAVIGATOR_WINDOW_INVISIBLE:
            m_windowActive = false;
            m_listener->onMinimizedOrInvisible();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

void EventHandler::dispatchKeyboard(bps_event_t* event) {
    // Without this check, a keyboard hiding while the window is a thumbnail or invisible would
    // reach the listener as onFullScreen and resume a game that is not in view.
    if (!m_windowActive)
        return;
    switch (bps_event_get_code(event)) {
    case VIRTUALKEYBOARD_EVENT_VISIBLE:
        m_listener->onMinimizedOrInvisible();
        break;
    case VIRTUALKEYBOARD_EVENT_HIDDEN:
        m_listener->onFullScreen();
        break;
    default:
        break;
    }
}
