#pragma once

// Shared state of the platform layer's services. Only the layer's own
// sources include this.

#include <EGL/egl.h>
#include <X11/Xlib.h>

#include <functional>
#include <string>

#include "platform/control.h"
#include "platform/screen.h"

struct _screen_event {
    int type = SCREEN_EVENT_NONE;
    int touchId = 0;
    int position[2] = {0, 0};
    int keyFlags = 0;
    int keySym = 0;
};

struct bps_event_t {
    int domain = 0;
    unsigned int code = 0;
    _screen_event screen;
    int windowState = 0;
};

struct _screen_context {
    bool eventsRequested = false;
};

struct _screen_window {
    screen_context_t context = nullptr;
    int format = SCREEN_FORMAT_RGBA8888;
    int alphaMode = 0;
    int usage = 0;
    int rotation = 0;
    int size[2] = {0, 0};
    int swapInterval = 1;
    int zOrder = 0;
    std::string group;
    int bufferCount = 0;
    Window xWindow = 0; // made with the EGL surface when there is a display
    Colormap xColormap = 0;
};

namespace kvplatform {
namespace detail {

enum E_DOMAIN {
    ED_SCREEN = 1,
    ED_NAVIGATOR,
    ED_VIRTUALKEYBOARD,
    ED_LOCALE,
    ED_NETSTATUS
};

// Event queue (bps.cpp).
void pushEvent(const bps_event_t& event);
// A key going down and up again, as a keyboard sends it.
void pushKeyStroke(int keySym);
void setDomainRequested(int domain, bool requested);
void clearEventQueue();
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Window system (x11window.cpp). resolveWindowSystem fixes EWS_AUTO on first use.
E_WINDOW_SYSTEM resolveWindowSystem();
Display* x11Display(); // opened on first use; null with a log line on failure
Window x11CreateWindow(_screen_window* window, int visualId);
void x11DestroyWindow(_screen_window* window);
void x11PumpEvents(); // turns pending X events into queued platform events
void resetWindowSystem();

// Objects (pps.cpp). A read hook runs before each read of its object.
void ppsPublish(const std::string& path, const std::string& text);
void ppsRemove(const std::string& path);
void ppsSetReadHook(const std::string& path, std::function<void()> hook);
void resetPps();

// The surfaceless EGL display, not initialised (headless.cpp).
EGLDisplay surfacelessDisplay();

// Renderer and browser settings (mmr.cpp, navigator.cpp).
void resetRenderer();
void resetBrowser();
void resetPacing();
// Audio output choice, capture path and statistics (asound.cpp).
void resetAudio();
void noteAudioFrames(long long frames);
void noteAudioUnderrun();

} // namespace detail
} // namespace kvplatform
