/*
 * Stands in for the EGL calls that touch the window, so that the same program runs on an X11
 * window or, headless, on a pbuffer. The functions carry the names of the real ones, which is why
 * those are called with a leading "::"; without it a function would call itself. eglGetDisplay
 * settles the window system and the later calls follow it, while eglSwapInterval sets the interval
 * that eglSwapBuffers consults for pacing.
 */
#include "platform/eglwindow.h"

#include <EGL/eglext.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "PlatformInternal.h"
#include "platform/headless.h"

namespace kvplatform {
namespace detail {
namespace {

typedef std::chrono::steady_clock Clock;
const Clock::duration s_frame = std::chrono::microseconds(16667);

// Guards s_pacing and s_swapInterval; s_nextFrame is used by paceFrame alone, outside the lock.
std::mutex s_pacingMutex;
int s_pacing = -1; // -1: not decided yet
EGLint s_swapInterval = 0;
Clock::time_point s_nextFrame;

// KV_TEST is read once, and any non-empty value, even "0", turns pacing off. setFramePacing
// overrides it. Until a positive swap interval is set there is no pacing.
bool pacingOn() {
    std::lock_guard<std::mutex> lock(s_pacingMutex);
    if (s_pacing < 0) {
        const char* test = std::getenv("KV_TEST");
        s_pacing = test && *test ? 0 : 1;
    }
    return s_pacing == 1 && s_swapInterval > 0;
}

// Neither Xvfb nor a pbuffer waits for a vertical blank, so the frame's rest
// is slept here; where the swap did wait, little or nothing is left.
void paceFrame() {
    // Frames are due on a fixed grid: if one is due at 100 ms and the swap ends at 104, there is
    // no sleep and the next stays due at 116.667. More than a frame behind, the grid restarts at
    // now, so a long stall is not followed by a burst of unpaced frames.
    Clock::time_point now = Clock::now();
    if (s_nextFrame < now - s_frame)
        s_nextFrame = now;
    if (s_nextFrame > now)
        std::this_thread::sleep_until(s_nextFrame);
    s_nextFrame += s_frame;
}

} // namespace

// KV_TEST is read again after this. s_nextFrame may stay, since paceFrame restarts an outdated
// one.
void resetPacing() {
    std::lock_guard<std::mutex> lock(s_pacingMutex);
    s_pacing = -1;
    s_swapInterval = 0;
}

} // namespace detail

void setFramePacing(bool on) {
    std::lock_guard<std::mutex> lock(detail::s_pacingMutex);
    detail::s_pacing = on ? 1 : 0;
}

EGLDisplay eglGetDisplay(EGLNativeDisplayType display) {
    if (display != EGL_DEFAULT_DISPLAY) {
        detail::logError("only the default display is known");
        return EGL_NO_DISPLAY;
    }
    if (detail::resolveWindowSystem() == EWS_HEADLESS)
        return detail::surfacelessDisplay();
    Display* x11 = detail::x11Display();
    if (!x11)
        return EGL_NO_DISPLAY;
    EGLDisplay egl = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, x11, nullptr);
    if (egl == EGL_NO_DISPLAY)
        detail::logError("no EGL display for the X display (error 0x%x)", ::eglGetError());
    return egl;
}

EGLBoolean eglGetConfigAttrib(EGLDisplay display, EGLConfig config, EGLint attribute, EGLint* value) {
    EGLBoolean result = ::eglGetConfigAttrib(display, config, attribute, value);
    // Headless, the window surface is a pbuffer.
    if (result && attribute == EGL_SURFACE_TYPE && activeWindowSystem() == EWS_HEADLESS &&
        (*value & EGL_PBUFFER_BIT))
        *value |= EGL_WINDOW_BIT;
    return result;
}

// The X window is created only here, because it needs the visual of the chosen configuration. One
// that already exists is reused. Headless, the attributes are ignored.
EGLSurface eglCreateWindowSurface(EGLDisplay display, EGLConfig config, screen_window_t window,
                                  const EGLint* attributes) {
    if (!window || window->size[0] <= 0 || window->size[1] <= 0) {
        detail::logError("the window has no size for its surface");
        return EGL_NO_SURFACE;
    }
    if (activeWindowSystem() == EWS_HEADLESS)
        return createPbuffer(display, config, window->size[0], window->size[1]);

    EGLint visualId = 0;
    ::eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &visualId);
    if (!window->xWindow && !detail::x11CreateWindow(window, visualId))
        return EGL_NO_SURFACE;
    EGLSurface surface =
        ::eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(window->xWindow), attributes);
    if (surface == EGL_NO_SURFACE)
        detail::logError("cannot create the window surface (error 0x%x)", ::eglGetError());
    return surface;
}

EGLBoolean eglSwapInterval(EGLDisplay display, EGLint interval) {
    {
        std::lock_guard<std::mutex> lock(detail::s_pacingMutex);
        detail::s_swapInterval = interval;
    }
    return ::eglSwapInterval(display, interval);
}

// The sleep follows the swap, so the finished frame is shown before the wait.
EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface) {
    EGLBoolean result = ::eglSwapBuffers(display, surface);
    if (detail::pacingOn())
        detail::paceFrame();
    return result;
}

} // namespace kvplatform
