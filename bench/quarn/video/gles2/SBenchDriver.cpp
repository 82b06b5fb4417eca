/*
 * Starts the engine, a headless context and the GL ES 2 driver once, on first use, and hands the
 * same instance to every caller.
 */
#include "SBenchDriver.h"

#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"

using namespace quarn;
using namespace quarn::video;

SBenchDriver::SBenchDriver() {
    if (!quarn::init() || !kvplatform::createHeadlessContext(SIZE, SIZE, egl))
        return;
    SDriverCreationParameters parameters;
    fileSystem = new io::CFileSystem();
    parameters.fileSystem = fileSystem.get();
    parameters.windowSize = core::dimension2di(SIZE, SIZE);
    driver = new COpenGLES2Driver(parameters);
    // A driver that fails to start is dropped and nulled, so callers test only the pointer.
    if (!driver->initDriver()) {
        driver->drop();
        driver = nullptr;
    }
}

SBenchDriver& SBenchDriver::get() {
    static SBenchDriver shared;
    if (shared.driver)
        shared.driver->restoreShadowState();
    return shared;
}
