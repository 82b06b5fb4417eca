#pragma once

// The EGL calls whose meaning depends on the window system. Everything else
// goes straight to EGL. With an X11 display the window surface is a real
// window surface of the screen window; headless it is a pbuffer of the
// window's size on Mesa's surfaceless platform, and pbuffer-capable
// configurations count as window-capable.

#include <EGL/egl.h>

#include "platform/screen.h"

namespace kvplatform {

// The display of the current window system (EGL_DEFAULT_DISPLAY only).
// EGL_NO_DISPLAY, with a log line, when there is none.
EGLDisplay eglGetDisplay(EGLNativeDisplayType display);
EGLBoolean eglGetConfigAttrib(EGLDisplay display, EGLConfig config, EGLint attribute, EGLint* value);
// The one place where the screen window becomes EGL's native window.
EGLSurface eglCreateWindowSurface(EGLDisplay display, EGLConfig config, screen_window_t window,
                                  const EGLint* attributes);
EGLBoolean eglSwapInterval(EGLDisplay display, EGLint interval);
// Swaps, then waits out the rest of the frame when the swap interval is not
// honoured by the window system, so that frames come at no more than 60 Hz.
EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface);

} // namespace kvplatform
