// The window system behind the screen service. With a display, each screen
// window is an X11 window made when its EGL surface is created (so that it
// gets the configuration's visual), and X events become the platform's
// events: the first mouse button is the finger with touch id 0, a key press
// a keyboard event with the key's character, closing the
// window is the navigator's exit request, mapping and unmapping are the
// full-screen and invisible window states. One connection serves the whole
// process and stays open until it ends, because EGL keeps using it after the
// screen context is gone.

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <mutex>
#include <set>

#include "PlatformInternal.h"
#include "platform/keycodes.h"
#include "platform/navigator.h"

namespace kvplatform {
namespace detail {
namespace {

std::mutex s_mutex;
// The choice made through setWindowSystem; EWS_AUTO leaves it to the DISPLAY variable.
E_WINDOW_SYSTEM s_wanted = EWS_AUTO;
// The resolved choice, where EWS_AUTO means not resolved yet.
E_WINDOW_SYSTEM s_active = EWS_AUTO;
Display* s_display = nullptr;
// Remembers a failed open, so that later calls neither retry nor log again until
// resetWindowSystem.
bool s_displayFailed = false;
Atom s_wmProtocols = 0;
Atom s_wmDeleteWindow = 0;
// The X windows made here and not yet destroyed; x11PumpEvents drops events for other windows.
std::set<Window> s_windows;

// Replaces Xlib's default handler, which would end the process on a protocol error. Xlib ignores
// the return value.
int logXError(Display* display, XErrorEvent* error) {
    char text[256] = {0};
    XGetErrorText(display, error->error_code, text, sizeof(text) - 1);
    logError("X error: %s (request %d)", text, error->request_code);
    return 0;
}

void pushTouch(int type, int x, int y) {
    bps_event_t event;
    event.domain = ED_SCREEN;
    event.screen.type = type;
    event.screen.touchId = 0;
    event.screen.position[0] = x;
    event.screen.position[1] = y;
    pushEvent(event);
}

void pushNavigator(unsigned code, int state) {
    bps_event_t event;
    event.domain = ED_NAVIGATOR;
    event.code = code;
    event.windowState = state;
    pushEvent(event);
}

// Takes the event by value because XLookupString wants a pointer to a non-const one. The text is
// discarded; the symbol already has Shift applied, so Shift and the A key give 'A'.
int keySymbolOf(XKeyEvent key) {
    KeySym symbol = NoSymbol;
    char text[8];
    XLookupString(&key, text, sizeof(text), &symbol, nullptr);
    return keySymbolOfX11(symbol);
}

void translate(const XEvent& event) {
    switch (event.type) {
    case KeyPress:
        // 0 means a key without a counterpart, such as Shift pressed alone, and pushes nothing.
        if (const int symbol = keySymbolOf(event.xkey))
            pushKeyStroke(symbol);
        break;
    case ButtonPress:
        if (event.xbutton.button == Button1)
            pushTouch(SCREEN_EVENT_MTOUCH_TOUCH, event.xbutton.x, event.xbutton.y);
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1)
            pushTouch(SCREEN_EVENT_MTOUCH_RELEASE, event.xbutton.x, event.xbutton.y);
        break;
    case MotionNotify:
        // PointerMotionMask reports movement without a button too; a finger exists only while the
        // first button is down.
        if (event.xmotion.state & Button1Mask)
            pushTouch(SCREEN_EVENT_MTOUCH_MOVE, event.xmotion.x, event.xmotion.y);
        break;
    case MapNotify:
        pushNavigator(NAVIGATOR_WINDOW_STATE, NAVIGATOR_WINDOW_FULLSCREEN);
        break;
    case UnmapNotify:
        pushNavigator(NAVIGATOR_WINDOW_STATE, NAVIGATOR_WINDOW_INVISIBLE);
        break;
    case ClientMessage:
        // Client messages carry other protocols as well, so both the message type and the protocol
        // atom in the first data word must match.
        if (event.xclient.message_type == s_wmProtocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == s_wmDeleteWindow)
            pushNavigator(NAVIGATOR_EXIT, 0);
        break;
    default:
        break;
    }
}

} // namespace

// Resolves once and keeps the answer, so a later change of DISPLAY has no effect until
// setWindowSystem or resetWindowSystem clears it.
E_WINDOW_SYSTEM resolveWindowSystem() {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_active == EWS_AUTO) {
        if (s_wanted != EWS_AUTO) {
            s_active = s_wanted;
        } else {
            const char* name = std::getenv("DISPLAY");
            // An empty DISPLAY counts as none.
            s_active = name && *name ? EWS_X11 : EWS_HEADLESS;
        }
    }
    return s_active;
}

// Opens the connection on the first call and returns the same one afterwards, or null when opening
// failed.
Display* x11Display() {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_display || s_displayFailed)
        return s_display;
    s_display = XOpenDisplay(nullptr);
    if (!s_display) {
        const char* name = std::getenv("DISPLAY");
        logError("cannot open the X display \"%s\"", name ? name : "");
        s_displayFailed = true;
        return nullptr;
    }
    XSetErrorHandler(logXError);
    s_wmProtocols = XInternAtom(s_display, "WM_PROTOCOLS", False);
    s_wmDeleteWindow = XInternAtom(s_display, "WM_DELETE_WINDOW", False);
    return s_display;
}

Window x11CreateWindow(_screen_window* window, int visualId) {
    Display* display = x11Display();
    if (!display)
        return 0;
    int screen = DefaultScreen(display);
    XVisualInfo wanted = {};
    wanted.visualid = static_cast<VisualID>(visualId);
    int count = 0;
    // A visualId of 0, or one the server does not know, falls back to the default visual and depth
    // of the screen.
    XVisualInfo* info = visualId ? XGetVisualInfo(display, VisualIDMask, &wanted, &count) : nullptr;
    Visual* visual = info ? info->visual : DefaultVisual(display, screen);
    int depth = info ? info->depth : DefaultDepth(display, screen);
    if (info)
        XFree(info);

    Window root = RootWindow(display, screen);
    XSetWindowAttributes attributes = {};
    // A window whose visual differs from its parent's needs its own colormap and border pixel;
    // inheriting them would make the server answer BadMatch.
    attributes.colormap = XCreateColormap(display, root, visual, AllocNone);
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    // Covers the input and map events that translate handles. ClientMessage needs no mask.
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask | KeyPressMask;
    Window xWindow = XCreateWindow(display, root, 0, 0, static_cast<unsigned>(window->size[0]),
                                   static_cast<unsigned>(window->size[1]), 0, depth, InputOutput, visual,
                                   CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    if (!xWindow) {
        logError("cannot create the X window");
        return 0;
    }
    // The tablet's window has one size; keep window managers from changing it.
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = window->size[0];
        hints->min_height = hints->max_height = window->size[1];
        XSetWMNormalHints(display, xWindow, hints);
        XFree(hints);
    }
    XStoreName(display, xWindow, "KVGame");
    // Asks the window manager to send WM_DELETE_WINDOW on closing; without it the manager may cut
    // the connection, which ends the process.
    XSetWMProtocols(display, xWindow, &s_wmDeleteWindow, 1);
    XMapWindow(display, xWindow);
    XFlush(display);
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // Must happen before the next x11PumpEvents, or the MapNotify that reports full-screen
        // would be dropped as foreign.
        s_windows.insert(xWindow);
    }
    window->xWindow = xWindow;
    window->xColormap = attributes.colormap;
    return xWindow;
}

void x11DestroyWindow(_screen_window* window) {
    // A window that never got an X window has nothing to release. The handles are zeroed at the
    // end, so a second call stops here too.
    if (!window->xWindow || !s_display)
        return;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // Removed first, so that events still queued for the window are ignored.
        s_windows.erase(window->xWindow);
    }
    XDestroyWindow(s_display, window->xWindow);
    XFreeColormap(s_display, window->xColormap);
    XFlush(s_display);
    window->xWindow = 0;
    window->xColormap = 0;
}

void x11PumpEvents() {
    Display* display = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        display = s_display;
    }
    if (!display)
        return;
    // XPending does not wait, and XNextEvent would block on an empty queue, so the loop stops as
    // soon as nothing is left.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        bool ours = false;
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            ours = s_windows.count(event.xany.window) != 0;
        }
        // The lock is free again here, so pushing the event does not happen under s_mutex.
        if (ours)
            translate(event);
    }
}

void resetWindowSystem() {
    std::lock_guard<std::mutex> lock(s_mutex);
    // A test may have started and stopped its own X server.
    if (s_display && s_windows.empty()) {
        // Closed only when no window is left, since open ones still need the connection. The next
        // x11Display call opens a new one and fetches the atoms again.
        XCloseDisplay(s_display);
        s_display = nullptr;
    }
    s_wanted = EWS_AUTO;
    s_active = EWS_AUTO;
    s_displayFailed = false;
}

} // namespace detail

void setWindowSystem(E_WINDOW_SYSTEM system) {
    std::lock_guard<std::mutex> lock(detail::s_mutex);
    detail::s_wanted = system;
    // Forces the next resolveWindowSystem to decide again; a connection already open is left
    // alone.
    detail::s_active = EWS_AUTO;
}

// Gives EWS_AUTO until resolveWindowSystem has run; it does not resolve by itself.
E_WINDOW_SYSTEM activeWindowSystem() {
    std::lock_guard<std::mutex> lock(detail::s_mutex);
    return detail::s_active;
}

} // namespace kvplatform

namespace kvplatform {

// Maps an X key symbol to a key code or a Unicode character, with 0 for keys that have neither,
// such as the arrows.
int keySymbolOfX11(unsigned long symbol) {
    switch (symbol) {
    case XK_BackSpace: return KEYCODE_BACKSPACE;
    case XK_Tab:
    // What Shift and Tab usually produce together.
    case XK_ISO_Left_Tab: return KEYCODE_TAB;
    case XK_Return:
    case XK_KP_Enter: return KEYCODE_RETURN;
    case XK_Escape: return KEYCODE_ESCAPE;
    default: break;
    }
    // X symbols in these Latin-1 ranges equal their character codes. The gap from 0x7F to 0x9F
    // holds control codes.
    if ((symbol >= 0x20 && symbol <= 0x7E) || (symbol >= 0xA0 && symbol <= 0xFF))
        return static_cast<int>(symbol);
    // X writes other Unicode characters as 0x01000000 plus the code point: 0x010020AC becomes
    // 0x20AC, the euro sign. The upper bound is the last code point, 0x10FFFF.
    if (symbol >= 0x01000100 && symbol <= 0x0110FFFF)
        return static_cast<int>(symbol - 0x01000000);
    return 0;
}

} // namespace kvplatform
