#pragma once

#include <EGL/egl.h>

#include "platform/screen.h"

// The application window and its OpenGL ES 2 rendering context: the EGL
// display, configuration, context and window surface, and the window-system
// context and window. One process-wide instance, main thread only.
class Screen {
public:
    // The wanted configuration.
    struct egl_conf_attr {
        int red;
        int green;
        int blue;
        int alpha;
        int samples;
    };

    static Screen& instance();

    // Opens the display, the 1024 x 600 window and the ES 2 context, current
    // on this thread. Returns the GL extension string, or null after printing
    // which step failed (everything made so far is released again).
    const char* init();
    // Releases everything init made, in reverse order; safe to call twice.
    void destroy();

    // The first window-capable, ES 2 renderable configuration whose colour
    // sizes and sample count equal the wanted ones; null when none does.
    static EGLConfig chooseConfig(EGLDisplay display, const egl_conf_attr& wanted);
    // The window pixel format for the configuration's buffer size.
    static int chooseFormat(EGLDisplay display, EGLConfig config);

    // Black, then nearly transparent black, each swapped, so that the video
    // layer shows through the window.
    void cleanScreenForVideo();
    void swapBuffers();
    // Sets the window's rotation property (degrees).
    void setRotation(int angle);

    EGLDisplay display() const { return m_display; }
    EGLConfig config() const { return m_config; }
    EGLContext context() const { return m_context; }
    EGLSurface surface() const { return m_surface; }
    screen_context_t screenContext() const { return m_screenContext; }
    screen_window_t window() const { return m_window; }

private:
    Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool fail(const char* step);

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLConfig m_config = nullptr;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
    screen_context_t m_screenContext = nullptr;
    screen_window_t m_window = nullptr;
    screen_event_t m_event = nullptr;
};
