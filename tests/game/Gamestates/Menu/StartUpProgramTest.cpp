// The program on the sample content in a window of a private virtual X
// server: the logo, the menu load and the splash screen, a tap that opens
// the main menu, whose corner buttons are read back from the window where
// the menu sheet places them, and a tap on the information button, which
// changes the state (the screen is still to come, so it hands back to a
// main menu built anew).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "content/CContentBuilder.h"
#include "support/TempDataDir.h"

// Last: it brings Xlib, whose macros (None, Bool, Status) clash with GoogleTest.
#include "support/ProgramProcess.h"

#ifdef KVGAME_PROGRAM

namespace {

using kvtest::CProgramUnderXvfb;

// The menu sheet's panels (their body, away from the bevels and the
// symbol), under the frame's grey veil of alpha 12: the portal button at
// the top-right corner and the information button 65 pixels lower.
const unsigned long PanelBody = 0x2E4A62;
const int CornerX = 1024 - 8 - 64 + 10, PortalY = 8 + 28, InfoY = PortalY + 65;

bool near(unsigned long pixel, unsigned long colour) { return CProgramUnderXvfb::NearVeiled(pixel, colour); }

class StartUpProgramTest : public kvtest::TempDataDirTest {};

TEST_F(StartUpProgramTest, FromTheLogoThroughTheSplashToTheMainMenuWhichATapLeavesAndRebuilds) {
    kvcontent::SContentOptions options;
    options.root = "app/native/data";
    options.fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string error;
    ASSERT_TRUE(kvcontent::buildContent(options, error)) << error;

    CProgramUnderXvfb program;
    const CProgramUnderXvfb::E_START started = program.Start(KVGAME_PROGRAM, error);
    if (started == CProgramUnderXvfb::NO_XVFB)
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_EQ(CProgramUnderXvfb::STARTED, started) << error << program.ReadLog();
    Display* display = program.GetDisplay();
    const Window window = program.GetWindow();
    auto finish = [&] { program.Finish(); };
    auto readLog = [&] { return program.ReadLog(); };
    auto waitForLine = [&](const std::string& line, size_t count, int ms) { return program.WaitForLine(line, count, ms); };
    auto countOf = [](const std::string& text, const std::string& what) { return CProgramUnderXvfb::CountOf(text, what); };
    auto tap = [&](Display*, Window, int x, int y) { program.Tap(x, y); };

    // The logo, then the menus load behind their bar and the splash picture
    // fades in over the whole screen.
    auto splashShown = [&] {
        XImage* pixel = XGetImage(display, window, 100, 100, 1, 1, AllPlanes, ZPixmap);
        if (!pixel)
            return false;
        const unsigned long title = XGetPixel(pixel, 0, 0);
        XDestroyImage(pixel);
        return near(title, kvcontent::SplashColour & 0xFFFFFF);
    };
    bool loaded = false;
    for (int waited = 0; waited < 60000 && !loaded; waited += 100) {
        loaded = splashShown();
        if (!loaded)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!loaded) {
        finish();
        FAIL() << "the menus did not load:\n" << readLog();
    }
    // A lifted finger on the splash opens the main menu.
    bool menu = false;
    for (int tries = 0; tries < 5 && !menu; ++tries) {
        tap(display, window, 512, 300);
        menu = waitForLine("New state is: 4", 1, 3000);
    }
    if (!menu) {
        finish();
        FAIL() << "no main menu after the tap:\n" << readLog();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // The portal button and the information button are where the menu
    // sheet puts them, in their colours.
    XImage* image = XGetImage(display, window, 0, 0, 1024, 600, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long portal = XGetPixel(image, CornerX, PortalY);
    const unsigned long info = XGetPixel(image, CornerX, InfoY);
    const unsigned long outside = XGetPixel(image, 1000, 300);
    XDestroyImage(image);
    EXPECT_TRUE(near(portal, PanelBody)) << std::hex << portal;
    EXPECT_TRUE(near(info, PanelBody)) << std::hex << info;
    EXPECT_FALSE(near(outside, PanelBody)) << std::hex << outside;

    // A tap on the information button opens its screen (kind 17), which
    // hands back: the main menu is built again.
    bool opened = false;
    for (int tries = 0; tries < 5 && !opened; ++tries) {
        tap(display, window, CornerX, InfoY);
        opened = waitForLine("New state is: 17", 1, 3000);
    }
    EXPECT_TRUE(opened) << readLog();
    EXPECT_TRUE(waitForLine("New state is: 4", 2, 5000)) << readLog();
    const std::string log = readLog();
    EXPECT_EQ(countOf(log, "ERROR"), countOf(log, "ERROR: Level entity")) << log;
    // The player's log names the renderer, without the developers' details.
    EXPECT_NE(log.find("information:     Renderer "), std::string::npos) << log;
    for (const char* detail : {"44444444 device = NULL", "Wireless Netork", "Time is ", ">>>> Set player",
                               "Available OpenGL extensions", "GL_OES_"})
        EXPECT_EQ(log.find(detail), std::string::npos) << detail;
    finish();
}

} // namespace

#endif
