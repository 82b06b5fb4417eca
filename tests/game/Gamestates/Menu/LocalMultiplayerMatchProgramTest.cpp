// The program under a private virtual X server hosts a local game from its
// main menu, as the room test does; once this test's client has heard the
// start-loading message, it takes the part of a peer that has loaded: it
// answers the host's clock samples until the host starts the match. The
// program's loading state then hands the session's match to the running
// state, which plays it in lockstep: its turns' commands messages reach
// the client, labelled beyond the turn delay. Skipped without Xvfb or
// without a network beside the loopback one.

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

class LocalMultiplayerMatchProgramTest : public kvtest::TempDataDirTest {};

TEST_F(LocalMultiplayerMatchProgramTest, TheHostsLoadingStateStartsTheSessionsMatchAndItsTurnsReachTheClient) {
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
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(program.TapUntil(ColumnX, MainMenuSecondY, "New state is: 8", 1)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(LocalX, LocalY, "New state is: 50", 1)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(HostX, HostY, "New state is: 31", 1)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(OkX, OkY, "New state is: 41", 1)) << program.ReadLog();

    SClient client;
    ASSERT_TRUE(client.mp.MP_StartClient(true));
    ASSERT_TRUE(client.pumpUntil([&] { return client.mp.GetComms()->GetDevicesNo() >= 1; }, 15000))
        << program.ReadLog();
    ASSERT_TRUE(client.mp.GetComms()->ConnectToServer_LocalWiFi(0));
    ASSERT_TRUE(client.pumpUntil([&] { return !client.lobby.empty(); }, 15000)) << program.ReadLog();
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
    program.Tap(StartX, StartY);
    ASSERT_TRUE(client.pumpUntil([&] { return client.loads == 1; }, 10000)) << program.ReadLog();

    // The client's own load is instant: it is in the game and syncs at once.
    Comms& comms = *client.mp.GetComms();
    comms.EnterGame();
    client.mp.SetLocalPlayerId(2);
    bool synced = false;
    for (int waited = 0; waited < 60000 && !synced && comms.IsConnected(); waited += 5) {
        comms.update();
        synced = client.mp.MP_SyncPlayers();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(synced) << program.ReadLog();
    ASSERT_TRUE(comms.IsConnected()) << program.ReadLog();
    ASSERT_TRUE(program.WaitForLine("multiplayer match starts: player 1", 1, 10000)) << program.ReadLog();
    EXPECT_TRUE(program.WaitForLine("the match's first frame", 1, 10000)) << program.ReadLog();

    // The running state's ticks send the turns' commands, each labelled
    // with the turn it runs in: beyond the first turns the start acknowledged.
    const int delay = client.mp.GetTurnDelay();
    EXPECT_GE(delay, 1);
    bool turnsCame = false;
    for (int waited = 0; waited < 15000 && !turnsCame; waited += 5) {
        comms.update();
        client.mp.HandleIncomingMessages();
        turnsCame = client.mp.GetLastTurnReceived() > delay;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(turnsCame) << "last turn received " << client.mp.GetLastTurnReceived() << "\n" << program.ReadLog();
    EXPECT_FALSE(client.mp.IsOutOfSync());
    EXPECT_EQ(std::string::npos, program.ReadLog().find("cannot be played")) << program.ReadLog();
    client.mp.MP_EndCommunication();
}

} // namespace

#endif
