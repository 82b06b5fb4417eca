/*
 * Implements the screen service's contexts, windows and events as heap objects whose pointers are
 * the handles. Creating one records it in a set, and destroying it takes it out before the memory
 * is freed. Window properties are plain fields here; the X11 side is called when a window is
 * destroyed. Requests for events are kept per context, while the screen domain has a single switch
 * that follows them.
 */
#include "platform/screen.h"

#include <mutex>
#include <set>

#include "PlatformInternal.h"

using namespace kvplatform::detail;

namespace {

// Contexts and windows handed out and not destroyed, so that a stale or
// foreign handle is refused instead of followed.
std::mutex s_handleMutex;
std::set<screen_context_t> s_contexts;
std::set<screen_window_t> s_windows;
std::set<screen_event_t> s_events;

// Compares the pointer without following it, so a freed handle can be tested. The lock is released
// on return, since callers take the same non-recursive mutex again to change the sets.
bool isLive(screen_context_t context) {
    std::lock_guard<std::mutex> lock(s_handleMutex);
    return context && s_contexts.count(context) != 0;
}

bool isLive(screen_window_t window) {
    std::lock_guard<std::mutex> lock(s_handleMutex);
    return window && s_windows.count(window) != 0;
}

// Decides whether the screen domain stays on: one context that still wants events is enough.
bool anyContextRequested() {
    std::lock_guard<std::mutex> lock(s_handleMutex);
    for (screen_context_t context : s_contexts) {
        if (context->eventsRequested)
            return true;
    }
    return false;
}

} // namespace

extern "C" {

int screen_create_context(screen_context_t* context, int type) {
    if (!context || type != SCREEN_APPLICATION_CONTEXT)
        return -1;
    *context = new _screen_context;
    std::lock_guard<std::mutex> lock(s_handleMutex);
    s_contexts.insert(*context);
    return 0;
}

int screen_destroy_context(screen_context_t context) {
    if (!isLive(context))
        return -1;
    {
        std::lock_guard<std::mutex> lock(s_handleMutex);
        // Must come before the delete and before anyContextRequested, which follows every pointer
        // in the set.
        s_contexts.erase(context);
    }
    delete context;
    // With two requesting contexts, destroying one leaves the domain on; destroying the second
    // turns it off.
    setDomainRequested(ED_SCREEN, anyContextRequested());
    return 0;
}

int screen_create_window(screen_window_t* window, screen_context_t context) {
    if (!window || !isLive(context))
        return -1;
    *window = new _screen_window;
    (*window)->context = context;
    std::lock_guard<std::mutex> lock(s_handleMutex);
    s_windows.insert(*window);
    return 0;
}

int screen_create_window_group(screen_window_t window, const char* name) {
    if (!isLive(window) || !name || !*name)
        return -1;
    window->group = name;
    return 0;
}

// Reads one int from values, or two for SCREEN_PROPERTY_SIZE, so the caller's array must be that
// long. An unknown property gives -1 and changes nothing.
int screen_set_window_property_iv(screen_window_t window, int property, const int* values) {
    if (!isLive(window) || !values)
        return -1;
    switch (property) {
    case SCREEN_PROPERTY_ALPHA_MODE: window->alphaMode = values[0]; return 0;
    case SCREEN_PROPERTY_FORMAT: window->format = values[0]; return 0;
    case SCREEN_PROPERTY_ROTATION: window->rotation = values[0]; return 0;
    case SCREEN_PROPERTY_SWAP_INTERVAL: window->swapInterval = values[0]; return 0;
    case SCREEN_PROPERTY_USAGE: window->usage = values[0]; return 0;
    case SCREEN_PROPERTY_ZORDER: window->zOrder = values[0]; return 0;
    case SCREEN_PROPERTY_SIZE:
        // The size is fixed once buffers exist, and both sides must be positive; otherwise neither
        // is stored.
        if (window->bufferCount > 0 || values[0] <= 0 || values[1] <= 0)
            return -1;
        window->size[0] = values[0];
        window->size[1] = values[1];
        return 0;
    default:
        return -1;
    }
}

// Writes one int, or width and height for SCREEN_PROPERTY_SIZE.
int screen_get_window_property_iv(screen_window_t window, int property, int* values) {
    if (!isLive(window) || !values)
        return -1;
    switch (property) {
    case SCREEN_PROPERTY_ALPHA_MODE: values[0] = window->alphaMode; return 0;
    case SCREEN_PROPERTY_FORMAT: values[0] = window->format; return 0;
    case SCREEN_PROPERTY_ROTATION: values[0] = window->rotation; return 0;
    case SCREEN_PROPERTY_SWAP_INTERVAL: values[0] = window->swapInterval; return 0;
    case SCREEN_PROPERTY_USAGE: values[0] = window->usage; return 0;
    case SCREEN_PROPERTY_ZORDER: values[0] = window->zOrder; return 0;
    case SCREEN_PROPERTY_SIZE:
        values[0] = window->size[0];
        values[1] = window->size[1];
        return 0;
    default:
        return -1;
    }
}

int screen_create_window_buffers(screen_window_t window, int count) {
    // The size must be set first. The setter stores both sides together, so testing the width
    // covers a size that came through it.
    if (!isLive(window) || count < 1 || window->size[0] <= 0)
        return -1;
    window->bufferCount = count;
    return 0;
}

int screen_destroy_window(screen_window_t window) {
    if (!isLive(window))
        return -1;
    {
        std::lock_guard<std::mutex> lock(s_handleMutex);
        s_windows.erase(window);
    }
    // Needs the window's X handles, so it runs before the delete; a window that never got an X
    // window passes through unchanged.
    x11DestroyWindow(window);
    delete window;
    return 0;
}

int screen_create_event(screen_event_t* event) {
    if (!event)
        return -1;
    *event = new _screen_event;
    std::lock_guard<std::mutex> lock(s_handleMutex);
    s_events.insert(*event);
    return 0;
}

int screen_destroy_event(screen_event_t event) {
    {
        std::lock_guard<std::mutex> lock(s_handleMutex);
        // Test and removal happen under one lock, so of two calls with the same event the second
        // gets -1 and nothing is deleted twice.
        if (!event || s_events.erase(event) == 0)
            return -1;
    }
    delete event;
    return 0;
}

int screen_get_event_property_iv(screen_event_t event, int property, int* values) {
    // The event is not looked up in s_events, because those from screen_event_get_event are part
    // of a bps_event_t and were never recorded there.
    if (!event || !values)
        return -1;
    switch (property) {
    case SCREEN_PROPERTY_TYPE: values[0] = event->type; return 0;
    case SCREEN_PROPERTY_TOUCH_ID: values[0] = event->touchId; return 0;
    case SCREEN_PROPERTY_KEY_FLAGS: values[0] = event->keyFlags; return 0;
    case SCREEN_PROPERTY_KEY_SYM: values[0] = event->keySym; return 0;
    case SCREEN_PROPERTY_SOURCE_POSITION:
        values[0] = event->position[0];
        values[1] = event->position[1];
        return 0;
    default:
        return -1;
    }
}

int screen_request_events(screen_context_t context) {
    if (!isLive(context))
        return BPS_FAILURE;
    context->eventsRequested = true;
    setDomainRequested(ED_SCREEN, true);
    return BPS_SUCCESS;
}

int screen_stop_events(screen_context_t context) {
    if (!isLive(context))
        return BPS_FAILURE;
    context->eventsRequested = false;
    // Other contexts may still want events, so the domain is recomputed rather than simply
    // switched off.
    setDomainRequested(ED_SCREEN, anyContextRequested());
    return BPS_SUCCESS;
}

int screen_get_domain(void) {
    return ED_SCREEN;
}

screen_event_t screen_event_get_event(bps_event_t* event) {
    if (!event || event->domain != ED_SCREEN)
        return nullptr;
    // Points into the bps event and is valid as long as that is. screen_destroy_event refuses it,
    // as it was not made by screen_create_event.
    return &event->screen;
}

} // extern "C"
