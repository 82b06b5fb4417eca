/*
 * Runs the window and EGL layer under the headless window system, where a window surface is really
 * an off-screen pbuffer. The fixture builds the context, window, size, buffers and display in the
 * order the layer requires. The surface tests then choose a configuration, create their own GL
 * context and surface, and leave both handles in members for TearDown to destroy. The kvplatform
 * calls go through the layer under test, while plain EGL calls act on the same handles. The last
 * test needs no display and checks only that destroyed handles are refused.
 */
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <chrono>

#include "platform/control.h"
#include "platform/eglwindow.h"
#include "platform/headless.h"
#include "platform/screen.h"

namespace {

// The window, made the way the game makes it, without a display.
class HeadlessWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        kvplatform::resetForTest();
        // Chosen after the reset, so that the reset cannot undo it, and before the first screen or
        // display call.
        kvplatform::setWindowSystem(kvplatform::EWS_HEADLESS);
        ASSERT_EQ(screen_create_context(&m_context, SCREEN_APPLICATION_CONTEXT), 0);
        ASSERT_EQ(screen_create_window(&m_window, m_context), 0);
        const int size[2] = {1024, 600};
        // The size has to come before the buffers: without one they cannot be created, and once
        // they exist it can no longer change.
        ASSERT_EQ(screen_set_window_property_iv(m_window, SCREEN_PROPERTY_SIZE, size), 0);
        ASSERT_EQ(screen_create_window_buffers(m_window, 2), 0);
        m_display = kvplatform::eglGetDisplay(EGL_DEFAULT_DISPLAY);
        ASSERT_NE(m_display, EGL_NO_DISPLAY);
        ASSERT_TRUE(eglInitialize(m_display, nullptr, nullptr));
        // As the game's screen does after initialising its display.
        kvplatform::keepGraphicsDriverLoaded();
    }
    void TearDown() override {
        if (m_display != EGL_NO_DISPLAY) {
            // EGL puts off destroying a context or surface that is still current, so both are
            // unbound before they are destroyed.
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (m_surface != EGL_NO_SURFACE)
                eglDestroySurface(m_display, m_surface);
            if (m_eglContext != EGL_NO_CONTEXT)
                eglDestroyContext(m_display, m_eglContext);
            eglTerminate(m_display);
            eglReleaseThread();
        }
        // The window goes after the surface made from it and before the context it was created in.
        screen_destroy_window(m_window);
        screen_destroy_context(m_context);
        kvplatform::resetForTest();
    }

    // The first window-capable ES 2 configuration of 8-bit RGBA without samples.
    EGLConfig windowConfig() {
        EGLint count = 0;
        // The first call only counts the configurations, so that the array can be sized for the
        // second.
        eglGetConfigs(m_display, nullptr, 0, &count);
        std::vector<EGLConfig> configs(static_cast<size_t>(count));
        eglGetConfigs(m_display, configs.data(), count, &count);
        for (EGLConfig config : configs) {
            EGLint surface = 0, renderable = 0, red = 0, alpha = 0, samples = 0;
            // Attributes are asked of the layer and not of EGL directly, so its answer decides
            // what counts as window-capable.
            kvplatform::eglGetConfigAttrib(m_display, config, EGL_SURFACE_TYPE, &surface);
            kvplatform::eglGetConfigAttrib(m_display, config, EGL_RENDERABLE_TYPE, &renderable);
            kvplatform::eglGetConfigAttrib(m_display, config, EGL_RED_SIZE, &red);
            kvplatform::eglGetConfigAttrib(m_display, config, EGL_ALPHA_SIZE, &alpha);
            kvplatform::eglGetConfigAttrib(m_display, config, EGL_SAMPLES, &samples);
            if ((surface & EGL_WINDOW_BIT) && (renderable & EGL_OPENGL_ES2_BIT) && red == 8 && alpha == 8 &&
                samples == 0)
                return config;
        }
        // Callers assert on null before they create anything with the result.
        return nullptr;
    }

    screen_context_t m_context = nullptr;
    screen_window_t m_window = nullptr;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    // These initial values tell TearDown what a test never created, so it destroys only what
    // exists.
    EGLContext m_eglContext = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
};

TEST_F(HeadlessWindowTest, WindowSurfaceIsAPbufferOfTheWindowSize) {
    EXPECT_EQ(kvplatform::activeWindowSystem(), kvplatform::EWS_HEADLESS);
    EGLConfig config = windowConfig();
    ASSERT_NE(config, nullptr);
    // Without this attribute EGL would create an ES 1 context, which cannot serve the ES 2 calls
    // below.
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    m_eglContext = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttributes);
    ASSERT_NE(m_eglContext, EGL_NO_CONTEXT);
    // EGL_RENDER_BUFFER is an attribute of window surfaces, not of pbuffers, so the layer has to
    // accept it although a pbuffer lies underneath.
    const EGLint surfaceAttributes[] = {EGL_RENDER_BUFFER, EGL_BACK_BUFFER, EGL_NONE};
    m_surface = kvplatform::eglCreateWindowSurface(m_display, config, m_window, surfaceAttributes);
    ASSERT_NE(m_surface, EGL_NO_SURFACE);
    EGLint width = 0, height = 0;
    eglQuerySurface(m_display, m_surface, EGL_WIDTH, &width);
    eglQuerySurface(m_display, m_surface, EGL_HEIGHT, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 600);

    ASSERT_TRUE(eglMakeCurrent(m_display, m_surface, m_surface, m_eglContext));
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(kvplatform::eglSwapBuffers(m_display, m_surface));
    unsigned char pixel[4] = {0, 0, 0, 0};
    // Column 1023 of row 599 is the far corner, so the clear must have covered the full size.
    // Reading after the swap works because swapping leaves a pbuffer's contents alone.
    glReadPixels(1023, 599, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[2], 255);
    EXPECT_EQ(pixel[3], 255);
}

TEST_F(HeadlessWindowTest, PacedSwapsComeAtNoMoreThanSixtyHertz) {
    EGLConfig config = windowConfig();
    ASSERT_NE(config, nullptr);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    m_eglContext = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttributes);
    m_surface = kvplatform::eglCreateWindowSurface(m_display, config, m_window, nullptr);
    ASSERT_TRUE(eglMakeCurrent(m_display, m_surface, m_surface, m_eglContext));
    kvplatform::eglSwapInterval(m_display, 1);

    kvplatform::setFramePacing(true);
    // An unmeasured first swap gives the pacing a starting point, so that each of the six timed
    // swaps has a predecessor to wait on.
    kvplatform::eglSwapBuffers(m_display, m_surface);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i)
        kvplatform::eglSwapBuffers(m_display, m_surface);
    auto paced = std::chrono::steady_clock::now() - start;
    // Six frames take about 100 ms; the 5 ms of slack covers the time between the first swap and
    // the clock reading. There is no upper limit, since a busy machine may take longer.
    EXPECT_GE(paced, std::chrono::milliseconds(95)); // six frames of 16.7 ms
}

TEST_F(HeadlessWindowTest, WindowWithoutSizeGetsNoSurface) {
    screen_window_t bare = nullptr;
    ASSERT_EQ(screen_create_window(&bare, m_context), 0);
    // No size was set on this window, so there is nothing to size the buffers by.
    EXPECT_EQ(screen_create_window_buffers(bare, 2), -1);
    EGLConfig config = windowConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(kvplatform::eglCreateWindowSurface(m_display, config, bare, nullptr), EGL_NO_SURFACE);
    EXPECT_EQ(kvplatform::eglCreateWindowSurface(m_display, config, nullptr, nullptr), EGL_NO_SURFACE);
    // TearDown knows only the fixture's own window, so this one is destroyed here, while its
    // context still exists.
    screen_destroy_window(bare);
}

TEST_F(HeadlessWindowTest, WindowPropertiesRoundTripAndSizeIsFixedOnceBuffersExist) {
    const int rotation = 90;
    EXPECT_EQ(screen_set_window_property_iv(m_window, SCREEN_PROPERTY_ROTATION, &rotation), 0);
    int value = 0;
    EXPECT_EQ(screen_get_window_property_iv(m_window, SCREEN_PROPERTY_ROTATION, &value), 0);
    EXPECT_EQ(value, 90);
    const int size[2] = {640, 480};
    // The refused call must leave the old size whole: 1024 by 600 is read back below, not 640 by
    // 480.
    EXPECT_EQ(screen_set_window_property_iv(m_window, SCREEN_PROPERTY_SIZE, size), -1);
    int current[2] = {0, 0};
    screen_get_window_property_iv(m_window, SCREEN_PROPERTY_SIZE, current);
    EXPECT_EQ(current[0], 1024);
    EXPECT_EQ(current[1], 600);
    EXPECT_EQ(screen_set_window_property_iv(m_window, 9999, &rotation), -1);
}

TEST(ScreenHandles, StaleHandlesAreRefused) {
    screen_context_t context = nullptr;
    ASSERT_EQ(screen_create_context(&context, SCREEN_APPLICATION_CONTEXT), 0);
    screen_window_t window = nullptr;
    ASSERT_EQ(screen_create_window(&window, context), 0);
    EXPECT_EQ(screen_destroy_window(window), 0);
    // The pointer still holds its old value here, so the layer must recognise a destroyed handle
    // without relying on null.
    EXPECT_EQ(screen_destroy_window(window), -1);
    screen_event_t event = nullptr;
    ASSERT_EQ(screen_create_event(&event), 0);
    EXPECT_EQ(screen_destroy_event(event), 0);
    EXPECT_EQ(screen_destroy_event(event), -1);
    EXPECT_EQ(screen_destroy_context(context), 0);
    EXPECT_EQ(screen_create_window(&window, context), -1);
    EXPECT_EQ(screen_create_context(&context, 7), -1);
}

} // namespace
