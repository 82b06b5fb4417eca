#pragma once

#include "quarn/core/IEventReceiver.h"
#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/SAllocator.h"
#include "quarn/core/SCreationParameters.h"
#include "quarn/core/SEvent.h"
#include "quarn/core/quarnAssert.h"

#include <cstddef>
#include <vector>

namespace quarn {

class ILogger;
class IOSOperator;
class ITimer;
namespace collada {
class CAnimationStreamingManager;
class CResFileManager;
} // namespace collada
namespace gui {
class ICursorControl;
class IGUIEnvironment;
} // namespace gui
namespace io {
class IFileSystem;
} // namespace io
namespace scene {
class CSceneManager;
} // namespace scene
namespace video {
class C2DDriver;
class IVideoDriver;
class IVideoModeList;
} // namespace video

// The engine's root object: it starts the engine's global services, owns the
// video driver, the 2D driver, the scene manager, the timer, the cursor
// control, the resource-file and animation-streaming managers and the
// logger, shares the application's file system, and is where input events
// enter. Created by createDevice (quarn/device/createDevice.h); count 1, the
// creator's. Main thread only; the event queue has no lock.
//
// It stands in core with the classes it names only declared, because the
// device is built above every service it owns, and those services reach
// their device through this header. For the same reason nothing here needs
// the device library: the constructor only fills the fields, and the
// platform device runs startEngine and releaseServices, which are the
// device's construction and destruction proper. A class that derives from
// IDevice without calling them is an empty device: the seam through which a
// driver reaches its 2D driver, and nothing else.
class IDevice : public IReferenceCounted {
public:
    // The platform device must have released what startEngine made.
    ~IDevice() override { QUARN_ASSERT(!m_engineStarted); }

    // Null when the device could not create its driver.
    virtual video::IVideoDriver* getVideoDriver() const { return m_videoDriver; }
    // Null until the device created the 2D driver (it needs a video driver).
    virtual video::C2DDriver* get2DDriver() const { return m_2DDriver; }

    scene::CSceneManager* getSceneManager() const { return m_sceneManager; }
    ITimer* getTimer() const { return m_timer; }
    gui::ICursorControl* getCursorControl() const { return m_cursorControl; }
    // Always null: this engine has no GUI environment.
    gui::IGUIEnvironment* getGUIEnvironment() const { return m_guiEnvironment; }
    // The logger the device adopted from os::Printer; null when none was.
    ILogger* getLogger() const { return m_logger; }
    io::IFileSystem* getFileSystem() const { return m_fileSystem; }
    collada::CResFileManager* getResFileManager() const { return m_resFileManager; }
    collada::CAnimationStreamingManager* getAnimationStreamingManager() const {
        return m_animationStreamingManager;
    }
    IEventReceiver* getEventReceiver() const { return m_userReceiver; }
    const SCreationParameters& getCreationParameters() const { return m_creationParameters; }
    // Events waiting for the next run, or for the running one to deliver.
    u32 getQueuedEventCount() const { return (u32)(m_eventQueue.size() + (m_pendingEnd - m_pendingNext)); }

    // queued: the event is copied to the queue for the next run, and the
    // answer is true. Immediate: offered to the user receiver, then (when it
    // did not absorb it) to the scene manager, whose answer is returned;
    // false when no receiver is there.
    bool postEventFromUser(const SEvent& event, bool queued = false) {
        // Inline, and copied field by field into a slot made first (and left
        // unfilled by its constructor), so that the caller's event is written
        // straight into the queue: push_back copies through a temporary,
        // whose wide loads read back the narrow stores that built the event
        // just before and wait for them.
        if (queued) {
            m_eventQueue.emplace_back();
            SEvent& slot = m_eventQueue.back().Event;
            slot.EventType = event.EventType;
            for (int i = 0; i < 5; ++i)
                slot.Payload[i] = event.Payload[i];
            return true;
        }
        // Inline too, so that an absorbed event costs the receiver's call alone.
        IEventReceiver* receiver = m_userReceiver;
        if (receiver && receiver->onEvent(event))
            return true;
        return offerToScene(event);
    }
    // Delivers the queued events in the order they came, so that events
    // queued meanwhile go out in the same call (a run inside delivery sends
    // out the rest, and each event goes out once); then runImpl, whose answer
    // it returns.
    bool run();
    // Not counted; also what the GUI environment would be given.
    void setEventReceiver(IEventReceiver* receiver);
    // True when version is the engine's; otherwise a warning names both.
    static bool checkVersion(const char* version);
    // The engine's version text.
    static const char* const EngineVersion;

    // Platform operations.
    virtual void yield() = 0;
    // pauseTimer: a running timer is stopped for the sleep, so the slept
    // time never counts as virtual time.
    virtual void sleep(u32 timeMs, bool pauseTimer = false) = 0;
    // Empty on this platform.
    virtual video::IVideoModeList* getVideoModeList() { return m_videoModeList; }
    virtual void setWindowCaption(const wchar_t* text) = 0;
    virtual bool isWindowActive() const = 0;
    virtual bool isWindowFocused() const = 0;
    virtual bool isWindowMinimized() const = 0;
    virtual bool isFullscreen() const { return m_creationParameters.Fullscreen; }
    // A video::E_PIXEL_FORMAT value: the screen's R5G6B5.
    virtual s32 getColorFormat() const { return ColorFormatR5G6B5; }
    virtual void closeDevice() = 0;
    virtual void setResizeAble(bool resize = false) = 0;
    virtual void setScreenCapture(bool /*capture*/) {}
    virtual bool isExitRequested() const { return false; }
    // The platform's part of run, after the queued events went out.
    virtual bool runImpl() = 0;
    virtual void quitGame() = 0;
    // Creates the 2D driver and the scene manager; run by the platform
    // device once it has a video driver.
    virtual void createGUIAndScene() = 0;

    static const s32 ColorFormatR5G6B5 = 5;

protected:
    explicit IDevice(const SCreationParameters& parameters)
        : m_resFileManager(0), m_animationStreamingManager(0), m_videoDriver(0), m_2DDriver(0),
          m_guiEnvironment(0), m_sceneManager(0), m_timer(0), m_cursorControl(0),
          m_userReceiver(parameters.EventReceiver), m_logger(0), m_osOperator(0), m_fileSystem(0),
          m_inputReceivingSceneManager(0), m_videoModeList(0), m_creationParameters(parameters),
          m_pendingNext(0), m_pendingEnd(0), m_engineStarted(false) {}

    // Starts the engine and makes the services every device has: the video
    // mode list, the resource-file and animation-streaming managers, the
    // timer; adopts the installed logger and the application's file system,
    // and logs the engine version.
    void startEngine();
    // Releases everything the device holds in the order that keeps each
    // service's users alive until it goes, and stops the engine.
    void releaseServices();
    // The 2D driver on the video driver and a plain engine scene manager
    // from the engine factory, then setEventReceiver.
    void createGUIAndSceneThroughFactory();

    collada::CResFileManager* m_resFileManager;
    // Not counted: deleted directly.
    collada::CAnimationStreamingManager* m_animationStreamingManager;
    video::IVideoDriver* m_videoDriver;
    video::C2DDriver* m_2DDriver;
    gui::IGUIEnvironment* m_guiEnvironment;
    scene::CSceneManager* m_sceneManager;
    ITimer* m_timer;
    gui::ICursorControl* m_cursorControl;
    IEventReceiver* m_userReceiver;
    ILogger* m_logger;
    // No operating-system operator exists on this platform.
    IOSOperator* m_osOperator;
    // One reference held.
    io::IFileSystem* m_fileSystem;
    // Would take input instead of the scene manager; none on this platform.
    scene::CSceneManager* m_inputReceivingSceneManager;
    // Held through a pointer: the list's class stands above core.
    video::IVideoModeList* m_videoModeList;
    SCreationParameters m_creationParameters;
    // A queue slot: its constructor leaves the event to be filled.
    struct SQueuedEvent {
        SQueuedEvent() {}
        SEvent Event;
    };
    typedef std::vector<SQueuedEvent, core::SAllocator<SQueuedEvent> > EventQueue;
    // Events posted since the last run took the queue over. Its storage and
    // m_spareEventQueue's go back and forth between the queue and the batch
    // a run delivers, so that a frame's events cost no allocation.
    EventQueue m_eventQueue;
    EventQueue m_spareEventQueue;
    // What is left of the batch the innermost run is delivering (equal when
    // none): a run inside delivery goes on from here. The batch belongs to
    // a run still on the stack and is not touched until that run resumes,
    // so that the event a receiver holds stays whole.
    const SQueuedEvent* m_pendingNext;
    const SQueuedEvent* m_pendingEnd;

private:
    // What a user receiver did not absorb: the scene manager that takes input.
    bool offerToScene(const SEvent& event);
    // The queued part of run.
    void deliverQueuedEvents();

    bool m_engineStarted;
};

} // namespace quarn
