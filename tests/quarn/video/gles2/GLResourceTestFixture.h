#pragma once

// The OpenGL ES 2 driver on the headless context, for the buffer and
// texture tests: a GL table that can fail chosen calls and report other
// extensions, and a read-back of any texture by drawing it into a
// framebuffer object.

#include "CCommonGLDriver.h"
#include "SGLFunctions.h"

#include "support/HeadlessGL.h"

#include "quarn/core/quarnInit.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstring>
#include <string>
#include <vector>

namespace kvtest {

// A twin of the loaded GL table whose glGetString can answer a chosen
// extension list, and whose allocations and buffer mappings can be made to
// fail the way a driver out of memory fails.
struct SFaultyGL {
    static inline quarn::video::detail::SGLFunctions table = {};
    static inline const quarn::video::detail::SGLFunctions* real = 0;
    static inline const char* extensions = 0;
    static inline bool failBufferData = false;
    static inline bool failTexImage = false;
    static inline bool failMapBuffer = false;
    static inline bool errorPending = false;

    static void reset() {
        quarn::video::detail::loadGLFunctions();
        real = &quarn::video::detail::getLoadedGLFunctions();
        table = *real;
        table.glGetString = &getString;
        table.glGetError = &getError;
        table.glBufferData = &bufferData;
        table.glTexImage2D = &texImage2D;
        table.glMapBufferOES = &mapBuffer;
        extensions = 0;
        failBufferData = failTexImage = failMapBuffer = errorPending = false;
    }

    static const GLubyte* getString(GLenum name) {
        if (name == GL_EXTENSIONS && extensions)
            return reinterpret_cast<const GLubyte*>(extensions);
        return real->glGetString(name);
    }
    static GLenum getError() {
        if (errorPending) {
            errorPending = false;
            return GL_OUT_OF_MEMORY;
        }
        return real->glGetError();
    }
    static void bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
        real->glBufferData(target, size, data, usage);
        errorPending = errorPending || failBufferData;
    }
    static void texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                           GLint border, GLenum format, GLenum type, const void* data) {
        real->glTexImage2D(target, level, internalFormat, width, height, border, format, type, data);
        errorPending = errorPending || failTexImage;
    }
    static void* mapBuffer(GLenum target, GLenum access) {
        return failMapBuffer ? 0 : real->glMapBufferOES(target, access);
    }
};

// The driver on a 64 x 64 headless context, created through the faulty
// table (which only misbehaves when told to). Subclasses may set
// m_extensions before SetUp to give the driver another extension list.
class GLResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(quarn::init());
        ASSERT_TRUE(m_gl.open(64, 64));
        SFaultyGL::reset();
        SFaultyGL::extensions = m_extensions.empty() ? 0 : m_extensions.c_str();
        m_table.reset(new quarn::video::detail::SScopedGLFunctions(&SFaultyGL::table));
        quarn::video::SDriverCreationParameters parameters;
        parameters.windowSize = quarn::core::dimension2di(64, 64);
        m_driver = static_cast<quarn::video::CCommonGLDriver*>(quarn::video::createOpenGLES2Driver(parameters));
        ASSERT_TRUE(m_driver != 0);
    }
    void TearDown() override {
        if (m_driver)
            m_driver->drop();
        m_driver = 0;
        m_table.reset();
        m_gl.close();
        quarn::exit();
    }

    // The RGBA bytes (bottom row first) of drawing the texture of that
    // OpenGL name over a width x height framebuffer, texel centre on pixel
    // centre: with nearest filtering the texels of the level of that size.
    // Leaves OpenGL state as it found it.
    std::vector<quarn::u8> drawTexture(GLuint texture, int width, int height) const;

    kvtest::HeadlessGL m_gl;
    std::string m_extensions;
    std::unique_ptr<quarn::video::detail::SScopedGLFunctions> m_table;
    quarn::video::CCommonGLDriver* m_driver = 0;
};

inline std::vector<quarn::u8> GLResourceTest::drawTexture(GLuint texture, int width, int height) const {
    static const char* const vertexText = "attribute vec2 position;\n"
                                          "varying vec2 uv;\n"
                                          "void main() { uv = position * 0.5 + 0.5; "
                                          "gl_Position = vec4(position, 0.0, 1.0); }\n";
    static const char* const fragmentText = "precision mediump float;\n"
                                            "uniform sampler2D image;\n"
                                            "varying vec2 uv;\n"
                                            "void main() { gl_FragColor = texture2D(image, uv); }\n";
    GLint saved[8];
    GLint viewport[4];
    glGetIntegerv(GL_ACTIVE_TEXTURE, &saved[0]);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved[1]);
    glGetIntegerv(GL_CURRENT_PROGRAM, &saved[2]);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &saved[3]);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved[4]);
    const GLenum capabilities[] = {GL_BLEND, GL_CULL_FACE, GL_SCISSOR_TEST, GL_DEPTH_TEST};
    bool enabled[4];
    for (int i = 0; i < 4; ++i) {
        enabled[i] = glIsEnabled(capabilities[i]) == GL_TRUE;
        glDisable(capabilities[i]);
    }

    GLuint stages[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
    glShaderSource(stages[0], 1, &vertexText, 0);
    glShaderSource(stages[1], 1, &fragmentText, 0);
    const GLuint program = glCreateProgram();
    for (GLuint stage : stages) {
        glCompileShader(stage);
        glAttachShader(program, stage);
    }
    glBindAttribLocation(program, 0, "position");
    glLinkProgram(program);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "image"), 0);

    GLuint target = 0, framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    std::vector<quarn::u8> pixels;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glViewport(0, 0, width, height);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        static const float quad[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
        glEnableVertexAttribArray(0);
        {
#if defined(__SANITIZE_ADDRESS__)
            // llvmpipe's compiled draw code keeps a block for the process's life.
            __lsan::ScopedDisabler mesaCaches;
#endif
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glFinish();
        }
        glDisableVertexAttribArray(0);
        pixels.resize((size_t)width * (size_t)height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }

    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)saved[1]);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    glUseProgram((GLuint)saved[2]);
    glDeleteProgram(program);
    glDeleteShader(stages[0]);
    glDeleteShader(stages[1]);
    glBindBuffer(GL_ARRAY_BUFFER, (GLuint)saved[3]);
    glBindTexture(GL_TEXTURE_2D, (GLuint)saved[4]);
    glActiveTexture((GLenum)saved[0]);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    for (int i = 0; i < 4; ++i)
        if (enabled[i])
            glEnable(capabilities[i]);
    return pixels;
}

} // namespace kvtest
