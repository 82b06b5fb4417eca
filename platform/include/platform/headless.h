#pragma once

// Headless OpenGL ES 2 on Mesa's surfaceless platform: the window system's
// fallback without a display, shared with the rendering tests.

#include <EGL/egl.h>

namespace kvplatform {

// The initialised surfaceless display, or EGL_NO_DISPLAY with a log line.
EGLDisplay openSurfacelessDisplay();

// Holds Mesa's driver modules loaded to the end of the process; called
// whenever an EGL display has been initialised. Terminating the last
// display makes Mesa unload its driver, and what the driver set up once
// for the process (its CPU and cache tables, its compiled states) is then
// reachable from nowhere: the leak checker reports it, and the next
// display pays for loading the driver again.
void keepGraphicsDriverLoaded();

// The first configuration with a pbuffer surface, OpenGL ES 2 rendering,
// 8-bit red, green, blue and alpha, no multisampling and a depth buffer of
// at least 16 bits; without such a depth buffer the first of the others;
// null if none.
EGLConfig chooseHeadlessConfig(EGLDisplay display);

// A pbuffer of the given size; EGL_NO_SURFACE with a log line on failure.
EGLSurface createPbuffer(EGLDisplay display, EGLConfig config, int width, int height);

// Display, configuration, ES 2 context and pbuffer made current together.
struct SHeadlessContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
};

// False, with a log line naming the failed step and everything undone, on failure.
bool createHeadlessContext(int width, int height, SHeadlessContext& out);
// Releases the context and destroys what createHeadlessContext made.
void destroyHeadlessContext(SHeadlessContext& context);

} // namespace kvplatform
