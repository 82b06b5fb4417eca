#pragma once

// An OpenGL ES 2 driver on a headless llvmpipe context, with a scene manager
// over it: what the scene's screenshot tests draw with. `open` is false when
// the machine has no headless context, and the test then skips; with a context but no driver,
// `driver` is null. Closing
// drops the manager first, then the driver's last material and the driver.

#include "support/HeadlessGL.h"

#include "quarn/io/IFileSystem.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace quarn {
namespace scene {
namespace test {

class GLScene {
public:
    GLScene() = default;
    GLScene(const GLScene&) = delete;
    GLScene& operator=(const GLScene&) = delete;
    ~GLScene() { close(); }

    bool open(const boost::intrusive_ptr<io::IFileSystem>& fileSystem, int width, int height) {
        if (!m_gl.open(width, height))
            return false;
#if defined(__SANITIZE_ADDRESS__)
        // llvmpipe keeps the code it compiles for the first draws.
        __lsan_disable();
        m_leakChecksOff = true;
#endif
        video::SDriverCreationParameters parameters;
        parameters.fileSystem = fileSystem.get();
        parameters.windowSize = core::dimension2di(width, height);
        driver = video::createOpenGLES2Driver(parameters);
        if (driver)
            smgr = boost::intrusive_ptr<CSceneManager>(new CSceneManager(driver, fileSystem), false);
        return true;
    }

    void close() {
        smgr.reset();
        if (driver) {
            driver->setMaterial(boost::intrusive_ptr<video::CMaterial>(), video::IVideoDriver::NO_TECHNIQUE);
            driver->getMaterialRendererManager()->clearUnusedInstances();
            driver->drop();
            driver = nullptr;
        }
        m_gl.close();
#if defined(__SANITIZE_ADDRESS__)
        if (m_leakChecksOff)
            __lsan_enable();
        m_leakChecksOff = false;
#endif
    }

    // RGBA bytes, bottom row first, as GL reads them.
    std::vector<uint8_t> readPixels(int x, int y, int width, int height) const {
        return m_gl.readPixels(x, y, width, height);
    }
    std::vector<uint8_t> readPixels() const { return m_gl.readPixels(); }

    video::IVideoDriver* driver = nullptr;
    boost::intrusive_ptr<CSceneManager> smgr;

private:
    kvtest::HeadlessGL m_gl;
    bool m_leakChecksOff = false;
};

} // namespace test
} // namespace scene
} // namespace quarn
