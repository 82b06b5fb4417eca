// The whole program with the game's own application calls, headless on the
// platform layer's surfaceless EGL: start-up creates the engine device with
// the OpenGL ES 2 driver on the program's context, every main-loop pass runs
// the device and the application's frame, and the exit request quits the
// application, which releases the device.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/EventHandler.h"
#include "Application/KVGame.h"
#include "Application/Input/TouchScreenBase.h"
#include "platform/control.h"
#include "quarn/core/IDevice.h"
#include "quarn/video/driver/EDriverType.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/image/CImage.h"
#include "support/TempDataDir.h"

namespace {

class ApplicationEndToEndTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        kvplatform::resetForTest();
        kvplatform::setWindowSystem(kvplatform::EWS_HEADLESS);
        AppPlaybook::instance().setApplicationCalls(AppPlaybook::applicationCalls());
        TouchScreenBase::DropPendingTouches();
    }
    void TearDown() override {
        kvplatform::setEventPollHook(nullptr);
        TouchScreenBase::DropPendingTouches();
        kvplatform::resetForTest();
    }
};

TEST_F(ApplicationEndToEndTest, EveryFrameTheDevicesDriverClearsTheWindowToOpaqueBlack) {
    Application* app = Application::GetInstance();
    bool inMainLoop = false;
    int mainLoopPolls = 0;
    int framesBefore = -1;
    int framesAtShot = -1;
    int driverType = -1;
    boost::intrusive_ptr<quarn::video::CImage> shot;
    kvplatform::setEventPollHook([&] {
        if (EventHandler::instance().listener() != &KVGame::instance())
            return;
        inMainLoop = true;
        const int call = mainLoopPolls++;
        if (call == 0) {
            ASSERT_NE(g_device, nullptr);
            ASSERT_EQ(app->GetDevice(), g_device);
            driverType = g_device->getVideoDriver()->getDriverType();
            framesBefore = app->GetFrameCounter();
            // Something the next frames must clear away; the GL clear colour
            // goes back to the application's, which the driver's state cache
            // believes is set.
            glClearColor(1.0f, 0.5f, 0.25f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        } else if (call == 3) {
            framesAtShot = app->GetFrameCounter();
            shot = app->GetVideoDriver()->createScreenShot();
            kvplatform::injectExit();
        } else if (call > 20) {
            ADD_FAILURE() << "the exit request did not end the main loop";
            kvplatform::injectExit();
        }
    });
    const int status = KVGame::instance().start();
    kvplatform::setEventPollHook(nullptr);

    EXPECT_EQ(status, 0);
    ASSERT_TRUE(inMainLoop);
    EXPECT_EQ(driverType, quarn::video::EDT_OGLES2_DRIVER) << "the device drew through the OpenGL ES 2 driver";
    EXPECT_EQ(framesAtShot - framesBefore, 3) << "one application frame per main-loop pass";
    ASSERT_TRUE(shot);
    const quarn::core::dimension2d<quarn::s32> size = shot->getDimension();
    EXPECT_EQ(size.Width, 1024);
    EXPECT_EQ(size.Height, 600);
    const int points[][2] = {{0, 0}, {1023, 0}, {0, 599}, {1023, 599}, {512, 300}};
    for (const auto& point : points) {
        const quarn::video::SColor pixel = shot->getPixel(point[0], point[1]);
        EXPECT_EQ(pixel.getRed(), 0u) << point[0] << ", " << point[1];
        EXPECT_EQ(pixel.getGreen(), 0u) << point[0] << ", " << point[1];
        EXPECT_EQ(pixel.getBlue(), 0u) << point[0] << ", " << point[1];
    }
    shot.reset();
    // The exit request quit the application, which released the device.
    EXPECT_EQ(g_device, nullptr);
    EXPECT_EQ(app->GetDevice(), nullptr);
    EXPECT_EQ(app->GetVideoDriver(), nullptr);
}

} // namespace
