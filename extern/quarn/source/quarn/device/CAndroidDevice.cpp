/*
 * Builds the engine's device in stages and supplies the platform's part of its frame and sleep
 * calls. The constructor starts the shared services, then adds the cursor control, the driver and
 * the scene, each stage using what the earlier ones made. After that, each run of the device
 * delivers the queued events and ends in runImpl, which moves the clock.
 */
#include "CAndroidDevice.h"

#include "CCursorControl.h"

#include "quarn/core/ITimer.h"
#include "quarn/core/Printer.h"
#include "quarn/core/Timer.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/EDriverType.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"

#include <cerrno>
#include <ctime>

namespace quarn {

namespace {

// A negative size from the creation record counts as 0 pixels.
u32 pixels(s32 size) { return size > 0 ? (u32)size : 0u; }

} // namespace

CAndroidDevice::CAndroidDevice(const SCreationParameters& parameters)
    : IDevice(parameters), m_windowSize(parameters.WindowSize), m_closed(false), m_focused(false),
      m_minimized(false) {
    // Has to come first: it sets m_fileSystem, which createDriver passes on to the driver.
    startEngine();
    m_cursorControl =
        new CCursorControl(core::dimension2d<u32>(pixels(m_windowSize.Width), pixels(m_windowSize.Height)));
    createDriver();
    if (m_videoDriver)
        createGUIAndScene();
}

// Called here and not left to the base class, so that the driver, which was given a pointer to
// this device, is released while the device is still whole.
CAndroidDevice::~CAndroidDevice() { releaseServices(); }

void CAndroidDevice::createDriver() {
    video::SDriverCreationParameters driverParameters;
    driverParameters.device = this;
    driverParameters.fileSystem = m_fileSystem;
    driverParameters.windowSize = m_creationParameters.WindowSize;
    driverParameters.appendVertexBytes = m_creationParameters.AppendVertexBytes;
    driverParameters.appendIndexBytes = m_creationParameters.AppendIndexBytes;

    // The failing cases only log; the constructor then finds no driver and skips the scene.
    switch (m_creationParameters.DriverType) {
    case video::EDT_NULL:
        m_videoDriver = video::createNullDriver(driverParameters);
        break;
    case video::EDT_OGLES2:
        os::Printer::print("video::createOpenGLES2Driver()");
        m_videoDriver = video::createOpenGLES2Driver(driverParameters);
        if (!m_videoDriver) {
            os::Printer::print("video::createOpenGLES2Driver() failed!");
            os::Printer::log("No OpenGL support compiled in.", ELL_ERROR);
        }
        break;
    case UnavailableDriverType0:
    case UnavailableDriverType1:
        os::Printer::log("This video driver is not available on this platform.", ELL_ERROR);
        break;
    default:
        os::Printer::log("Unable to create video driver of unknown type.", ELL_ERROR);
        break;
    }
}

void CAndroidDevice::createGUIAndScene() { createGUIAndSceneThroughFactory(); }

bool CAndroidDevice::runImpl() {
    // getTime works from the real time sampled here, so between two ticks it keeps returning the
    // same value unless the clock itself is set, stopped or rescaled.
    os::Timer::tick();
    return true;
}

void CAndroidDevice::sleep(u32 timeMs, bool pauseTimer) {
    // Only a running timer is paused, so the start below undoes this call's own stop and a timer
    // that was already stopped stays so.
    const bool pause = pauseTimer && m_timer && !m_timer->isStopped();
    if (pause)
        m_timer->stop();
    timespec wanted;
    // Split because tv_nsec must stay below one billion: 1500 ms becomes 1 s and 500000000 ns.
    wanted.tv_sec = timeMs / 1000;
    wanted.tv_nsec = (long)(timeMs % 1000) * 1000000L;
    timespec remaining;
    // On a signal nanosleep stores the unslept rest in remaining, and the loop goes on with that;
    // any other error ends the wait.
    while (nanosleep(&wanted, &remaining) != 0 && errno == EINTR)
        wanted = remaining;
    if (pause)
        m_timer->start();
}

void CAndroidDevice::yield() {
    const timespec none = {0, 0};
    nanosleep(&none, 0);
}

} // namespace quarn
