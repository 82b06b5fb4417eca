// The program on the sample content under a private virtual X server,
// with the test online service on loopback given as its setting: the main
// menu's online button, the name and password typed on the window's
// keyboard, the login, the online menu, its leaderboards and a custom room
// made through the map choice. The log of
// the whole run never shows the password. With KV_SCREENSHOT_DIR set, the
// screens on the way are written there as PPM pictures.
//
// The room's match: a second player of the service, bob, in the test's own
// process with a data folder of its own, joins the program's room through
// the lobby and is ready; the program starts the room, the lobby names the
// match server (in this process too, on a thread of its own) to both, and
// both connect, take the patch files, load and play the match in lockstep
// through the server, which finds every turn's two state hashes alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "headlessmatch/CMatchRunner.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gamestates/Game/GS_Loading.h"
#include "Gamestates/Online/COnline.h"
#include "Gamestates/Online/KestrelManager.h"
#include "Multiplayer/CGameLockstepMatch.h"
#include "Online/KestrelApi.h"
#include "Online/KestrelSereverConfig.h"
#include "content/CContentBuilder.h"
#include "game/Gamestates/Online/RemotePlayer.h"
#include "game/Online/MemoryCredentialStore.h"
#include "matchhost/CLoopbackSockets.h"
#include "matchhost/CMatchServer.h"
#include "support/GameDbSample.h"
#include "support/ServerProcess.h"
#include "support/TempDataDir.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sys/stat.h>
// Last: it brings Xlib, whose macros clash with GoogleTest.
#include "support/ProgramProcess.h"

#ifdef KVGAME_PROGRAM
namespace {

using kvtest::CProgramUnderXvfb;
using kvtest::SMatchClient;
using kvtest::SRemotePlayer;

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
    void logIn(const std::vector<std::string>& serviceOptions = {}) {
        kvcontent::SContentOptions options;
        options.root = "app/native/data";
        options.fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        std::string error;
        ASSERT_TRUE(kvcontent::buildContent(options, error)) << error;

        std::vector<std::string> args{KV_PYTHON, std::string(KV_TEST_SERVERS_DIR) + "/onlineservers.py", "--qti", "7"};
        args.insert(args.end(), serviceOptions.begin(), serviceOptions.end());
        service = std::make_unique<kvtest::ServerProcess>(args);
        const int webPort = service->readPort("web-server");
        ASSERT_GT(webPort, 0);
        ASSERT_GT(service->readPort("lobby-server"), 0);
        ASSERT_EQ("ok", service->command("web account alice secretword"));
        endpoint = "http://127.0.0.1:" + std::to_string(webPort) + "/ope/ServerConfig.php";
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

    // The service as bob's device sees it, in this process with a data
    // folder of its own: the configuration has arrived when it returns.
    void startBobsService() {
        ASSERT_EQ(0, mkdir("bob", 0755));
        KS_API_SetFolders("app/native/data", "bob");
        KestrelSereverConfig::Reset();
        bobService = std::make_unique<KestrelManager>(endpoint, &bobStore);
        for (int i = 0; i < 5000 && !bobService->GetAccount(); ++i) {
            bobService->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(nullptr, bobService->GetAccount()) << "the configuration never came";
    }
    void TearDown() override {
        bobService.reset();
        // The test's own player of the service used the folders of its own.
        KS_API_SetFolders("app/native/data", "data");
        KestrelSereverConfig::Reset();
        KestrelSereverConfig::SetEndpoint(nullptr);
    }

    std::unique_ptr<kvtest::ServerProcess> service;
    std::string endpoint;
    kvtest::MemoryCredentialStore bobStore;
    std::unique_ptr<KestrelManager> bobService;
    CProgramUnderXvfb program;
    bool loggedIn = false;
};

TEST_F(OnlineProgramTest, LogsInFromTheMainMenuAndOpensTheOnlineMenuAndTheLeaderboards) {
    logIn();
    if (!loggedIn)
        return;
    // Bob has won a match on the board the screen opens on.
    ASSERT_EQ("ok", service->command("web account bob b-Pass"));
    startBobsService();
    SRemotePlayer bob;
    ASSERT_TRUE(bob.logIn("bob", "b-Pass"));
    COnline bobOnline(bob.account.GetUserId().c_str(), bob.account.GetGameId());
    bobOnline.GetLeaderBoard().UploadScore(0, 0, 1650, 1);
    for (int i = 0; i < 5000 && bobOnline.GetLeaderBoard().IsInProgress(); ++i) {
        bobOnline.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(KestrelLeaderBoard::LB_SCORE_SENT, bobOnline.GetLeaderBoard().getLeaderboardState());
    keep(program.Screenshot(), "online_menu");
    ASSERT_TRUE(program.TapUntil(LeaderboardsX, LeaderboardsY, "New state is: 8", 1)) << program.ReadLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    keep(program.Screenshot(), "leaderboards");
    checkLog();
}

// The room's match server on a thread of its own, as the lobby names it.
class CMatchServerThread {
public:
    explicit CMatchServerThread(const CMatchServer::SSettings& settings) : m_server(m_clock, &m_sockets, settings) {}
    ~CMatchServerThread() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Start() {
        if (!m_server.Start())
            return false;
        m_port = m_server.GetPort();
        m_thread = std::thread([this] {
            while (!m_stop) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_server.Update();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        return true;
    }
    quarn::u16 GetPort() const { return m_port; }
    int GetTurnsAgreed() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_server.GetTurnsAgreed();
    }
    quarn::s32 GetTurnOutOfSync() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_server.GetTurnOutOfSync();
    }

private:
    CMonotonicClock m_clock;
    CLoopbackSockets m_sockets;
    CMatchServer m_server;
    quarn::u16 m_port = 0;
    std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The catalogue's name of a level id of the sample content.
std::string levelName(int id) {
    std::ifstream catalogue("app/native/data/levels.txt");
    std::string line;
    for (int i = 0; std::getline(catalogue, line); ++i)
        if (i == id)
            return line.substr(0, line.find_last_not_of("\r") + 1);
    return "";
}

// The room's start button, in its info panel; the pause menu's quit and the
// statistics' continue in the bottom left corner.
const int StartX = 1024 - 220 + 100, StartY = 470 + 33 + 32;
const int CornerX = 20 + 90, CornerY = 600 - 72 + 28;
// The HUD's menu button in the top left corner; the question's yes.
const int MenuButtonX = 8 + 26, MenuButtonY = 8 + 26;
const int YesX = 512, YesY = 300 + 28;

TEST_F(OnlineProgramTest, CreatesACustomRoomWhoseMatchBothPlayersPlayThroughTheMatchServer) {
    // The map choice's first map, with a game data patch of several chunks:
    // a database of the sample content's shape (its 24 templates, the third
    // firing lasers).
    CMatchServer::SSettings settings;
    settings.players = 2;
    settings.level = 1;
    settings.seed = 4242;
    const kvtest::GameDbSample sample = kvtest::BuildGameDbSample(24, nullptr, nullptr, false, 3);
    settings.patches[MpManager::PATCH_GAME_DATABASE].assign(sample.database.begin(), sample.database.end());
    CMatchServerThread server(settings);
    ASSERT_TRUE(server.Start());
    logIn({"--match", "127.0.0.1:" + std::to_string(server.GetPort())});
    if (!loggedIn)
        return;
    ASSERT_EQ("ok", service->command("web account bob b-Pass"));

    // Custom games, create, the map choice's first map: the room, made in the lobby.
    ASSERT_TRUE(program.TapUntil(CustomX, CustomY, "New state is: 33", 1)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(CreateX, CreateY, "New state is: 31", 1)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(MapOkX, MapOkY, "New state is: 41", 1)) << program.ReadLog();
    bool created = false;
    for (int i = 0; i < 100 && !created; ++i) {
        created = service->command("lobby rooms").find(":alice:1:0") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(created) << service->command("lobby rooms");

    // Bob logs in, finds the room and joins it.
    startBobsService();
    SRemotePlayer bob;
    ASSERT_TRUE(bob.logIn("bob", "b-Pass"));
    ASSERT_TRUE(bob.joinRoomOf("alice", "1|2|0"));
    ASSERT_TRUE(bob.setReady());
    const auto pumpFor = [&bob](int milliseconds) {
        for (int waited = 0; waited < milliseconds; waited += 5) {
            bob.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    pumpFor(1500);
    keep(program.Screenshot(), "online_room");

    // The room's start button first declares alice ready, then starts: the
    // lobby launches and names the match server to both.
    bool launched = false;
    for (int tries = 0; tries < 6 && !launched; ++tries) {
        program.Tap(StartX, StartY);
        for (int waited = 0; waited < 1500 && !launched; waited += 5) {
            bob.pump();
            launched = bob.lobby->GetOnlineState() == LOBBY_STATE_GAME_SERVER_READY;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_TRUE(launched) << program.ReadLog();
    EXPECT_EQ(server.GetPort(), bob.lobby->GetGameServerPort());

    // Bob's device: the server, the patch files, the start-loading message.
    SMatchClient device("bob");
    device.start(bob.lobby->GetGameServerAddress(), bob.lobby->GetGameServerPort());
    for (int waited = 0; waited < 20000 && device.step != SMatchClient::LOADING; waited += 5) {
        device.frame();
        bob.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(SMatchClient::LOADING, device.step) << program.ReadLog();
    ASSERT_NE(nullptr, device.mp.GetPatch(MpManager::PATCH_GAME_DATABASE));
    EXPECT_EQ(settings.patches[MpManager::PATCH_GAME_DATABASE], *device.mp.GetPatch(MpManager::PATCH_GAME_DATABASE));
    ASSERT_TRUE(program.WaitForLine("Received start loading and all patch files!", 1, 20000)) << program.ReadLog();
    EXPECT_TRUE(program.WaitForLine("Client sent patch received success!", 1, 1000)) << program.ReadLog();
    ASSERT_TRUE(program.WaitForLine("New state is: 6", 1, 5000)) << program.ReadLog();
    // The program's player is named by its login, as the room showed it.
    const mpmsg::SStartLoading& loading = device.loading;
    std::vector<std::string> names;
    for (const mpmsg::SPlayerRecord& record : loading.records)
        if (record.state != mpmsg::SPlayerRecord::STATE_FREE)
            names.push_back(record.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"alice", "bob"}), names);

    // Bob's match: the same level, its players as the records seat them,
    // the session's load seed; then the clocks' sync until the server starts.
    RTSMpManager& mp = device.mp;
    mp.GetComms()->EnterGame();
    mp.MP_ResetGameDetails();
    mp.SetLocalPlayerId(loading.playerId);
    CMatchRunner::SSetup setup;
    setup.dataRoot = "app/native/data";
    setup.levelName = levelName(loading.levelId);
    setup.clipsFromDataRoot = true;
    setup.players.clear();
    for (const mpmsg::SPlayerRecord& record : loading.records) {
        if (record.state == mpmsg::SPlayerRecord::STATE_FREE)
            continue;
        mp.MP_AddPlayerDetails(record.name, record.device, record.playerId, record.choices);
        const int race = record.choices[0] & 0x3F;
        setup.players.push_back({record.playerId, (race < 3 ? race : 0) + 1,
                                 record.choices[1] < 8 ? record.choices[1] : (record.playerId - 1) % 8});
    }
    std::sort(setup.players.begin(), setup.players.end(),
              [](const CMatchRunner::SPlayer& a, const CMatchRunner::SPlayer& b) { return a.id < b.id; });
    setup.localPlayerId = loading.playerId;
    setup.seed = GS_Loading::SessionLoadSeed(loading.levelId, loading.records, mpmsg::MAX_PLAYERS);
    setup.multiplayer = &mp;
    std::unique_ptr<CMatchRunner> runner(new CMatchRunner);
    ASSERT_TRUE(runner->Load(setup)) << setup.levelName;
    runner->GetGame()->m_time = 1;
    CGameLockstepMatch match(*runner->GetGame());
    mp.SetMatch(&match);
    Comms& comms = *mp.GetComms();
    bool synced = false;
    for (int waited = 0; waited < 60000 && !synced && comms.IsConnected(); waited += 5) {
        comms.update();
        bob.pump();
        synced = mp.MP_SyncPlayers();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(synced) << program.ReadLog();
    ASSERT_TRUE(program.WaitForLine("multiplayer match starts: player", 1, 10000)) << program.ReadLog();

    // Lockstep through the server, a frame of the protocol's tick at a time:
    // each player's turn hashes go to the server, which hands the agreed
    // ones back to both.
    const int wantedTurns = RTSMpManager::AGREED_TURNS_LOGGED;
    const std::string agreed = "Multiplayer: " + std::to_string(wantedTurns) + " turn hashes agreed";
    for (int frame = 0; frame < 600 && !mp.IsOutOfSync() &&
                        (mp.GetComparedTurns() < wantedTurns || program.ReadLog().find(agreed) == std::string::npos);
         ++frame) {
        comms.update();
        runner->Tick();
        if (frame % 8 == 0)
            bob.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(RTSMpManager::TICK_MS));
    }
    EXPECT_FALSE(mp.IsOutOfSync()) << mp.GetOutOfSyncReason() << "\n" << program.ReadLog();
    EXPECT_GE(mp.GetComparedTurns(), wantedTurns) << program.ReadLog();
    EXPECT_TRUE(program.WaitForLine(agreed, 1, 1000)) << program.ReadLog();
    EXPECT_GE(server.GetTurnsAgreed(), wantedTurns);
    EXPECT_EQ(-1, server.GetTurnOutOfSync());
    EXPECT_EQ(std::string::npos, program.ReadLog().find("out of sync")) << program.ReadLog();
    mp.SetMatch(nullptr);
    mp.MP_QuitMultiplayerGame();
    mp.MP_EndCommunication();
    runner.reset();

    // Alice gives up (the HUD's menu, its quit, yes): her match is over,
    // and its statistics' continue leads back onto the online road she came
    // by, the create-or-join menu over the online menu (without the network
    // the road ends at the login).
    ASSERT_TRUE(program.TapUntil(MenuButtonX, MenuButtonY, "New state is: 3\n", 1)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(CornerX, CornerY, "New state is: 9\n", 1)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(YesX, YesY, "New state is: 60", 1)) << program.ReadLog();
    const std::string roadsEnd = MpManager::MP_IsWLanEnabled() ? "New state is: 33" : "New state is: 40";
    bool back = false;
    for (int i = 0; i < 12 && !back; ++i) {
        program.Tap(CornerX, CornerY);
        back = program.WaitForLine(roadsEnd, 2, 1500);
        if (!back)
            program.Tap(512, 320);
    }
    ASSERT_TRUE(back) << program.ReadLog();
    if (MpManager::MP_IsWLanEnabled()) {
        EXPECT_TRUE(program.WaitForLine("New state is: 34", 2, 100)) << program.ReadLog();
    }
    // A custom room's match is not rated: it books nothing on the leaderboard.
    const std::string last = service->command("web last");
    EXPECT_EQ(std::string::npos, last.find("request 601")) << last;
    EXPECT_EQ(std::string::npos, last.find("request 645")) << last;
    checkLog();
}

} // namespace
#endif
