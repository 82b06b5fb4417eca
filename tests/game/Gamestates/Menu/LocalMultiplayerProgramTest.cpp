// The program on the sample content under a private virtual X server hosts
// a local game, tapped from its main menu: the multiplayer button, the
// local network, host, the first map, then the host room, which a client
// of this test (a session manager of its own, searching 127.0.0.1) joins.
// The host's two start taps mark it ready and start the load, which the
// client hears as the start-loading message. Skipped without Xvfb or
// without a network beside the loopback one (the local menu needs one).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "content/CContentBuilder.h"
#include "Multiplayer/CMonotonicClock.h"
#include "Multiplayer/Comms.h"
#include "Multiplayer/Messages/SessionMessages.h"
#include "Multiplayer/MpProtocol.h"
#include "Multiplayer/RTSMpManager.h"
#include "support/TempDataDir.h"

// Last: it brings Xlib, whose macros clash with GoogleTest.
#include "support/ProgramProcess.h"

#ifdef KVGAME_PROGRAM

namespace {

using kvtest::CProgramUnderXvfb;

// Where the sample sheets put the buttons on the 1024 x 600 screen: the
// main menu column's second button, the multiplayer menu's local button,
// the local menu's host button, the in-game sheet's OK button and the
// room's start button in its info panel.
const int ColumnX = 160, MainMenuSecondY = 190 + 78 + 32;
const int LocalX = 512, LocalY = 300 - 90 + 32;
const int HostX = 512, HostY = 300 - 70 + 25;
const int OkX = 1024 - 200 + 90, OkY = 600 - 80 + 32;
const int StartX = 1024 - 220 + 100, StartY = 470 + 33 + 32;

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
};

class LocalMultiplayerProgramTest : public kvtest::TempDataDirTest {};

TEST_F(LocalMultiplayerProgramTest, TheProgramHostsALocalGameThatAClientJoinsAndStarts) {
    if (!MpManager::MP_IsWLanEnabled())
        GTEST_SKIP() << "no network beside the loopback one: the program offers no local game";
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

    ASSERT_TRUE(program.WaitForLine("Loaded texture: splash.tga", 1, 60000)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(512, 300, "New state is: 4", 1)) << program.ReadLog();
    // The column springs to the middle before it is tapped.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(program.TapUntil(ColumnX, MainMenuSecondY, "New state is: 8", 1)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(LocalX, LocalY, "New state is: 50", 1)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(HostX, HostY, "New state is: 31", 1)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(OkX, OkY, "New state is: 41", 1)) << program.ReadLog();

    // The client finds the room on the protocol's port and joins it.
    SClient client;
    ASSERT_TRUE(client.mp.MP_StartClient(true));
    ASSERT_TRUE(client.pumpUntil([&] { return client.mp.GetComms()->GetDevicesNo() >= 1; }, 15000))
        << "the host room did not answer the search\n"
        << program.ReadLog();
    ASSERT_TRUE(client.mp.GetComms()->ConnectToServer_LocalWiFi(0));
    ASSERT_TRUE(client.pumpUntil([&] { return !client.lobby.empty(); }, 15000)) << program.ReadLog();
    EXPECT_EQ(1, client.lobby.back().count);
    EXPECT_EQ(1, client.lobby.back().position);
    EXPECT_STREQ("Tester", client.lobby.back().entries[0].name);

    // The client is ready in team 2 (a two-player map's second row); the
    // host's first start tap marks it ready in team 1, the second starts.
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
    EXPECT_TRUE(program.WaitForLine("New state is: 6", 1, 10000)) << program.ReadLog();
    client.mp.MP_EndCommunication();
}

} // namespace

#endif
