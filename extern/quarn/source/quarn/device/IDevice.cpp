// The device's construction and release order. Services are made in the
// order in which they need each other and released in the order that keeps
// each one's users alive until it goes: the scene manager first (it holds
// the driver, the cursor control and meshes), then the resource files (their
// textures need the driver), the drivers, and last the engine's global state
// (exit) and the logger, so that every release above can still log.

#include "quarn/core/IDevice.h"

#include "quarn/collada/CAnimationStreamingManager.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/core/CTimer.h"
#include "quarn/core/ICursorControl.h"
#include "quarn/core/IEventReceiver.h"
#include "quarn/core/IGUIEnvironment.h"
#include "quarn/core/Printer.h"
#include "quarn/core/Timer.h"
#include "quarn/core/quarnInit.h"
#include "quarn/device/CQuarnFactory.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/image/EPixelFormat.h"
#include "quarn/video/shader/CVideoModeList.h"

#include <cstring>
#include <string>

namespace quarn {

static_assert(IDevice::ColorFormatR5G6B5 == video::EPF_R5G6B5, "the device reports the screen's pixel format");

const char* const IDevice::EngineVersion = "0.1.0.2";

namespace {

template <class T>
void dropAndClear(T*& object) {
    if (object) {
        object->drop();
        object = 0;
    }
}

} // namespace

void IDevice::startEngine() {
    QUARN_ASSERT(!m_engineStarted);
    m_videoModeList = new video::CVideoModeList();
    init();

    // The resource-file manager reads through the file system, so the
    // device takes it first.
    io::IFileSystem* fileSystem = m_creationParameters.FileSystem;
    boost::intrusive_ptr<io::IFileSystem> made;
    if (!fileSystem) {
        made = CQuarnFactory::getInstance()->createFileSystem();
        fileSystem = made.get();
    }
    if (fileSystem)
        fileSystem->grab();
    if (m_fileSystem)
        m_fileSystem->drop();
    m_fileSystem = fileSystem;

    m_resFileManager = new collada::CResFileManager(m_fileSystem);
    m_animationStreamingManager = new collada::CAnimationStreamingManager();

    m_timer = new CTimer();
    os::Timer::initTimer();

    // The logger the program installed is adopted: the device keeps it
    // alive until the engine is stopped.
    if (ILogger* installed = os::Printer::getLogger()) {
        installed->grab();
        m_logger = installed;
        os::Printer::setLogger(m_logger);
    }

    const std::string banner = std::string("Quarn Engine version ") + EngineVersion;
    os::Printer::log(banner.c_str(), ELL_INFORMATION);
    checkVersion(m_creationParameters.EngineVersion);
    m_engineStarted = true;
}

void IDevice::releaseServices() {
    if (!m_engineStarted)
        return;
    dropAndClear(m_sceneManager);
    dropAndClear(m_resFileManager);
    delete m_animationStreamingManager;
    m_animationStreamingManager = 0;
    dropAndClear(m_guiEnvironment);
    dropAndClear(m_2DDriver);
    dropAndClear(m_videoDriver);
    dropAndClear(m_inputReceivingSceneManager);
    dropAndClear(m_cursorControl);
    dropAndClear(m_timer);
    exit();

    if (m_logger) {
        // Uninstalled before its last reference goes, so that nothing logs
        // into it while it is destroyed.
        if (m_logger->getReferenceCount() == 1 && os::Printer::getLogger() == m_logger)
            os::Printer::setLogger(0);
        dropAndClear(m_logger);
    }
    EventQueue().swap(m_eventQueue);
    EventQueue().swap(m_spareEventQueue);
    dropAndClear(m_videoModeList);
    dropAndClear(m_fileSystem);
    m_engineStarted = false;
}

void IDevice::createGUIAndSceneThroughFactory() {
    if (m_videoDriver && !m_2DDriver)
        m_2DDriver = new video::C2DDriver(m_videoDriver);
    boost::intrusive_ptr<io::IFileSystem> fileSystem(m_fileSystem);
    scene::CSceneManager* made =
        CQuarnFactory::getInstance()->createSceneManager(m_videoDriver, fileSystem, m_cursorControl, m_guiEnvironment);
    if (m_sceneManager)
        m_sceneManager->drop();
    m_sceneManager = made;
    setEventReceiver(m_userReceiver);
}

bool IDevice::offerToScene(const SEvent& event) {
    // No GUI environment exists to be offered the event.
    scene::CSceneManager* inputManager = m_inputReceivingSceneManager ? m_inputReceivingSceneManager : m_sceneManager;
    return inputManager ? inputManager->postEventFromUser(event) : false;
}

bool IDevice::run() {
    deliverQueuedEvents();
    return runImpl();
}

void IDevice::deliverQueuedEvents() {
    // The queue is taken over whole and delivered from where it lies, while
    // events queued meanwhile gather in the emptied queue and go out after
    // it, in the same call. A run inside delivery (in a receiver) takes up
    // the rest of the batch being delivered from m_pendingNext before it
    // takes over the queue into a batch of its own, and leaves the pending
    // range empty at the end it found: the run around it then sees its
    // batch done, and nothing goes out twice. A nested run's batch starts
    // without storage.
    const SQueuedEvent* const outerEnd = m_pendingEnd;
    EventQueue batch;
    batch.swap(m_spareEventQueue);
    for (;;) {
        const SQueuedEvent* next = m_pendingNext;
        const SQueuedEvent* end = m_pendingEnd;
        if (next == end) {
            if (m_eventQueue.empty())
                break;
            // Nothing in the old batch is held any more: the receivers
            // given its events have returned.
            batch.clear();
            batch.swap(m_eventQueue);
            next = batch.data();
            end = next + batch.size();
            m_pendingEnd = end;
        }
        // The position is kept in a register; the device's copy is written
        // for a nested run, and read back only to end the loop, at the end
        // of the batch or when a nested run delivered the rest.
        do {
            const SEvent& event = (next++)->Event;
            m_pendingNext = next;
            // As the immediate path: an absorbed event costs the receiver's
            // call alone.
            IEventReceiver* receiver = m_userReceiver;
            if (!receiver || !receiver->onEvent(event))
                offerToScene(event);
        } while (m_pendingNext != end);
    }
    m_pendingNext = m_pendingEnd = outerEnd;
    batch.clear();
    m_spareEventQueue.swap(batch);
}

void IDevice::setEventReceiver(IEventReceiver* receiver) {
    // The logger interface takes no receiver and there is no GUI
    // environment, so the device is the only one that keeps it.
    m_userReceiver = receiver;
}

bool IDevice::checkVersion(const char* version) {
    if (version && std::strcmp(version, EngineVersion) == 0)
        return true;
    const std::string warning = std::string("Warning: The library version of the Quarn Engine (") + EngineVersion +
                                ") does not match the version the application was compiled with (" +
                                (version ? version : "") + "). This may cause problems.";
    os::Printer::log(warning.c_str(), ELL_WARNING);
    return false;
}

} // namespace quarn
