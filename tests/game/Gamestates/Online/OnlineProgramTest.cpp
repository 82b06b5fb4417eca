// The program on the sample content under a private virtual X server,
// with the test online service on loopback given as its setting: the main
// menu's online button, the name and password typed on the window's
// keyboard, the login, the online menu, its leaderboards and a custom room
// made through the map choice. The log of
// the whole run never shows the password. With KV_SCREENSHOT_DIR set, the
// screens on the way are written there as PPM pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content/CContentBuilder.h"
#include "support/ServerProcess.h"
#include "support/TempDataDir.h"
// Last: it brings Xlib, whose macros clash with GoogleTest.
#include "support/ProgramProcess.h"

#ifdef KVGAME_PROGRAM
namespace {

using kvtest::CProgramUnderXvfb;

// Where the sample sheets put things on the 1024 x 600 screen: the main
// menu column's second button; the login panel's two fields and the
// log-in button under it; the online menu's third choice.
// The multiplayer menu's online choice, under the local one.
const int MultiplayerOnlineX = 512, MultiplayerOnlineY = 300 + 20 + 32;
const int ColumnX = 160, OnlineY = 190 + 78 + 32;
const int NameX = 362, PasswordX = 662, FieldY = 212;
const int LoginX = 512, LoginY = 316;
const int LeaderboardsX = 512, LeaderboardsY = 345;

void keep(const std::vector<unsigned long>& pixels, const char* name) { kvtest::keepScreenshot(pixels, name); }

const int CustomX = 512, CustomY = 255;
const int CreateX = 512, CreateY = 255;
const int MapOkX = 914, MapOkY = 552;

// The program with the service as its setting, logged in as alice from the
// main menu: on the online menu when it returns true.
class OnlineProgramTest : public kvtest::TempDataDirTest {
protected:
    void logIn() {
        kvcontent::SContentOptions options;
        options.root = "app/native/data";
        options.fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        std::string error;
        ASSERT_TRUE(kvcontent::buildContent(options, error)) << error;

        service = std::make_unique<kvtest::ServerProcess>(
            std::vector<std::string>{KV_PYTHON, std::string(KV_TEST_SERVERS_DIR) + "/onlineservers.py", "--qti", "7"});
        const int webPort = service->readPort("web-server");
        ASSERT_GT(webPort, 0);
        ASSERT_GT(service->readPort("lobby-server"), 0);
        ASSERT_EQ("ok", service->command("web account alice secretword"));
        const std::string endpoint = "http://127.0.0.1:" + std::to_string(webPort) + "/ope/ServerConfig.php";
        setenv("KV_ONLINE_ENDPOINT", endpoint.c_str(), 1);

        const CProgramUnderXvfb::E_START started = program.Start(KVGAME_PROGRAM, error);
        unsetenv("KV_ONLINE_ENDPOINT");
        if (started == CProgramUnderXvfb::NO_XVFB)
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(CProgramUnderXvfb::STARTED, started) << error << program.ReadLog();

        ASSERT_TRUE(program.WaitForLine("Loaded texture: splash.tga", 1, 60000)) << program.ReadLog();
        ASSERT_TRUE(program.TapUntil(512, 300, "New state is: 4", 1)) << program.ReadLog();
        ASSERT_TRUE(program.TapUntil(ColumnX, OnlineY, "New state is: 8", 1)) << program.ReadLog();
        ASSERT_TRUE(program.TapUntil(MultiplayerOnlineX, MultiplayerOnlineY, "New state is: 40", 1))
            << program.ReadLog();
        program.Tap(NameX, FieldY);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        program.Type("alice", true);
        program.Tap(PasswordX, FieldY);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        program.Type("secretword", true);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        keep(program.Screenshot(), "online_login");

        // The login panel, then the online menu once the lobby is connected.
        ASSERT_TRUE(program.TapUntil(LoginX, LoginY, "New state is: 10", 1)) << program.ReadLog();
        ASSERT_TRUE(program.WaitForLine("New state is: 34", 1, 20000)) << program.ReadLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        loggedIn = true;
    }
    // The whole log: never the password, and no error but the keyboard's
    // sheet, which the sample content does not have yet.
    void checkLog() {
        const std::string log = program.ReadLog();
        EXPECT_EQ(std::string::npos, log.find("secretword")) << "the password is never logged";
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);)
            if (line.find("ERROR: ") != std::string::npos && line.find("keyboard.bsprite") == std::string::npos)
                ADD_FAILURE() << line;
    }

    std::unique_ptr<kvtest::ServerProcess> service;
    CProgramUnderXvfb program;
    bool loggedIn = false;
};

TEST_F(OnlineProgramTest, LogsInFromTheMainMenuAndOpensTheOnlineMenuAndTheLeaderboards) {
    logIn();
    if (!loggedIn)
        return;
    keep(program.Screenshot(), "online_menu");
    ASSERT_TRUE(program.TapUntil(LeaderboardsX, LeaderboardsY, "New state is: 8", 1)) << program.ReadLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    keep(program.Screenshot(), "leaderboards");
    checkLog();
}

TEST_F(OnlineProgramTest, CreatesACustomRoomFromTheOnlineMenu) {
    logIn();
    if (!loggedIn)
        return;
    // Custom games, create, the map choice's first map: the room, made in the lobby.
    ASSERT_TRUE(program.TapUntil(CustomX, CustomY, "New state is: 33", 1)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(CreateX, CreateY, "New state is: 31", 1)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(MapOkX, MapOkY, "New state is: 41", 1)) << program.ReadLog();
    bool created = false;
    for (int i = 0; i < 100 && !created; ++i) {
        created = service->command("lobby rooms").find(":alice:1:0") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(created) << service->command("lobby rooms");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    keep(program.Screenshot(), "online_room");
    checkLog();
}

} // namespace
#endif
