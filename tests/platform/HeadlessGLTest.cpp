/*
 * Checks the off-screen GL fixture by itself: a colour cleared with plain GL calls comes back
 * through the fixture's pixel reads, and the EGL handles it exposes are queried for format and
 * size. Each test opens its own fixture before any GL call, since those need a current context.
 */
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "support/HeadlessGL.h"

namespace {

TEST(HeadlessGL, ClearReadsBackThroughTheFixture) {
    kvtest::HeadlessGL gl;
    ASSERT_TRUE(gl.open(64, 32));
    glClearColor(1.0f, 0.0f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    std::vector<uint8_t> pixels = gl.readPixels();
    ASSERT_EQ(pixels.size(), 64u * 32u * 4u);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i + 0], 255);
        ASSERT_EQ(pixels[i + 1], 0);
        // 0.5 times 255 is 127.5, which may be stored as 127 or 128; the other channels are 0 or 1
        // and convert exactly.
        ASSERT_NEAR(pixels[i + 2], 128, 1);
        ASSERT_EQ(pixels[i + 3], 255);
    }
}

TEST(HeadlessGL, ConfigurationIsEightBitRgbaWithoutMultisampling) {
    kvtest::HeadlessGL gl;
    ASSERT_TRUE(gl.open(8, 8));
    const kvplatform::SHeadlessContext& egl = gl.egl();
    EGLint value = 0;
    for (EGLint attribute : {EGL_RED_SIZE, EGL_GREEN_SIZE, EGL_BLUE_SIZE, EGL_ALPHA_SIZE}) {
        ASSERT_TRUE(eglGetConfigAttrib(egl.display, egl.config, attribute, &value));
        EXPECT_EQ(value, 8);
    }
    ASSERT_TRUE(eglGetConfigAttrib(egl.display, egl.config, EGL_SAMPLES, &value));
    EXPECT_EQ(value, 0);
    ASSERT_TRUE(eglQuerySurface(egl.display, egl.surface, EGL_WIDTH, &value));
    EXPECT_EQ(value, 8);
}

TEST(HeadlessGL, RectangleOutsideTheSurfaceReadsNothing) {
    kvtest::HeadlessGL gl;
    EXPECT_TRUE(gl.readPixels().empty()); // not open
    ASSERT_TRUE(gl.open(8, 8));
    // Five columns from x = 4 end at 9, past the width of 8, and the read is refused whole instead
    // of clipped.
    EXPECT_TRUE(gl.readPixels(4, 4, 5, 1).empty());
    EXPECT_TRUE(gl.readPixels(-1, 0, 1, 1).empty());
    EXPECT_EQ(gl.readPixels(7, 7, 1, 1).size(), 4u);
}

TEST(HeadlessGL, OpensAgainAfterClose) {
    kvtest::HeadlessGL gl;
    ASSERT_TRUE(gl.open(8, 8));
    gl.close();
    EXPECT_FALSE(gl.isOpen());
    ASSERT_TRUE(gl.open(4, 4));
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(gl.pixel(3, 3), 0x0000ffffu);
}

} // namespace
