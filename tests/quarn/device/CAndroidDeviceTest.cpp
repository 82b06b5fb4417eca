// The platform device: creation by driver type with its messages, the
// services it owns and shares, and virtual time across sleeps.

#include "CAndroidDevice.h"

#include "support/CCaptureLogger.h"
#include "support/HeadlessGL.h"

#include "quarn/collada/CAnimationStreamingManager.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/core/ICursorControl.h"
#include "quarn/core/ITimer.h"
#include "quarn/core/Timer.h"
#include "quarn/core/quarnInit.h"
#include "quarn/device/CQuarnFactory.h"
#include "quarn/device/createDevice.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/EDriverType.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/shader/IVideoModeList.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <string>

using namespace quarn;

namespace {

// The cursor test below works out its expected pixel position from this size.
const core::dimension2d<s32> TabletSize(1024, 600);

// Fills in the arguments that the tests do not vary. The result is null when creation is refused;
// otherwise the caller owns one reference and has to drop it.
IDevice* create(s32 driverType, IEventReceiver* receiver = 0, io::IFileSystem* fileSystem = 0) {
    return createDevice(driverType, TabletSize, 16, false, false, false, receiver, fileSystem);
}

// What creation logs and prints for each driver type that gives no device.
struct SRefusedType {
    // A plain integer, so that values such as 7 and -1, which stand for no driver, can be passed
    // too.
    s32 type;
    // Searched for among the logged errors, whereas the printed text has to match standard output
    // in full.
    const char* logged;
    const char* printed;
};

TEST(AndroidDeviceCreation, TypesWithoutADriverGiveNoDeviceAndSayWhy) {
    const SRefusedType cases[] = {
        {7, "Unable to create video driver of unknown type.", ""},
        {-1, "Unable to create video driver of unknown type.", ""},
        {128, "This video driver is not available on this platform.", ""},
        {256, "This video driver is not available on this platform.", ""},
        // No context is current: the OpenGL ES 2 driver cannot start.
        {video::EDT_OGLES2, "No OpenGL support compiled in.",
         "video::createOpenGLES2Driver()\nvideo::createOpenGLES2Driver() failed!\n"},
    };
    for (const SRefusedType& c : cases) {
        SCOPED_TRACE(c.type);
        CCaptureLogger log;
        // The count belongs to the whole process, so it is compared with its value before creation
        // and not with zero.
        const s32 initsBefore = InitializationCount;
        // Only the creation runs between starting and ending the capture, so the text holds
        // nothing but what creation prints.
        testing::internal::CaptureStdout();
        IDevice* device = create(c.type);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(device, nullptr);
        EXPECT_TRUE(log.contains(c.logged, ELL_ERROR));
        EXPECT_EQ(printed, c.printed);
        // The refused device was destroyed whole: the engine is stopped again
        // and its process-wide services are gone.
        EXPECT_EQ(InitializationCount, initsBefore);
        EXPECT_EQ(collada::CResFileManager::Inst, nullptr);
        EXPECT_EQ(collada::CAnimationStreamingManager::getInstance(), nullptr);
    }
}

TEST(AndroidDeviceCreation, NullDriverDeviceOwnsEveryService) {
    CCaptureLogger log;
    IDevice* device = create(video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    // The single reference is the caller's, although the driver also points back to the device:
    // that pointer is not counted, and the drop at the end is enough to destroy the device.
    EXPECT_EQ(device->getReferenceCount(), 1);
    ASSERT_NE(device->getVideoDriver(), nullptr);
    EXPECT_EQ(device->getVideoDriver()->getDriverType(), video::EDT_NULL);
    EXPECT_EQ(device->getVideoDriver()->getDevice(), device);
    ASSERT_NE(device->get2DDriver(), nullptr);
    EXPECT_NE(device->getSceneManager(), nullptr);
    EXPECT_NE(device->getTimer(), nullptr);
    // This device comes without a GUI environment, so code that asks for one has to expect null.
    EXPECT_EQ(device->getGUIEnvironment(), nullptr);
    // The getter and the process-wide pointer must name the same object; the next check rules out
    // that both are merely null.
    EXPECT_EQ(device->getResFileManager(), collada::CResFileManager::Inst);
    EXPECT_NE(device->getResFileManager(), nullptr);
    EXPECT_EQ(device->getAnimationStreamingManager(), collada::CAnimationStreamingManager::getInstance());
    EXPECT_NE(device->getFileSystem(), nullptr);
    EXPECT_EQ(device->getVideoModeList()->getVideoModeCount(), 0);
    EXPECT_EQ(device->getColorFormat(), 5);
    EXPECT_FALSE(device->isFullscreen());
    EXPECT_FALSE(device->isExitRequested());
    EXPECT_FALSE(device->isWindowActive());
    EXPECT_GT(InitializationCount, 0);
    EXPECT_TRUE(log.contains("Quarn Engine version 0.1.0.2", ELL_INFORMATION));
    // The versions agree here, so no warning may appear. A later test covers the case where they
    // differ.
    EXPECT_FALSE(log.contains("does not match"));

    // The cursor control measures against the creation record's window.
    gui::ICursorControl* cursor = device->getCursorControl();
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(cursor->isVisible());
    // The position is a fraction of the window: 0.5 x 1024 = 512 and 0.5 x 600 = 300.
    cursor->setPosition(0.5f, 0.5f);
    EXPECT_EQ(cursor->getPosition(), core::position2d<s32>(512, 300));

    // The defaults of the creation record reach the device's copy.
    const SCreationParameters& copy = device->getCreationParameters();
    EXPECT_EQ(copy.ZBufferBits, 16);
    // This value comes from the bits argument that create() passes.
    EXPECT_EQ(copy.Bits, 16);
    EXPECT_EQ(copy.ReservedValue1, 262144);
    // The batch buffers take 5 x 1,048,576 bytes for vertices and 640 x 1,024 for indices; the
    // append buffers take 32 x 1,024 and 4 x 1,024.
    EXPECT_EQ(copy.BatchVertexBytes, 5242880u);
    EXPECT_EQ(copy.BatchIndexBytes, 655360u);
    EXPECT_EQ(copy.AppendVertexBytes, 32768u);
    EXPECT_EQ(copy.AppendIndexBytes, 4096u);
    EXPECT_EQ(copy.ReservedValues4[0], -1);
    EXPECT_STREQ(copy.EngineVersion, "0.1.0.2");

    const s32 initsWhileAlive = InitializationCount;
    EXPECT_TRUE(device->drop());
    // Creation counted one engine start, so destroying the device has to take back exactly one.
    EXPECT_EQ(InitializationCount, initsWhileAlive - 1);
    EXPECT_EQ(collada::CResFileManager::Inst, nullptr);
    EXPECT_EQ(collada::CAnimationStreamingManager::getInstance(), nullptr);
}

TEST(AndroidDeviceCreation, OpenGLES2DeviceOnTheCurrentContext) {
    kvtest::HeadlessGL gl;
    // The context has to be current before creation, or this driver type is refused as in the
    // first test. Because gl is declared before the device, it also outlives the device.
    ASSERT_TRUE(gl.open(TabletSize.Width, TabletSize.Height));
    // Declared outside the block so that the device outlasts the scope in which leak checking may
    // be switched off.
    IDevice* device = 0;
    testing::internal::CaptureStdout();
    {
#if defined(__SANITIZE_ADDRESS__)
        // Start-up clears the screen; llvmpipe's compiled clear code keeps a
        // block for the process's life.
        __lsan::ScopedDisabler mesaCaches;
#endif
        device = create(video::EDT_OGLES2);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    // Position 0 means that the output begins with this line. Start-up may print more after it, so
    // the whole text is not compared.
    EXPECT_EQ(printed.find("video::createOpenGLES2Driver()\n"), 0u) << printed;
    EXPECT_EQ(printed.find("failed!"), std::string::npos) << printed;
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->getVideoDriver(), nullptr);
    EXPECT_EQ(device->getVideoDriver()->getDevice(), device);
    EXPECT_NE(device->get2DDriver(), nullptr);
    EXPECT_NE(device->getSceneManager(), nullptr);
    EXPECT_TRUE(device->run());
    // Released while the context is still current.
    device->drop();
}

TEST(AndroidDeviceServices, SharesTheApplicationsFileSystemAndLogger) {
    boost::intrusive_ptr<io::IFileSystem> application(new io::CFileSystem());
    // Constructing the logger installs it in the printer, so it has to exist before the device,
    // which picks up whatever logger is installed at creation.
    CCaptureLogger log;
    IDevice* device = create(video::EDT_NULL, 0, application.get());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getFileSystem(), application.get());
    // Several services may hold the file system, so the exact count is left open. What matters is
    // that it falls back to 1 after the drop.
    EXPECT_GT(application->getReferenceCount(), 1);
    EXPECT_EQ(device->getLogger(), &log);
    EXPECT_EQ(log.getReferenceCount(), 2);
    device->drop();
    EXPECT_EQ(application->getReferenceCount(), 1);
    EXPECT_EQ(log.getReferenceCount(), 1);
    // The logger is still alive, held by its one remaining reference, so destroying the device
    // must leave it installed.
    EXPECT_EQ(os::Printer::getLogger(), &log);
}

TEST(AndroidDeviceServices, ALoggerTheDeviceOutlivesIsUninstalledWithIt) {
    // Allocated with new because the device will release the last reference and so delete it; a
    // logger on the stack could not end that way.
    CCaptureLogger* log = new CCaptureLogger();
    IDevice* device = create(video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    log->drop(); // the device's reference is now the last
    EXPECT_EQ(os::Printer::getLogger(), log);
    device->drop();
    // The logger died with the device, so the printer must not keep a pointer to it.
    EXPECT_EQ(os::Printer::getLogger(), nullptr);
}

TEST(AndroidDeviceServices, WithoutALoggerTheDeviceInstallsNone) {
    // A precondition: the loggers of earlier tests must have been uninstalled, or the device would
    // pick one up.
    ASSERT_EQ(os::Printer::getLogger(), nullptr);
    IDevice* device = create(video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getLogger(), nullptr);
    EXPECT_EQ(os::Printer::getLogger(), nullptr);
    device->drop();
}

// The device takes its scene manager from the registered engine factory.
struct SCountingFactory : public CQuarnFactory {
    // Counts the call and notes its arguments, then lets the base factory build the real scene
    // manager, so the device works as usual.
    scene::CSceneManager* createSceneManager(video::IVideoDriver* driver,
                                             boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                                             gui::ICursorControl* cursorControl,
                                             gui::IGUIEnvironment* guiEnvironment) override {
        ++made;
        seenDriver = driver;
        // A bare pointer, kept only for comparison: it adds no reference and is valid only while
        // the device holds the file system.
        seenFileSystem = fileSystem.get();
        seenCursor = cursorControl;
        return CQuarnFactory::createSceneManager(driver, fileSystem, cursorControl, guiEnvironment);
    }
    int made = 0;
    video::IVideoDriver* seenDriver = 0;
    io::IFileSystem* seenFileSystem = 0;
    gui::ICursorControl* seenCursor = 0;
};

TEST(AndroidDeviceServices, SceneManagerComesFromTheEngineFactory) {
    // Has to exist before the device is created, since the factory is asked for the scene manager
    // during creation.
    SCountingFactory factory;
    IDevice* device = create(video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(factory.made, 1);
    // The driver, the file system and the cursor control must already exist when the scene manager
    // is made, and must be the very ones the device keeps.
    EXPECT_EQ(factory.seenDriver, device->getVideoDriver());
    EXPECT_EQ(factory.seenFileSystem, device->getFileSystem());
    EXPECT_EQ(factory.seenCursor, device->getCursorControl());
    device->drop();
}

TEST(AndroidDeviceServices, AMismatchedVersionIsReportedAndTheDeviceWorksOn) {
    CCaptureLogger log;
    // Filled in directly because create() offers no way to set the version.
    SCreationParameters parameters;
    parameters.DriverType = video::EDT_NULL;
    parameters.EngineVersion = "0.1.0.1";
    IDevice* device = createDeviceEx(parameters);
    ASSERT_NE(device, nullptr);
    // A differing version is worth a warning only; creation carries on, as the scene manager
    // shows.
    EXPECT_TRUE(log.contains("(0.1.0.1). This may cause problems.", ELL_WARNING));
    EXPECT_NE(device->getSceneManager(), nullptr);
    device->drop();
}

// Virtual time across sleeps. The Part-sized pause (1.5 s) would only make
// the suite slower; a fifth of it shows the same.
class AndroidDeviceSleep : public ::testing::Test {
protected:
    // Real milliseconds, so each full sleep lengthens the suite by this much. The bounds below
    // derive from it; a tenth of it, 30 ms, is the slack allowed after a paused sleep.
    static constexpr u32 SleepMs = 300;

    void SetUp() override {
        m_device = create(video::EDT_NULL);
        ASSERT_NE(m_device, nullptr);
        m_timer = m_device->getTimer();
        // The sleep tests take a running timer for granted; a stop left over from elsewhere would
        // freeze their readings.
        ASSERT_FALSE(m_timer->isStopped());
    }
    void TearDown() override { m_device->drop(); }

    IDevice* m_device = 0;
    ITimer* m_timer = 0;
};

TEST_F(AndroidDeviceSleep, PausedSleepLeavesVirtualTimeWhereItWas) {
    // Ticks first, so that the time since creation is already counted and does not end up in the
    // difference measured below.
    m_device->run();
    const u32 before = m_timer->getTime();
    const u32 realBefore = m_timer->getRealTime();
    // With true, the timer is stopped for the length of the sleep and started again afterwards:
    // real time passes, virtual time does not.
    m_device->sleep(SleepMs, true);
    EXPECT_GE(m_timer->getRealTime() - realBefore, SleepMs);
    EXPECT_FALSE(m_timer->isStopped());
    m_device->run();
    // Only the instant between the sleep's end and the tick counts.
    EXPECT_LT(m_timer->getTime() - before, SleepMs / 10);
}

// The batch scene node and the batch mesh key their once-a-frame work on the
// engine tick: each frame of the device must move it on.
TEST_F(AndroidDeviceSleep, EveryFrameAdvancesTheEngineTick) {
    const u32 before = os::Timer::TickCount;
    m_device->run();
    m_device->run();
    // Exactly one tick per frame: a second one would make work keyed on the count run twice in a
    // frame, and none would make it skip the frame.
    EXPECT_EQ(before + 2, os::Timer::TickCount);
}

TEST_F(AndroidDeviceSleep, PlainSleepCountsAtTheNextTick) {
    m_device->run();
    const u32 before = m_timer->getTime();
    // With false, the timer keeps running, so the whole sleep is counted, but only once the next
    // run() ticks.
    m_device->sleep(SleepMs, false);
    // Virtual time moves at ticks only.
    EXPECT_EQ(m_timer->getTime(), before);
    m_device->run();
    EXPECT_GE(m_timer->getTime() - before, SleepMs);
}

TEST_F(AndroidDeviceSleep, PausedSleepOfAStoppedTimerLeavesItStopped) {
    m_timer->stop();
    // The sleep adds its own stop and start inside the one already made. The count returns to one
    // stop, so the timer stays stopped, and a single start() below is enough to set it going; a
    // stop left over by the sleep would make the last check fail.
    m_device->sleep(1, true);
    EXPECT_TRUE(m_timer->isStopped());
    m_timer->start();
    EXPECT_FALSE(m_timer->isStopped());
}

} // namespace
