#pragma once

// The program tests' road to a local game: the program under a private
// virtual X server tapped from its main menu into hosting a local game
// (the multiplayer button, the local network, host, the first map), and a
// client of the test's own (a session manager searching 127.0.0.1) that
// joins its room, is ready in team 2 and hears the host's start. Include
// it last: it brings Xlib.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "content/CContentBuilder.h"
#include "support/TempDataDir.h"
#include "Multiplayer/CMonotonicClock.h"
#include "Multiplayer/Comms.h"
#include "Multiplayer/Messages/SessionMessages.h"
#include "Multiplayer/MpProtocol.h"
#include "Multiplayer/RTSMpManager.h"

#include "support/ProgramProcess.h"

namespace kvtest {
namespace localgame {

// Where the sample sheets put the buttons on the 1024 x 600 screen: the
// main menu column's second button, the multiplayer menu's local button,
// the local menu's host button, the in-game sheet's OK button and the
// room's start button in its info panel.
const int ColumnX = 160, MainMenuSecondY = 190 + 78 + 32;
const int LocalX = 512, LocalY = 300 - 90 + 32;
const int HostX = 512, HostY = 300 - 70 + 25;
const int OkX = 1024 - 200 + 90, OkY = 600 - 80 + 32;
const int StartX = 1024 - 220 + 100, StartY = 470 + 33 + 32;
// The local menu's join button below the host button; the search screen's
// first row (below the list's header) and its join button along the foot.
const int JoinX = 512, JoinY = 300 + 20 + 25;
const int FirstRowX = 110 + 180, FirstRowY = 66 + 40 + 12;
const int SearchJoinX = 1024 - 20 - 100, SearchJoinY = 600 - 80 + 28;
// The map choice's next arrow at the right edge; the room's team choice,
// team t's button in the middle of the screen (a room of four rows asks
// for the team before the ready mark).
const int NextMapX = 1024 - 80 + 32, NextMapY = 300;
const int TeamChoiceX = 512, TeamChoiceY = 128 + 40 + 28, TeamChoiceStep = 56;

// The client: its messages from the host, gathered while it pumps.
struct SClient {
    SClient() : mp(clock) {
        mp.SetDeviceName("Tester");
        Comms::SNetworkOptions options;
        options.broadcastAddress = 0x7F000001u;
        mp.SetNetworkOptions(options);
    }
    void pump() {
        Comms* comms = mp.GetComms();
        if (!comms)
            return;
        comms->update();
        quarn::s32 length = 0;
        int device = -1;
        while (quarn::u8* message = comms->RecvData(length, device)) {
            if (length < 1)
                continue;
            if (message[0] == mp::MP_MESSAGE_LOBBYDETAILS) {
                mpmsg::SLobbyDetails details;
                if (mpmsg::read(message, length, details))
                    lobby.push_back(details);
            } else if (message[0] == mp::MP_MESSAGE_STARTLOADING) {
                ++loads;
                mpmsg::read(message, length, startLoading);
            }
        }
    }
    bool pumpUntil(const std::function<bool()>& done, int milliseconds) {
        for (int waited = 0; waited < milliseconds; waited += 5) {
            pump();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    CMonotonicClock clock;
    RTSMpManager mp;
    std::vector<mpmsg::SLobbyDetails> lobby;
    int loads = 0;
    mpmsg::SStartLoading startLoading;
};

#ifdef KVGAME_PROGRAM
// The sample content built in the test's folder and the program started on it.
class LocalGameProgramTest : public TempDataDirTest {
protected:
    CProgramUnderXvfb::E_START startProgram(std::string& error) {
        kvcontent::SContentOptions options;
        options.root = "app/native/data";
        options.fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        if (!kvcontent::buildContent(options, error))
            return CProgramUnderXvfb::FAILED;
        return program.Start(KVGAME_PROGRAM, error);
    }
    // The program started, or the test skipped where it cannot host a local game.
    void startOrSkip() {
        if (!MpManager::MP_IsWLanEnabled())
            GTEST_SKIP() << "no network beside the loopback one: the program offers no local game";
        std::string error;
        const CProgramUnderXvfb::E_START started = startProgram(error);
        if (started == CProgramUnderXvfb::NO_XVFB)
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(CProgramUnderXvfb::STARTED, started) << error << program.ReadLog();
    }
    CProgramUnderXvfb program;
};
#endif

// From the splash screen to the local game's menu (kind 50).
inline void tapIntoLocalMenu(CProgramUnderXvfb& program) {
    ASSERT_TRUE(program.WaitForLine("Loaded texture: splash.tga", 1, 60000)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(512, 300, "New state is: 4", 1)) << program.ReadLog();
    // The column springs to the middle before it is tapped.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(program.TapUntil(ColumnX, MainMenuSecondY, "New state is: 8", 1)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(LocalX, LocalY, "New state is: 50", 1)) << program.ReadLog();
}

// From the splash screen to the host room (kind 41).
inline void tapIntoHostRoom(CProgramUnderXvfb& program) {
    tapIntoLocalMenu(program);
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(program.TapUntil(HostX, HostY, "New state is: 31", 1)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(OkX, OkY, "New state is: 41", 1)) << program.ReadLog();
}

// From the splash screen to the local search of a program that joins.
inline void tapIntoSearch(CProgramUnderXvfb& program) {
    tapIntoLocalMenu(program);
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(program.TapUntil(JoinX, JoinY, "StartClient_WiFi", 1)) << program.ReadLog();
}

// The client finds the room on the protocol's port and joins it, until the
// room's first details came.
inline void joinHostRoom(CProgramUnderXvfb& program, SClient& client) {
    ASSERT_TRUE(client.mp.MP_StartClient(true));
    ASSERT_TRUE(client.pumpUntil([&] { return client.mp.GetComms()->GetDevicesNo() >= 1; }, 15000))
        << "the host room did not answer the search\n"
        << program.ReadLog();
    ASSERT_TRUE(client.mp.GetComms()->ConnectToServer_LocalWiFi(0));
    ASSERT_TRUE(client.pumpUntil([&] { return !client.lobby.empty(); }, 15000)) << program.ReadLog();
}

// The client is ready in team 2 (a two-player map's second row); the
// host's first start tap marks it ready in team 1, the second starts,
// until the client has the start-loading message.
inline void readyAndStart(CProgramUnderXvfb& program, SClient& client) {
    client.mp.MP_UpdateGameDetails(0, 255, 2, 1, 0);
    client.mp.MP_ClientSendLocalLobbyDetails(0, -1, 2, 1);
    ASSERT_TRUE(client.pumpUntil([&] { return client.lobby.back().entries[0].details[3] == 1; }, 10000))
        << program.ReadLog();
    bool hostReady = false;
    for (int tries = 0; tries < 10 && !hostReady; ++tries) {
        program.Tap(StartX, StartY);
        hostReady = client.pumpUntil([&] { return client.lobby.back().hostDetails[3] == 1; }, 1500);
    }
    ASSERT_TRUE(hostReady) << program.ReadLog();
    EXPECT_EQ(1, client.lobby.back().hostDetails[2]) << "the host's team";
    program.Tap(StartX, StartY);
    ASSERT_TRUE(client.pumpUntil([&] { return client.loads == 1; }, 10000)) << program.ReadLog();
}

} // namespace localgame
} // namespace kvtest
