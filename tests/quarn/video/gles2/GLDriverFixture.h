#pragma once

// The OpenGL ES 2 driver on the headless context, for tests that check what
// the driver sent to OpenGL (by call counts through the recording table, or
// by reading OpenGL's state back). Answers of glGetString and of
// GL_MAX_TEXTURE_IMAGE_UNITS can be replaced, so that start-up can be run
// against other drivers' strings on the same context.

#include "CGLCallRecorder.h"
#include "COpenGLES2Driver.h"

#include "support/HeadlessGL.h"
#include "support/TempDataDir.h"

#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <string>

namespace kvtest {

// Replacement answers, installed through a copy of the GL table.
struct SInjectedGL {
    const char* version = 0;
    const char* extensions = 0;
    bool noExtensions = false;
    int maxTextureUnits = -1;

    static SInjectedGL& get() {
        static SInjectedGL injected;
        return injected;
    }
    static const GLubyte* GL_APIENTRY getString(GLenum name) {
        const SInjectedGL& injected = get();
        if (name == GL_VERSION && injected.version)
            return reinterpret_cast<const GLubyte*>(injected.version);
        if (name == GL_EXTENSIONS && (injected.extensions || injected.noExtensions))
            return reinterpret_cast<const GLubyte*>(injected.extensions);
        return quarn::video::detail::getLoadedGLFunctions().glGetString(name);
    }
    static void GL_APIENTRY getIntegerv(GLenum name, GLint* value) {
        if (name == GL_MAX_TEXTURE_IMAGE_UNITS && get().maxTextureUnits >= 0) {
            *value = get().maxTextureUnits;
            return;
        }
        quarn::video::detail::getLoadedGLFunctions().glGetIntegerv(name, value);
    }
};

// A driver that counts the batch flushes its setters ask for.
class CFlushCountingDriver : public quarn::video::COpenGLES2Driver {
public:
    explicit CFlushCountingDriver(const quarn::video::SDriverCreationParameters& parameters)
        : COpenGLES2Driver(parameters) {}
    void flush() override {
        ++flushes;
        COpenGLES2Driver::flush();
    }
    unsigned flushes = 0;
};

class GLDriverTest : public TempDataDirTest {
protected:
    static constexpr int Width = 64;
    static constexpr int Height = 48;

    void SetUp() override {
        ASSERT_TRUE(quarn::init());
        ASSERT_TRUE(m_gl.open(Width, Height));
        quarn::video::detail::loadGLFunctions();
        m_table = quarn::video::detail::getLoadedGLFunctions();
        m_table.glGetString = &SInjectedGL::getString;
        m_table.glGetIntegerv = &SInjectedGL::getIntegerv;
        SInjectedGL::get() = SInjectedGL();
        m_previous = quarn::video::detail::installGLFunctions(&m_table);
        m_fileSystem = new quarn::io::CFileSystem();
    }
    void TearDown() override {
        destroyDriver();
        quarn::video::detail::installGLFunctions(m_previous);
        m_fileSystem.reset();
        m_gl.close();
        quarn::exit();
    }

    quarn::video::SDriverCreationParameters parameters() const {
        quarn::video::SDriverCreationParameters p;
        p.fileSystem = m_fileSystem.get();
        p.windowSize = quarn::core::dimension2di(Width, Height);
        return p;
    }
    // A started driver, or null (the test fails) when start-up fails.
    CFlushCountingDriver* startDriver() {
        destroyDriver();
        m_driver = new CFlushCountingDriver(parameters());
        bool started = false;
        {
#if defined(__SANITIZE_ADDRESS__)
            // Start-up clears the screen; llvmpipe's compiled clear code
            // keeps a block for the process's life.
            __lsan::ScopedDisabler mesaCaches;
#endif
            started = m_driver->initDriver();
        }
        m_driver->flushes = 0;
        if (!started) {
            ADD_FAILURE() << "the driver did not start";
            destroyDriver();
        }
        return m_driver;
    }
    void destroyDriver() {
        if (m_driver)
            m_driver->drop();
        m_driver = 0;
    }

    HeadlessGL m_gl;
    quarn::video::detail::SGLFunctions m_table;
    const quarn::video::detail::SGLFunctions* m_previous = 0;
    boost::intrusive_ptr<quarn::io::IFileSystem> m_fileSystem;
    CFlushCountingDriver* m_driver = 0;
};

} // namespace kvtest
