/*
 * Brings up EGL, a window and an OpenGL ES 2 context in one fixed sequence, and takes them down
 * again. init picks the configuration first, because the window's pixel format is derived from it,
 * then creates the window, its buffers and the surface, and makes the context current. A failing
 * step goes through fail, which logs it and calls destroy, so destroy has to cope with a
 * half-built state. swapBuffers and cleanScreenForVideo do nothing without a surface, setRotation
 * nothing without a window.
 */
#include "Application/Screen.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <vector>

#include "Application/AppPlaybook.h"
#include "Application/Log/CGameLog.h"
#include "platform/eglwindow.h"
#include "platform/headless.h"

namespace {

const Screen::egl_conf_attr s_wantedConfig = {8, 8, 8, 8, 0};

} // namespace

Screen& Screen::instance() {
    // Never destroyed: the exit request's tear-down releases what it holds,
    // in the order it needs, and no static destructor runs after it.
    static Screen* s_instance = new Screen();
    return *s_instance;
}

bool Screen::fail(const char* step) {
    // The EGL error is read before destroy, whose own EGL calls would replace it. After a failed
    // window-system step the number is that of the last EGL call, not of the step.
    CGameLog::error("Screen: %s (EGL error 0x%x)", step, eglGetError());
    destroy();
    return false;
}

const char* Screen::init() {
    m_display = kvplatform::eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (m_display == EGL_NO_DISPLAY) {
        fail("no EGL display");
        return nullptr;
    }
    if (!eglInitialize(m_display, nullptr, nullptr)) {
        fail("the EGL display could not be initialised");
        return nullptr;
    }
    kvplatform::keepGraphicsDriverLoaded();
    m_config = chooseConfig(m_display, s_wantedConfig);
    if (!m_config) {
        fail("no EGL configuration for a window with 8-bit RGBA, OpenGL ES 2 and no multisampling");
        return nullptr;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    // Without the version attribute EGL would create an ES 1 context.
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    m_context = eglCreateContext(m_display, m_config, EGL_NO_CONTEXT, contextAttributes);
    if (m_context == EGL_NO_CONTEXT) {
        fail("no OpenGL ES 2 context");
        return nullptr;
    }

    // The chain stops at the first call that fails, so the later ones never run on a missing
    // context or window.
    if (screen_create_context(&m_screenContext, SCREEN_APPLICATION_CONTEXT) != 0 ||
        screen_create_window(&m_window, m_screenContext) != 0 ||
        screen_create_window_group(m_window, "screenGroup") != 0) {
        fail("the window could not be created");
        return nullptr;
    }
    // The window's buffers need the pixel layout of the chosen configuration; with another one,
    // creating the EGL surface can fail as a mismatch.
    const int format = chooseFormat(m_display, m_config);
    const int alphaMode = 1;
    const int usage = SCREEN_USAGE_OPENGL_ES2 | SCREEN_USAGE_NATIVE | SCREEN_USAGE_ROTATION;
    const int rotation = 0;
    const int size[2] = {SCR_W, SCR_H};
    const int swapInterval = 1;
    const int zOrder = 0;
    // Format, usage and size are set before screen_create_window_buffers, since the two buffers
    // are allocated from them.
    if (screen_set_window_property_iv(m_window, SCREEN_PROPERTY_FORMAT, &format) != 0 ||
        screen_set_window_property_iv(m_window, SCREEN_PROPERTY_ALPHA_MODE, &alphaMode) != 0 ||
        screen_set_window_property_iv(m_window, SCREEN_PROPERTY_USAGE, &usage) != 0 ||
        screen_set_window_property_iv(m_window, SCREEN_PROPERTY_ROTATION, &rotation) != 0 ||
        screen_set_window_property_iv(m_window, SCREEN_PROPERTY_SIZE, size) != 0 ||
        screen_create_window_buffers(m_window, 2) != 0 ||
        screen_set_window_property_iv(m_window, SCREEN_PROPERTY_SWAP_INTERVAL, &swapInterval) != 0 ||
        screen_set_window_property_iv(m_window, SCREEN_PROPERTY_ZORDER, &zOrder) != 0 ||
        screen_create_event(&m_event) != 0) {
        fail("the window could not be set up");
        return nullptr;
    }

    const EGLint surfaceAttributes[] = {EGL_RENDER_BUFFER, EGL_BACK_BUFFER, EGL_NONE};
    m_surface = kvplatform::eglCreateWindowSurface(m_display, m_config, m_window, surfaceAttributes);
    if (m_surface == EGL_NO_SURFACE) {
        fail("no window surface");
        return nullptr;
    }
    if (!eglMakeCurrent(m_display, m_surface, m_surface, m_context)) {
        fail("the context could not be made current");
        return nullptr;
    }
    // The interval applies to the surface bound to the current context, so this follows
    // eglMakeCurrent. glGetString needs the current context too.
    kvplatform::eglSwapInterval(m_display, 1);
    return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
}

EGLConfig Screen::chooseConfig(EGLDisplay display, const egl_conf_attr& wanted) {
    EGLint count = 0;
    if (!eglGetConfigs(display, nullptr, 0, &count) || count <= 0)
        return nullptr;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (!eglGetConfigs(display, configs.data(), count, &count))
        return nullptr;
    // Sizes must be equal, not just large enough as eglChooseConfig would have it: 8-8-8-8 with 4
    // samples is passed over when 0 samples are wanted. The first match in the order EGL lists
    // them wins.
    for (EGLint i = 0; i < count; ++i) {
        EGLint surfaceType = 0, renderable = 0, red = 0, green = 0, blue = 0, alpha = 0, samples = 0;
        kvplatform::eglGetConfigAttrib(display, configs[i], EGL_SURFACE_TYPE, &surfaceType);
        kvplatform::eglGetConfigAttrib(display, configs[i], EGL_RENDERABLE_TYPE, &renderable);
        kvplatform::eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
        kvplatform::eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &green);
        kvplatform::eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &blue);
        kvplatform::eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &alpha);
        kvplatform::eglGetConfigAttrib(display, configs[i], EGL_SAMPLES, &samples);
        if ((surfaceType & EGL_WINDOW_BIT) && (renderable & EGL_OPENGL_ES2_BIT) && red == wanted.red &&
            green == wanted.green && blue == wanted.blue && alpha == wanted.alpha && samples == wanted.samples)
            return configs[i];
    }
    return nullptr;
}

int Screen::chooseFormat(EGLDisplay display, EGLConfig config) {
    EGLint bufferSize = 0;
    EGLint alphaSize = 0;
    kvplatform::eglGetConfigAttrib(display, config, EGL_BUFFER_SIZE, &bufferSize);
    kvplatform::eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &alphaSize);
    // The buffer size is the sum of the colour and alpha bits: 8 + 8 + 8 + 8 from s_wantedConfig
    // gives 32, hence RGBA8888. At 16 bits the sum alone is ambiguous, so alpha decides: 1 gives
    // 5551, 4 gives 4444, anything else 565.
    switch (bufferSize) {
    case 32:
        return SCREEN_FORMAT_RGBA8888;
    case 24:
        return SCREEN_FORMAT_RGB888;
    case 16:
        switch (alphaSize) {
        case 1: return SCREEN_FORMAT_RGBA5551;
        case 4: return SCREEN_FORMAT_RGBA4444;
        default: return SCREEN_FORMAT_RGB565;
        }
    default:
        return SCREEN_FORMAT_BYTE;
    }
}

void Screen::cleanScreenForVideo() {
    if (m_surface == EGL_NO_SURFACE)
        return;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    swapBuffers();
    // 0.0025 * 255 is about 0.64, nearest to step 1 of an 8-bit channel, so colour and alpha end
    // just above zero. This remains the GL clear colour until the next glClearColor.
    glClearColor(0.0025f, 0.0025f, 0.0025f, 0.0025f);
    glClear(GL_COLOR_BUFFER_BIT);
    swapBuffers();
}

void Screen::swapBuffers() {
    if (m_surface != EGL_NO_SURFACE)
        kvplatform::eglSwapBuffers(m_display, m_surface);
}

void Screen::setRotation(int angle) {
    if (m_window)
        screen_set_window_property_iv(m_window, SCREEN_PROPERTY_ROTATION, &angle);
}

void Screen::destroy() {
    // Unbinding comes first, because EGL puts off destroying a surface or context that is still
    // current.
    if (m_display != EGL_NO_DISPLAY)
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // The surface draws into the window, so it has to go before it. Each handle is tested and then
    // reset, which lets destroy run after a partial init and run again later.
    if (m_surface != EGL_NO_SURFACE)
        eglDestroySurface(m_display, m_surface);
    m_surface = EGL_NO_SURFACE;
    if (m_event)
        screen_destroy_event(m_event);
    m_event = nullptr;
    if (m_window)
        screen_destroy_window(m_window);
    m_window = nullptr;
    if (m_screenContext)
        screen_destroy_context(m_screenContext);
    m_screenContext = nullptr;
    if (m_context != EGL_NO_CONTEXT)
        eglDestroyContext(m_display, m_context);
    m_context = EGL_NO_CONTEXT;
    // The display goes last, because the surface and context calls above need it. m_config belongs
    // to the display, so it is only forgotten.
    if (m_display != EGL_NO_DISPLAY) {
        eglTerminate(m_display);
        eglReleaseThread();
    }
    m_display = EGL_NO_DISPLAY;
    m_config = nullptr;
}
