// The program under a private virtual X server hosts a local game from its
// main menu, as the room test does; once this test's client has heard the
// start-loading message, it takes the part of a peer that has loaded: it
// answers the host's clock samples until the host starts the match. The
// program's loading state then hands the session's match to the running
// state, which plays it in lockstep: its turns' commands messages reach
// the client, labelled beyond the turn delay. Skipped without Xvfb or
// without a network beside the loopback one.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "content/CContentBuilder.h"
#include "headlessmatch/CMatchRunner.h"
#include "Gamestates/Game/GS_Loading.h"
#include "Gameplay/Core/Match/Game.h"
#include "Multiplayer/CGameLockstepMatch.h"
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

class LocalMultiplayerMatchProgramTest : public kvtest::TempDataDirTest {};

TEST_F(LocalMultiplayerMatchProgramTest, AHostAndAClientPlayTheSessionsMatchInLockstepWithEqualTurnHashes) {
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

    // The client's match: the same level, its players as the records seat
    // them in the program (by player id; a colour nobody chose is the
    // player's own), this device playing the record's player.
    ASSERT_TRUE(program.WaitForLine("skirmish_1.lvc loaded", 1, 30000)) << program.ReadLog();
    const mpmsg::SStartLoading& loading = client.startLoading;
    ASSERT_EQ(2, loading.playerId);
    client.mp.GetComms()->EnterGame();
    client.mp.MP_ResetGameDetails();
    client.mp.SetLocalPlayerId(loading.playerId);
    CMatchRunner::SSetup setup;
    setup.dataRoot = "app/native/data";
    setup.levelName = "skirmish_1";
    setup.clipsFromDataRoot = true;
    setup.players.clear();
    for (const mpmsg::SPlayerRecord& record : loading.records) {
        if (record.state == mpmsg::SPlayerRecord::STATE_FREE)
            continue;
        client.mp.MP_AddPlayerDetails(record.name, record.device, record.playerId, record.choices);
        const int race = record.choices[0] & 0x3F;
        setup.players.push_back({record.playerId, (race < 3 ? race : 0) + 1,
                                 record.choices[1] < 8 ? record.choices[1] : (record.playerId - 1) % 8});
    }
    std::sort(setup.players.begin(), setup.players.end(),
              [](const CMatchRunner::SPlayer& a, const CMatchRunner::SPlayer& b) { return a.id < b.id; });
    ASSERT_EQ(2u, setup.players.size());
    setup.localPlayerId = loading.playerId;
    setup.seed = GS_Loading::SessionLoadSeed(loading.levelId, loading.records, mpmsg::MAX_PLAYERS);
    setup.multiplayer = &client.mp;
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    // The program's new match starts its clock at 1, as its loading state does.
    runner.GetGame()->m_time = 1;
    CGameLockstepMatch match(*runner.GetGame());
    client.mp.SetMatch(&match);
    client.mp.SetDumpFolder(".");

    // Loaded: the peers sync their clocks until the host starts the match.
    Comms& comms = *client.mp.GetComms();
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

    // Both play in lockstep, a frame of the protocol's tick at a time: each
    // turn's state hash goes to the other peer, and the client counts the
    // host's that agreed with its own.
    const int wantedTurns = 12;
    Game& game = *runner.GetGame();
    for (int frame = 0; frame < 600 && client.mp.GetComparedTurns() < wantedTurns && !client.mp.IsOutOfSync();
         ++frame) {
        comms.update();
        runner.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(RTSMpManager::TICK_MS));
    }
    EXPECT_FALSE(client.mp.IsOutOfSync()) << client.mp.GetOutOfSyncReason() << "\n" << program.ReadLog();
    EXPECT_GE(client.mp.GetComparedTurns(), wantedTurns)
        << "client at tick " << game.m_tickCount << ", last turn received " << client.mp.GetLastTurnReceived()
        << "\n" << program.ReadLog();
    EXPECT_EQ(std::string::npos, program.ReadLog().find("out of sync")) << program.ReadLog();
    EXPECT_EQ(std::string::npos, program.ReadLog().find("cannot be played")) << program.ReadLog();
    client.mp.SetMatch(nullptr);
    client.mp.MP_EndCommunication();
}

} // namespace

#endif
