#include "COpenGLES2Driver.h"

#include "quarn/core/Printer.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"

namespace quarn {
namespace video {

COpenGLES2Driver::COpenGLES2Driver(const SDriverCreationParameters& parameters) : CProgrammableGLDriver(parameters) {}

// The driver-owned resources still need the whole driver to go.
COpenGLES2Driver::~COpenGLES2Driver() {
    destroyOwnedManagers();
    clearImplementationDependentData();
    // Textures held past the driver lose their objects while the context is current.
    detachTextures();
}

IVideoDriver* createOpenGLES2Driver(const SDriverCreationParameters& parameters) {
    COpenGLES2Driver* driver = new COpenGLES2Driver(parameters);
    if (driver->initDriver())
        return driver;
    os::Printer::log("333333333333333333 not initDriver yet", ELL_ERROR);
    driver->drop();
    return 0;
}

} // namespace video
} // namespace quarn
