// The online screens in the running application, against the test online
// service (web service and lobby on loopback, a helper process): the main
// menu's way to the login, the login panel's account and lobby steps with
// their messages, the remembered password, the online menu, and the
// leaderboard and statistics screens over real answers. Every wait is
// bounded in frames; the clock of the screens is a fake one.
#include "Gamestates/Online/COnline.h"
#include "Gamestates/Online/COnlineProgram.h"
#include "Gamestates/Online/COnlineRatedBoard.h"
#include "Gamestates/Online/GS_LeaderBoards.h"
#include "Gamestates/Online/GS_OnlineFriendsList.h"
#include "Gamestates/Online/GS_OnlineLogin.h"
#include "Gamestates/Online/GS_OnlineLoginPanel.h"
#include "Gamestates/Online/GS_Online2v2.h"
#include "Gamestates/Online/GS_OnlineGameServer.h"
#include "Gamestates/Online/GS_OnlineLobbyRoom.h"
#include "Gamestates/Online/GS_OnlineRanked.h"
#include "Gamestates/Online/GS_OnlineRankedGame.h"
#include "Gamestates/Online/GS_OnlineRooms.h"
#include "Gamestates/Online/GS_Statistics.h"
#include "Gamestates/Online/KestrelManager.h"
#include "Gamestates/Online/OnlineLobbyCheck.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/WKeyboardInput.h"
#include "Application/WTextInput.h"
#include "Gamestates/Menu/CMenuServices.h"
#include "Gamestates/Menu/CPanel.h"
#include "Gamestates/Menu/GS_MainMenu.h"
#include "Gamestates/Menu/GS_MultiplayerMenu.h"
#include "Gamestates/Menu/GS_MsgPanel.h"
#include "Gamestates/Menu/GS_MultiplayerMenuSelectFaction.h"
#include "Gamestates/Menu/GS_SelectGameMode.h"
#include "Gamestates/Menu/GS_SelectLevel.h"
#include "Gamestates/Game/CRatedMatchResult.h"
#include "Gamestates/Game/GS_Loading.h"
#include "Gamestates/Game/GS_LoadingParam.h"
#include "Multiplayer/CMonotonicClock.h"
#include "Multiplayer/Comms.h"
#include "Multiplayer/Messages/SessionMessages.h"
#include "Multiplayer/MpProtocol.h"
#include "Multiplayer/RTSMpManager.h"
#include "Online/CLobbyParameterAndQuery.h"
#include "matchhost/CLoopbackSockets.h"
#include "matchhost/CMatchServer.h"
#include "support/GameDbSample.h"
#include "writers/LevelDescriptionWriter.h"
#include "Interface/Widgets/CButton.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CButtonSprIcon.h"
#include "Interface/Widgets/CTable.h"
#include "Online/KestrelApi.h"
#include "Online/KestrelProfile.h"
#include "Online/KestrelSereverConfig.h"
#include "quarn/core/Timer.h"
#include "quarn/video/texture/CTextureManager.h"

#include "game/Gamestates/Online/RemotePlayer.h"
#include "game/Online/MemoryCredentialStore.h"
#include "support/CBareDevice.h"
#include "support/PngFixtures.h"
#include "support/ServerProcess.h"
#include "support/TempDataDir.h"
#include "support/video/SDriverHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

quarn::u32 s_now = 0;
quarn::u32 testClock() { return s_now; }

using kvtest::MemoryCredentialStore;

std::string base64(const std::vector<unsigned char>& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= bytes[i + 2];
        text += kDigits[(group >> 18) & 63];
        text += kDigits[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return text;
}

// A small red picture in base64, as the service hands avatars out.
std::string avatarText(uint32_t side) {
    kvtest::PngFileFields fields;
    fields.width = side;
    fields.height = side;
    fields.colorType = 2; // RGB
    for (uint32_t i = 0; i < side * side; ++i)
        fields.rows.insert(fields.rows.end(), {255, 0, 0});
    return base64(kvtest::makePng(fields));
}

class OnlineScreens : public kvtest::TempDataDirTest {
protected:
    OnlineScreens() : app(*Application::GetInstance()) {}

    void SetUp() override {
        char pattern[] = "/tmp/kv-online-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        m_webDir = pattern;
        KS_API_SetFolders(m_webDir.c_str(), m_webDir.c_str());
        KestrelSereverConfig::Reset();
        std::ofstream(m_webDir + "/oconf.bar") << "QTI: 7\n";
        s_now = 1000;
        quarn::os::Timer::setRealTimeSource(&testClock);
        m_device.driver = m_driver.get();
        m_device.grab();
        app.Init(&m_device);
        app.ClearStateStack();
    }
    void TearDown() override {
        m_eachFrame = nullptr;
        m_program.reset();
        app.Quit();
        quarn::os::Timer::setRealTimeSource(nullptr);
        for (const char* name : {"oconf.bar", "serverConfig.sav", "profile.sav"})
            unlink((m_webDir + "/" + name).c_str());
        rmdir(m_webDir.c_str());
        KS_API_SetFolders("app/native/data", "data");
        KestrelSereverConfig::Reset();
        KestrelSereverConfig::SetEndpoint(nullptr);
    }

    // The whole service (web and lobby), or the web service alone with a
    // lobby address nothing listens on.
    void startService(bool lobby = true, const std::vector<std::string>& extra = {}) {
        if (lobby) {
            std::vector<std::string> args{KV_PYTHON, std::string(KV_TEST_SERVERS_DIR) + "/onlineservers.py", "--qti",
                                          "7"};
            args.insert(args.end(), extra.begin(), extra.end());
            m_server = std::make_unique<kvtest::ServerProcess>(args);
            m_webPort = m_server->readPort("web-server");
            ASSERT_GT(m_server->readPort("lobby-server"), 0);
            m_prefix = "web ";
        } else {
            m_server = std::make_unique<kvtest::ServerProcess>(
                std::vector<std::string>{KV_PYTHON, std::string(KV_TEST_SERVERS_DIR) + "/webserver.py", "--qti", "7",
                                         "--lobby", "127.0.0.1:1"});
            m_webPort = m_server->readPort("web-server");
            m_prefix = "";
        }
        ASSERT_GT(m_webPort, 0);
    }
    std::string web(const std::string& line) { return m_server->command(m_prefix + line); }
    std::string endpoint() const {
        return "http://127.0.0.1:" + std::to_string(m_webPort) + "/ope/ServerConfig.php";
    }
    // The program's online part; the configuration has arrived when it returns.
    void startProgram(const std::string& url) {
        m_program = std::make_unique<COnlineProgram>(url, "", &m_store);
        if (!url.empty()) {
            ASSERT_TRUE(runUntil([] { return KestrelManager::Singleton->GetAccount() != nullptr; }));
        }
    }
    KestrelManager& manager() { return m_program->GetManager(); }

    void frame(quarn::u32 ms = 33) {
        s_now += ms;
        app.Update();
        if (m_eachFrame)
            m_eachFrame();
    }
    // Frames (with a little real time for the servers) until the condition
    // holds; false after 5000 frames.
    bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 5000; ++i) {
            if (done())
                return true;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    bool topIs(int kind) { return app.CurrentState() && app.CurrentState()->isKindOf(kind); }
    static void tap(CButton* button) {
        const auto centre = button->GetRect().getCenter();
        const quarn::core::position2d<short> at(short(centre.X), short(centre.Y));
        button->touchBegan(at, 0);
        button->touchEnded(at, 0);
    }
    // A tap anywhere on an open message panel.
    void tapPanel() {
        CPanel* panel = dynamic_cast<CPanel*>(app.CurrentState());
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(runUntil([panel] { return panel->GetPhase() == CPanel::PHASE_WAITING; }));
        panel->touchEnded(quarn::core::position2d<short>(500, 300), 0);
    }
    // Types into a field through the game keyboard, as a player does.
    void type(GS_OnlineLogin* login, WTextInput* field, const std::string& text) {
        field->SetActive(true);
        frame();
        ASSERT_TRUE(login->GetKeyboard()->IsShow());
        for (char c : text)
            field->OnChar(c);
        frame();
        field->OnChar(3); // done: the keyboard hides
        frame();
    }
    GS_OnlineLogin* openLogin() {
        GS_MainMenu* menu = new GS_MainMenu();
        app.PushState(menu);
        // The main menu's online button opens the multiplayer menu, whose
        // online choice opens the login.
        tap(menu->GetButtons()->GetButton(1));
        runUntil([this] { return dynamic_cast<GS_MultiplayerMenu*>(app.CurrentState()) != nullptr; });
        GS_MultiplayerMenu* modes = dynamic_cast<GS_MultiplayerMenu*>(app.CurrentState());
        if (!modes)
            return nullptr;
        tap(modes->GetOnlineButton());
        runUntil([this] { return topIs(GS_OnlineLogin::KIND); });
        return dynamic_cast<GS_OnlineLogin*>(app.CurrentState());
    }
    // Logs alice in from the main menu; the panel as it shows its result.
    GS_OnlineLoginPanel* submitLogin(const std::string& password) {
        GS_OnlineLogin* login = openLogin();
        if (!login)
            return nullptr;
        type(login, login->GetNameField(), "alice");
        type(login, login->GetPasswordField(), password);
        tap(login->GetLoginButton());
        runUntil([this] { return topIs(CPanel::KIND); });
        GS_OnlineLoginPanel* panel = dynamic_cast<GS_OnlineLoginPanel*>(app.CurrentState());
        if (panel)
            runUntil([panel] { return panel->GetStep() == GS_OnlineLoginPanel::STEP_RESULT; });
        return panel;
    }
    // Logs another player in and has them win one match on board (0, 0).
    void playOneMatch(const char* name, const char* password) {
        CVelune player;
        player.SetUserName(name);
        player.SetPassword(password);
        player.SetOnlineState(ACCOUNT_STATE_LOGIN, ACCOUNT_STATE_IDLE);
        player.IsHandleEventLogin();
        for (int i = 0; i < 5000 && player.GetOnlineSubState() == ONLINE_SUBSTATE_WAITING; ++i) {
            player.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(ONLINE_SUBSTATE_SUCCESS, player.GetOnlineSubState()) << name;
        COnline online(player.GetUserId().c_str(), player.GetGameId());
        online.GetLeaderBoard().UploadScore(0, 0, 1500, 1);
        for (int i = 0; i < 5000 && online.GetLeaderBoard().IsInProgress(); ++i) {
            online.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(KestrelLeaderBoard::LB_SCORE_SENT, online.GetLeaderBoard().getLeaderboardState()) << name;
    }

    Application& app;
    kvtest::CBareDevice m_device;
    quarn::video::SDriverHolder<> m_driver{[this] {
        quarn::video::SDriverCreationParameters p;
        p.device = &m_device;
        return p;
    }()};
    MemoryCredentialStore m_store;
    std::string m_webDir;
    std::unique_ptr<kvtest::ServerProcess> m_server;
    std::string m_prefix;
    int m_webPort = 0;
    std::unique_ptr<COnlineProgram> m_program;
    // What else runs with each frame (other players, a match server).
    std::function<void()> m_eachFrame;
};

TEST(OnlineScreenTables, MessagesBadgesAndFlags) {
    const struct {
        int error, text;
    } kMessages[] = {{27, 1164}, {49, 1163}, {67, 1162}, {41, 1164}, {-2, 1164}, {12, 1164}};
    for (const auto& c : kMessages)
        EXPECT_EQ(c.text, GS_OnlineLoginPanel::MessageForError(c.error)) << c.error;
    const struct {
        int score, frame;
    } kBadges[] = {{1801, 214}, {1800, 213}, {1551, 213}, {1550, 212}, {1101, 212}, {1100, 211}};
    for (const auto& c : kBadges)
        EXPECT_EQ(c.frame, GS_LeaderBoards::BadgeFrame(c.score)) << c.score;
    const struct {
        const char* code;
        int frame;
    } kFlags[] = {{"US", 1}, {"FR", 19}, {"ZH", 85}, {"KR", 84}, {"XX", 1}, {"", 1}, {nullptr, 1}};
    for (const auto& c : kFlags)
        EXPECT_EQ(c.frame, GS_LeaderBoards::CountryToIndex(c.code)) << (c.code ? c.code : "null");
    const struct {
        int error, text;
    } kLobby[] = {{16464, 1227}, {40, 1185}, {41, 1185}, {50, 1185}, {-2, 1185}, {0, -1}, {16512, -1}};
    for (const auto& c : kLobby)
        EXPECT_EQ(c.text, online::LobbyLostMessage(c.error)) << c.error;
}

TEST_F(OnlineScreens, TheMainMenuLogsInThroughTheServiceAndOpensTheOnlineMenu) {
    startService();
    ASSERT_EQ("ok", web("account alice s3cret-Pass"));
    startProgram(endpoint());
    GS_OnlineLoginPanel* panel = submitLogin("s3cret-Pass");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(0, panel->GetAccountError());
    EXPECT_EQ(GS_OnlineLoginPanel::CONNECTED_TEXT, panel->GetMessage());
    ASSERT_NE(manager().GetLobby(), nullptr);
    ASSERT_NE(manager().GetOnline(), nullptr);
    // The success text closes by itself: 30 updates, then the closing.
    int updates = 0;
    while (topIs(CPanel::KIND) && updates < 100) {
        frame();
        ++updates;
    }
    EXPECT_GE(updates, 30);
    EXPECT_LE(updates, 42);
    ASSERT_TRUE(topIs(GS_OnlineRanked::KIND));
    EXPECT_TRUE(app.CurrentState()->GetParent()->isKindOf(GS_OnlineLogin::KIND));

    // The profile keeps the name; the password went to the store only.
    std::ifstream file(m_webDir + "/profile.sav", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    EXPECT_EQ(std::string("alice") + std::string(59, '\0'), bytes.str());
    EXPECT_EQ("s3cret-Pass", m_store.Fetch("alice"));

    // Back from the online menu: the login screen, still below it.
    GS_OnlineRanked* menu = static_cast<GS_OnlineRanked*>(app.CurrentState());
    tap(menu->GetButton(4));
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineLogin::KIND); }));
}

TEST_F(OnlineScreens, AWrongPasswordIsToldAndEmptiedAndTheNameStays) {
    startService();
    ASSERT_EQ("ok", web("account alice s3cret-Pass"));
    startProgram(endpoint());
    GS_OnlineLoginPanel* panel = submitLogin("wrong");
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(0, panel->GetAccountError());
    EXPECT_EQ(GS_OnlineLoginPanel::FAILED_TEXT, panel->GetMessage());
    // An error text waits for the tap.
    for (int i = 0; i < 60; ++i)
        frame();
    ASSERT_TRUE(topIs(CPanel::KIND));
    tapPanel();
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineLogin::KIND); }));
    GS_OnlineLogin* login = static_cast<GS_OnlineLogin*>(app.CurrentState());
    EXPECT_EQ("", manager().m_password);
    EXPECT_STREQ("", login->GetPasswordField()->GetText());
    EXPECT_EQ("alice", manager().m_username);
    EXPECT_EQ(nullptr, manager().GetLobby()) << "no session objects without an account";
}

TEST_F(OnlineScreens, ARememberedPasswordLogsInWithoutATouch) {
    startService();
    ASSERT_EQ("ok", web("account alice s3cret-Pass"));
    startProgram(endpoint());
    ASSERT_TRUE(KestrelProfile::Save("alice", "s3cret-Pass", m_store));
    manager().m_rememberPassword = true;
    app.PushState(new GS_OnlineLogin());
    frame();
    ASSERT_TRUE(topIs(CPanel::KIND)) << "submitted at the first update";
    GS_OnlineLoginPanel* panel = dynamic_cast<GS_OnlineLoginPanel*>(app.CurrentState());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(runUntil([panel] { return panel->GetStep() == GS_OnlineLoginPanel::STEP_RESULT; }));
    EXPECT_EQ(0, panel->GetAccountError());
    app.ClearStateStack();

    // Remembered, but nothing stored for the name: the empty-password message at once.
    m_store.entries.clear();
    app.PushState(new GS_OnlineLogin());
    frame();
    CPanel* message = dynamic_cast<CPanel*>(app.CurrentState());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(nullptr, dynamic_cast<GS_OnlineLoginPanel*>(message));
    app.ClearStateStack();

    // Not remembered: the loaded password is dropped, the field starts empty.
    m_store.Store("alice", "s3cret-Pass");
    manager().m_rememberPassword = false;
    GS_OnlineLogin* login = new GS_OnlineLogin();
    app.PushState(login);
    frame();
    EXPECT_TRUE(topIs(GS_OnlineLogin::KIND));
    EXPECT_EQ("alice", manager().m_username);
    EXPECT_EQ("", manager().m_password);
    EXPECT_STREQ("", login->GetPasswordField()->GetText());
    // A 16th character is refused.
    type(login, login->GetNameField(), "abcdefghijk");
    EXPECT_EQ("aliceabcdefghij", manager().m_username);
}

// The decision for a lobby that cannot be reached after the account step
// succeeded: the player is told, and the online menu opens after the tap.
TEST_F(OnlineScreens, ALobbyThatCannotBeReachedIsToldAndTheOnlineMenuOpensAnyway) {
    startService(false);
    ASSERT_EQ("ok", web("account alice s3cret-Pass"));
    startProgram(endpoint());
    GS_OnlineLoginPanel* panel = submitLogin("s3cret-Pass");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(0, panel->GetAccountError());
    EXPECT_EQ(GS_OnlineLoginPanel::FAILED_TEXT, panel->GetMessage());
    tapPanel();
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineRanked::KIND); }));
}

// A pending online start (nothing in the game raises one yet) opens the
// login over a fresh main menu once no busy screen is on top, marked as
// logging in for it; without the network it is dropped.
TEST_F(OnlineScreens, APendingOnlineStartOpensTheLoginOverAFreshMainMenu) {
    startProgram("");
    app.SetServices(&CMenuServices::Instance());
    Application::SPendingOnlineStart& pending = app.GetPendingOnlineStart();
    pending.state = Application::ONLINE_START_REQUESTED;
    frame();
    if (MpManager::MP_IsWLanEnabled()) {
        EXPECT_EQ(Application::ONLINE_START_LOGGING_IN, pending.state);
        EXPECT_TRUE(topIs(GS_OnlineLogin::KIND));
        EXPECT_EQ(2, app.GetStateCount());
        EXPECT_TRUE(app.IsStateActive(GS_MainMenu::KIND));
    } else {
        EXPECT_EQ(Application::ONLINE_START_NONE, pending.state);
        EXPECT_EQ(0, app.GetStateCount());
    }
    const int states = app.GetStateCount();
    frame();
    EXPECT_EQ(states, app.GetStateCount()) << "opened once";
    pending = Application::SPendingOnlineStart();
    app.SetServices(nullptr);
}

TEST_F(OnlineScreens, WithoutAServiceSettingTheLoginSaysItIsUnavailable) {
    startProgram("");
    GS_OnlineLoginPanel* panel = submitLogin("s3cret-Pass");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(-1, panel->GetAccountError());
    EXPECT_EQ(GS_OnlineLoginPanel::FAILED_TEXT, panel->GetMessage());
    tapPanel();
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineLogin::KIND); }));
    EXPECT_EQ("", manager().m_password);
}

TEST_F(OnlineScreens, TheLeaderboardListsTheBoardWithAvatarTexturesThatGoWithTheScreen) {
    startService();
    for (const char* line : {"account alice s3cret-Pass", "account bob b-Pass", "account carol c-Pass"})
        ASSERT_EQ("ok", web(line));
    ASSERT_EQ("ok", web("avatar bob k7 t2 " + avatarText(8)));
    ASSERT_EQ("ok", web("avatar alice own t1 " + avatarText(4)));
    startProgram(endpoint());
    playOneMatch("bob", "b-Pass");
    playOneMatch("carol", "c-Pass");
    GS_OnlineLoginPanel* panel = submitLogin("s3cret-Pass");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineRanked::KIND); }));
    quarn::video::CTextureManager* textures = m_driver->getTextureManager();
    // Whether the manager still holds the texture (compared, never read).
    struct STextureId {
        const quarn::video::ITexture* texture;
        quarn::u16 id;
    };
    auto registered = [textures](const STextureId& held) { return textures->getTexture(held.id).get() == held.texture; };

    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        GS_OnlineRanked* menu = static_cast<GS_OnlineRanked*>(app.CurrentState());
        tap(menu->GetButton(2));
        ASSERT_TRUE(runUntil([this] { return dynamic_cast<GS_LeaderBoards*>(app.CurrentState()) != nullptr; }));
        GS_LeaderBoards* board = static_cast<GS_LeaderBoards*>(app.CurrentState());
        ASSERT_TRUE(runUntil([board] { return board->AvatarsDone(); }));
        KestrelLeaderBoard* answer = KestrelManager::LeaderBoard();
        ASSERT_EQ(2, answer->getLeaderboardSize());
        EXPECT_STREQ("bob", answer->getLeaderboardEntryPlayerName(0));
        EXPECT_STREQ("FR", answer->getLeaderboardEntryPlayerCountry(0));
        EXPECT_EQ(19, GS_LeaderBoards::CountryToIndex(answer->getLeaderboardEntryPlayerCountry(0)));
        // The player's own picture and bob's arrived; carol has none.
        ASSERT_NE(nullptr, board->GetAvatar(GS_LeaderBoards::OWN_AVATAR));
        EXPECT_EQ(4u, board->GetAvatar(GS_LeaderBoards::OWN_AVATAR)->getWidth());
        ASSERT_NE(nullptr, board->GetAvatar(0));
        EXPECT_EQ(8u, board->GetAvatar(0)->getWidth());
        EXPECT_EQ(nullptr, board->GetAvatar(1));
        const STextureId own{board->GetAvatar(GS_LeaderBoards::OWN_AVATAR),
                             board->GetAvatar(GS_LeaderBoards::OWN_AVATAR)->getId()};
        const STextureId bobs{board->GetAvatar(0), board->GetAvatar(0)->getId()};
        EXPECT_TRUE(registered(own));
        EXPECT_TRUE(registered(bobs));
        ASSERT_NE(nullptr, board->GetList());
        EXPECT_EQ(2, board->GetList()->GetUsedRows());

        // On board 0 the previous arrow is off; next asks board 1 once,
        // however often it is pressed before the answer.
        EXPECT_FALSE(board->GetPreviousButton()->IsEnabled());
        tap(board->GetNextButton());
        frame();
        frame();
        tap(board->GetNextButton());
        ASSERT_TRUE(runUntil([board] { return board->AvatarsDone(); }));
        EXPECT_EQ(1, board->GetBoard());
        EXPECT_TRUE(board->GetPreviousButton()->IsEnabled());
        EXPECT_EQ(-1, KestrelManager::LeaderBoard()->getLeaderboardSize()) << "nobody played on board 1";
        EXPECT_TRUE(registered(own)) << "the own picture stays for the visit";
        EXPECT_FALSE(registered(bobs)) << "the last board's pictures went with it";

        tap(board->GetBackButton());
        ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineRanked::KIND); }));
        EXPECT_FALSE(registered(own)) << "no avatar outlives the screen";
    }
}

TEST_F(OnlineScreens, TheStatisticsChainThreeRequestsBeforeAPageShows) {
    startService();
    ASSERT_EQ("ok", web("account alice s3cret-Pass"));
    ASSERT_EQ("ok", web("account bob b-Pass"));
    startProgram(endpoint());
    playOneMatch("bob", "b-Pass");
    ASSERT_NE(submitLogin("s3cret-Pass"), nullptr);
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineRanked::KIND); }));
    GS_OnlineRanked* menu = static_cast<GS_OnlineRanked*>(app.CurrentState());
    tap(menu->GetButton(3));
    ASSERT_TRUE(runUntil([this] { return dynamic_cast<GS_Statistics*>(app.CurrentState()) != nullptr; }));
    GS_Statistics* stats = static_cast<GS_Statistics*>(app.CurrentState());
    EXPECT_FALSE(stats->IsLoaded());
    ASSERT_TRUE(runUntil([stats] { return stats->IsLoaded(); }));
    // The last of the three asked for sub-board 3 of board 0.
    const std::string last = web("last");
    EXPECT_NE(std::string::npos, last.find("request 612")) << last;
    EXPECT_NE(std::string::npos, last.find("l=0 sl=3 ")) << last;
    // Nobody played the race boards: empty rows, wins 0 of 1.
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ("", stats->GetEntry(row).name) << row;
        EXPECT_EQ(1, stats->GetEntry(row).matches) << row;
    }
    EXPECT_FALSE(stats->GetPreviousButton()->IsEnabled());

    // A page switch hides the rows until its three answers are in.
    tap(stats->GetNextButton());
    ASSERT_TRUE(runUntil([stats] { return !stats->IsLoaded(); }));
    EXPECT_EQ(1, stats->GetPage());
    ASSERT_TRUE(runUntil([stats] { return stats->IsLoaded(); }));
    EXPECT_NE(std::string::npos, web("last").find("l=1 sl=3 "));
    for (int page = 2; page < 4; ++page) {
        tap(stats->GetNextButton());
        ASSERT_TRUE(runUntil([stats, page] { return stats->GetPage() == page && stats->IsLoaded(); }));
    }
    EXPECT_FALSE(stats->GetNextButton()->IsEnabled()) << "page 3 is the last";
    tap(stats->GetOwnTab());
    ASSERT_TRUE(runUntil([stats] { return stats->IsOwnTab(); }));
    tap(stats->GetBackButton());
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineRanked::KIND); }));
}

TEST(OnlineFriendsListText, NamesAndStates) {
    const struct {
        std::string stored;
        std::string shown;
    } kNames[] = {{"bob", "bob"}, {"ann|x|y", "ann|x"}, {"|", ""}, {"", ""}, {std::string(60, 'n'), std::string(49, 'n')}};
    for (const auto& c : kNames)
        EXPECT_EQ(c.shown, GS_OnlineFriendsList::ShownName(c.stored.c_str()));
    EXPECT_EQ("", GS_OnlineFriendsList::ShownName(nullptr));
    EXPECT_EQ(1198, GS_OnlineFriendsList::StateText(2));
    EXPECT_EQ(1199, GS_OnlineFriendsList::StateText(3));
    EXPECT_EQ(1197, GS_OnlineFriendsList::StateText(0));
    EXPECT_EQ(1197, GS_OnlineFriendsList::StateText(-1));
}

TEST_F(OnlineScreens, TheFriendsListInvitesTheSelectedFriendByNumber) {
    startService();
    ASSERT_EQ("ok", web("account alice s3cret-Pass"));
    ASSERT_EQ("ok", web("account bob b-Pass"));
    startProgram(endpoint());
    {
        // Bob asks alice to be his friend: she lists him after her login.
        CVelune bob;
        bob.SetUserName("bob");
        bob.SetPassword("b-Pass");
        bob.SetOnlineState(ACCOUNT_STATE_LOGIN, ACCOUNT_STATE_IDLE);
        bob.IsHandleEventLogin();
        for (int i = 0; i < 5000 && bob.GetOnlineSubState() == ONLINE_SUBSTATE_WAITING; ++i) {
            bob.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        bob.GetFriends().sendAddUserFriend("alice", nullptr, false);
        for (int i = 0; i < 5000 && bob.GetFriends().IsInProgress(); ++i) {
            bob.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_NE(submitLogin("s3cret-Pass"), nullptr);
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineRanked::KIND); }));

    manager().m_selectedFriendIndex = -1;
    GS_OnlineFriendsList* list = new GS_OnlineFriendsList();
    app.PushState(list);
    ASSERT_EQ(1, list->GetTable()->GetUsedRows());
    EXPECT_STREQ("1", list->GetTable()->GetCell(0, 0));
    EXPECT_STREQ("bob", list->GetTable()->GetCell(0, 1));
    frame();
    EXPECT_FALSE(list->GetInviteButton()->IsEnabled()) << "nothing selected yet";
    list->GetTable()->SetSelectedRow(0);
    frame();
    ASSERT_TRUE(list->GetInviteButton()->IsEnabled());
    EXPECT_EQ(GS_OnlineFriendsList::INVITE_ENABLED_FRAME, list->GetInviteButton()->GetFrame());
    tap(list->GetInviteButton());
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineRanked::KIND); }));
    EXPECT_EQ(0, manager().m_selectedFriendIndex);
    EXPECT_EQ("bob", manager().m_selectedFriendName);
    ASSERT_FALSE(manager().m_selectedFriendNumber.empty());
    // The invitation went out, addressed by bob's number.
    ASSERT_TRUE(runUntil([this] { return !manager().GetOnline()->GetMessage().IsInProgress(); }));
    const std::string last = web("last");
    EXPECT_NE(std::string::npos, last.find("request 77")) << last;
    EXPECT_NE(std::string::npos, last.find("t=8")) << last;

    // Back leaves the selection as it was.
    manager().m_selectedFriendIndex = -1;
    list = new GS_OnlineFriendsList();
    app.PushState(list);
    tap(list->GetBackButton());
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineRanked::KIND); }));
    EXPECT_EQ(-1, manager().m_selectedFriendIndex);
}

TEST_F(OnlineScreens, TheManagerAsksForTheConfigurationAgainOnlyAfterAFailure) {
    startService();
    ASSERT_EQ("ok", web("fault down"));
    m_program = std::make_unique<COnlineProgram>(endpoint(), "", &m_store);
    KestrelManager& online = manager();
    EXPECT_FALSE(online.IsAvailable()) << "the first request is still on its way";
    ASSERT_TRUE(runUntil([&online] { return online.GetConfigErrorID() != 0; }));
    EXPECT_EQ(-2, online.GetConfigErrorID());
    EXPECT_EQ(nullptr, online.GetAccount());
    ASSERT_EQ("ok", web("fault none"));
    // The failed configuration is asked for again by the availability check.
    EXPECT_FALSE(online.IsAvailable());
    ASSERT_TRUE(runUntil([&online] { return online.GetAccount() != nullptr; }));
    EXPECT_TRUE(online.IsAvailable());
    EXPECT_EQ(0, online.GetConfigErrorID());
}

// --- Custom rooms and the match server ----------------------------------------

TEST(OnlineRoomTexts, ParametersNamesAndListedRooms) {
    const struct {
        const char* text;
        bool ok;
        int race, team, rating;
    } kPlayers[] = {{"1|2|1500", true, 1, 2, 1500}, {"65|0|0", true, 65, 0, 0}, {"1|2", false, 9, 9, 9},
                    {"a|b|c", false, 9, 9, 9},      {"", false, 9, 9, 9},     {"1|2|3|4", false, 9, 9, 9}};
    for (const auto& c : kPlayers) {
        int race = 9, team = 9, rating = 9;
        EXPECT_EQ(c.ok, online::ReadPlayerParameter(c.text, race, team, rating)) << c.text;
        EXPECT_EQ(c.race, race) << c.text;
        EXPECT_EQ(c.team, team) << c.text;
        EXPECT_EQ(c.rating, rating) << c.text;
    }
    EXPECT_EQ("2|1|0", online::PlayerParameter(2, 1, 0));
    const struct {
        const char* text;
        int level;
    } kLevels[] = {{"6|3", 3}, {"6|", -1}, {"6", -1}, {"6|x", -1}, {"6|999", -1}, {"", -1}};
    for (const auto& c : kLevels)
        EXPECT_EQ(c.level, online::RoomLevel(c.text)) << c.text;
    for (int i = 0; i < 20; ++i) {
        const int race = online::RandomRace();
        EXPECT_TRUE(race >= 64 && race <= 66) << race;
    }
    EXPECT_EQ("ann|x", GS_OnlineSearchServers::ShownRoomName("ann|x|tablet"));
    EXPECT_EQ("ann", GS_OnlineSearchServers::ShownRoomName("ann"));
    EXPECT_EQ(std::string(49, 'n'), GS_OnlineSearchServers::ShownRoomName(std::string(70, 'n')));
    SLobbyRoomInfo room;
    room.maxPlayers = 2;
    room.roomInt1 = 1;
    EXPECT_TRUE(GS_OnlineSearchServers::Listed(room));
    room.roomInt1 = 2;
    EXPECT_FALSE(GS_OnlineSearchServers::Listed(room)) << "full";
    room.roomInt1 = 1;
    room.inGame = 1;
    EXPECT_FALSE(GS_OnlineSearchServers::Listed(room)) << "playing";
    const struct {
        int error, text;
    } kErrors[] = {{16399, 1180}, {16430, 1214}, {16398, 1179}, {16425, -1}, {0, -1}};
    for (const auto& c : kErrors)
        EXPECT_EQ(c.text, GS_OnlineLobbyRoom::ErrorText(c.error)) << c.error;
}

using kvtest::SRemotePlayer;

using kvtest::SMatchClient;

class OnlineRooms : public OnlineScreens {
protected:
    void SetUp() override {
        OnlineScreens::SetUp();
        RTSMpManager::SetSingleton(&m_mp);
        GS_LoadingParam::GetInstance()->Reset();
        writeCatalogue();
    }
    void TearDown() override {
        OnlineScreens::TearDown();
        m_mp.MP_EndCommunication();
        RTSMpManager::SetSingleton(nullptr);
        GS_LoadingParam::GetInstance()->Reset();
    }
    // Level 1 for two players, level 2 for four.
    void writeCatalogue() {
        const std::string root = "app/native/data/";
        ASSERT_TRUE(kvtest::writeFile(root + "levels.txt", std::string("intro\nduel\nquad\n")));
        const std::pair<const char*, int> maps[] = {{"intro", 2}, {"duel", 2}, {"quad", 4}};
        for (const auto& map : maps) {
            kvwriters::SLevelDescription description;
            description.multiplayer = std::string(map.first) != "intro";
            description.unlocked = true;
            description.playerCount = map.second;
            ASSERT_TRUE(kvtest::writeFile(root + map.first + ".info", kvwriters::WriteLevelDescription(description)));
        }
        ASSERT_TRUE(app.InitLevelInfo());
    }
    // Alice logged in through the screens, on the online menu.
    void logInAlice() {
        ASSERT_NE(submitLogin("s3cret-Pass"), nullptr);
        ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineRanked::KIND); }));
    }
    // The online menu's custom games, then the create-or-join menu's button.
    void openCreateJoin() {
        tap(static_cast<GS_OnlineRanked*>(app.CurrentState())->GetButton(1));
        ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineCreateJoin::KIND); }));
    }
    GS_OnlineLobbyRoom* room() { return dynamic_cast<GS_OnlineLobbyRoom*>(app.CurrentState()); }
    CLobbySkin& lobby() { return *manager().GetLobby(); }

    CMonotonicClock m_clock;
    RTSMpManager m_mp{m_clock};
};

TEST_F(OnlineRooms, ACreatedRoomIsReadiedAndStartedAndBothDevicesLoadFromTheMatchServer) {
    // The match server of this room, in this process, with a game data patch
    // of several chunks.
    CMonotonicClock serverClock;
    CLoopbackSockets sockets;
    CMatchServer::SSettings settings;
    settings.players = 2;
    settings.level = 1;
    const kvtest::GameDbSample sample = kvtest::BuildGameDbSample(2);
    settings.patches[MpManager::PATCH_GAME_DATABASE].assign(sample.database.begin(), sample.database.end());
    CMatchServer server(serverClock, &sockets, settings);
    ASSERT_TRUE(server.Start());
    startService(true, {"--match", "127.0.0.1:" + std::to_string(server.GetPort())});
    ASSERT_EQ("ok", web("account alice s3cret-Pass"));
    ASSERT_EQ("ok", web("account bob b-Pass"));
    startProgram(endpoint());
    SRemotePlayer bob;
    ASSERT_TRUE(bob.logIn("bob", "b-Pass"));
    SMatchClient bobDevice("bob");
    m_eachFrame = [&] {
        bob.pump();
        server.Update();
        bobDevice.frame();
    };
    logInAlice();
    openCreateJoin();

    // Create: the map choice below the create-or-join menu makes the room.
    tap(static_cast<GS_OnlineCreateJoin*>(app.CurrentState())->GetCreateButton());
    ASSERT_TRUE(runUntil([this] { return topIs(GS_SelectLevel::MAP_CHOICE_KIND); }));
    GS_SelectLevel* maps = static_cast<GS_SelectLevel*>(app.CurrentState());
    ASSERT_EQ(1, maps->GetSelectedLevel());
    tap(maps->GetPlayButton());
    ASSERT_TRUE(runUntil([this] { return room() != nullptr; }));
    ASSERT_TRUE(runUntil([this] { return room()->GetPlayerName(0) != nullptr; }));
    EXPECT_EQ(CLobbySkin::E_ROLE_MASTER, lobby().GetRoomRole());
    const std::string rooms = m_server->command("lobby rooms");
    EXPECT_NE(std::string::npos, rooms.find(":alice:1:0")) << rooms;
    EXPECT_EQ(2, room()->GetRowCount()) << "a two-player map";

    // Bob joins; the two-row room puts each on the team of the row.
    ASSERT_TRUE(bob.joinRoomOf("alice", "1|0|0"));
    ASSERT_TRUE(runUntil([this] { return room()->GetPlayerName(1) != nullptr; }));
    EXPECT_STREQ("alice", room()->GetPlayerName(0));
    EXPECT_STREQ("bob", room()->GetPlayerName(1));
    EXPECT_EQ(1, room()->GetPlayerRace(1));
    EXPECT_TRUE(room()->CanKick(1));
    EXPECT_FALSE(room()->CanInvite(1));
    ASSERT_TRUE(runUntil([this] { return room()->GetPlayerTeam(0) == 1; }));
    // A text that names nothing: the row shows no race or team, and the
    // room puts the player back on the row's team with a drawn race.
    lobby().SetOnlineState(LOBBY_STATE_SET_PLAYER_PARAM, LOBBY_STATE_IN_ROOM);
    lobby().IsHandleEventSetPlayerParam("junk");
    bool garbled = false;
    ASSERT_TRUE(runUntil([&] {
        garbled = garbled || lobby().GetOwnPlayer()->parameter == "junk";
        return garbled && lobby().GetOwnPlayer()->parameter != "junk" && room()->GetPlayerTeam(0) == 1;
    }));
    const int redrawn = room()->GetPlayerRace(0);
    EXPECT_TRUE(redrawn >= 64 && redrawn <= 66) << redrawn;
    ASSERT_TRUE(bob.setParameter("1|2|0"));
    ASSERT_TRUE(runUntil([this] { return room()->GetPlayerTeam(1) == 2; }));
    EXPECT_FALSE(room()->CanStart()) << "nobody is ready";

    // Alice's start button first declares her ready; bob readies himself.
    tap(room()->GetStartButton());
    ASSERT_TRUE(runUntil([this] { return room()->IsPlayerReady(0); }));
    EXPECT_FALSE(room()->CanStart()) << "bob is not ready";
    ASSERT_TRUE(bob.setReady());
    ASSERT_TRUE(runUntil([this] { return room()->IsPlayerReady(1); }));
    EXPECT_TRUE(room()->CanStart());

    // Start: the lobby launches and names the match server to both.
    tap(room()->GetStartButton());
    ASSERT_TRUE(runUntil([&] { return bob.lobby->GetOnlineState() == LOBBY_STATE_GAME_SERVER_READY; }));
    EXPECT_EQ(server.GetPort(), bob.lobby->GetGameServerPort());
    bobDevice.start(bob.lobby->GetGameServerAddress(), bob.lobby->GetGameServerPort());
    ASSERT_TRUE(runUntil([this] {
        return dynamic_cast<GS_OnlineClientConnectToServer*>(app.CurrentState()) != nullptr ||
               dynamic_cast<GS_OnlineClientWaitingStart*>(app.CurrentState()) != nullptr;
    }));
    ASSERT_TRUE(runUntil([this] { return dynamic_cast<GS_OnlineClientWaitingStart*>(app.CurrentState()); }));
    GS_OnlineClientWaitingStart* waiting = static_cast<GS_OnlineClientWaitingStart*>(app.CurrentState());
    bool sawPatch = false;
    ASSERT_TRUE(runUntil([&] {
        if (topIs(GS_Loading::KIND))
            return true;
        sawPatch = sawPatch || waiting->IsPatchReceived();
        return false;
    }));
    EXPECT_TRUE(sawPatch);
    ASSERT_NE(nullptr, m_mp.GetPatch(MpManager::PATCH_GAME_DATABASE));
    EXPECT_EQ(settings.patches[MpManager::PATCH_GAME_DATABASE], *m_mp.GetPatch(MpManager::PATCH_GAME_DATABASE));
    EXPECT_EQ(Comms::COMMS_IN_GAME, m_mp.GetComms()->GetState());
    EXPECT_EQ(1, GS_LoadingParam::GetInstance()->m_levelId);
    EXPECT_EQ(GS_LoadingParam::KIND_MULTIPLAYER, GS_LoadingParam::GetInstance()->m_gameKind);
    const int alicePlayer = m_mp.GetLocalPlayerId();
    EXPECT_TRUE(alicePlayer == 1 || alicePlayer == 2) << alicePlayer;
    // The device is named by the player's login, not by the machine.
    EXPECT_STREQ("alice", m_mp.MP_GetPlayerNameForPlayer(alicePlayer));

    // The other device reaches its loading too, with the same patch.
    for (int i = 0; i < 2000 && bobDevice.step != SMatchClient::LOADING; ++i) {
        m_eachFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(SMatchClient::LOADING, bobDevice.step);
    ASSERT_NE(nullptr, bobDevice.mp.GetPatch(MpManager::PATCH_GAME_DATABASE));
    EXPECT_NE(alicePlayer, int(bobDevice.loading.playerId));
    EXPECT_EQ(CMatchServer::PHASE_LOADING, server.GetPhase());
    m_eachFrame = nullptr;
    bobDevice.mp.MP_EndCommunication();

    // Once the match is over, the menus' load rebuilds the road alice came
    // by: the lobby leaves the match's room, and the multiplayer menu, the
    // login, the online menu and the create-or-join menu stand again (with
    // the network; without it the road ends at the login, and the online
    // menu, which marks the road as online, is not there).
    EXPECT_TRUE(m_mp.GetMenuPath().onlinePlay);
    EXPECT_FALSE(m_mp.GetMenuPath().rankedPlay);
    app.ClearStateStack();
    app.SetServices(&CMenuServices::Instance());
    app.UpdateMultiplayerStates();
    EXPECT_EQ(MpManager::MP_IsWLanEnabled(), m_mp.GetMenuPath().onlinePlay);
    if (MpManager::MP_IsWLanEnabled()) {
        EXPECT_EQ(4, app.GetStateCount());
        EXPECT_TRUE(topIs(GS_OnlineCreateJoin::KIND));
        EXPECT_TRUE(app.IsStateActive(GS_OnlineRanked::KIND));
    } else {
        EXPECT_EQ(2, app.GetStateCount());
    }
    EXPECT_TRUE(app.IsStateActive(GS_OnlineLogin::KIND));
    EXPECT_EQ(LOBBY_STATE_LEAVE_ROOM, lobby().GetOnlineState());
    EXPECT_TRUE(runUntil([this] { return lobby().GetOnlineSubState() == ONLINE_SUBSTATE_SUCCESS; }))
        << m_server->command("lobby last");
    EXPECT_EQ(0, lobby().GetRoomRole()) << "out of the room";
    app.SetServices(nullptr);
}

TEST_F(OnlineRooms, TheSearchListsOpenRoomsOnlyAndJoinsTheRoomOfTheRow) {
    startService();
    for (const char* line : {"account alice s3cret-Pass", "account bob b-Pass", "account carol c-Pass",
                             "account dave d-Pass"})
        ASSERT_EQ("ok", web(line));
    startProgram(endpoint());
    // Carol's room is full with dave; bob's has a seat on level 2.
    SRemotePlayer carol, dave, bob;
    ASSERT_TRUE(carol.logIn("carol", "c-Pass"));
    ASSERT_TRUE(dave.logIn("dave", "d-Pass"));
    ASSERT_TRUE(bob.logIn("bob", "b-Pass"));
    ASSERT_TRUE(carol.createRoom(1, 2, "0|1|0"));
    ASSERT_TRUE(dave.joinRoomOf("carol", "0|2|0"));
    ASSERT_TRUE(bob.createRoom(2, 4, "2|1|0"));
    m_eachFrame = [&] {
        for (SRemotePlayer* player : {&carol, &dave, &bob})
            player->pump();
    };
    logInAlice();
    openCreateJoin();
    tap(static_cast<GS_OnlineCreateJoin*>(app.CurrentState())->GetJoinButton());
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineSelectCondition::KIND); }));
    tap(static_cast<GS_OnlineSelectCondition*>(app.CurrentState())->GetButtons()->GetButton(
        GS_OnlineSelectCondition::BUTTON_ALL));
    ASSERT_TRUE(runUntil([this] { return dynamic_cast<GS_OnlineSearchServers*>(app.CurrentState()) != nullptr; }));
    GS_OnlineSearchServers* search = static_cast<GS_OnlineSearchServers*>(app.CurrentState());
    ASSERT_TRUE(runUntil([search] { return search->GetRows() == 1; }));
    ASSERT_EQ(2, lobby().GetRoomCount()) << "the lobby answered both rooms";
    EXPECT_EQ(1, search->GetRoomOfRow(0)) << "the full room is not listed";
    EXPECT_STREQ("bob", search->GetTable()->GetCell(0, 0));
    EXPECT_STREQ("1/4", search->GetTable()->GetCell(0, 2));
    EXPECT_EQ("6|2", lobby().GetRoom(1)->parameter);

    // Nothing selected: no join. The refresh waits out its lock.
    frame();
    EXPECT_FALSE(search->GetJoinButton()->IsEnabled());
    EXPECT_TRUE(search->IsRefreshing());
    EXPECT_FALSE(search->GetRefreshButton()->IsEnabled());
    frame(GS_OnlineSearchServers::REFRESH_LOCK_MS);
    frame();
    EXPECT_FALSE(search->IsRefreshing());
    EXPECT_TRUE(search->GetRefreshButton()->IsEnabled());
    // The lobby is held still while the new search is on its way, so that
    // its answer cannot come in before the join is pressed.
    m_server->hold(true);
    tap(search->GetRefreshButton());
    frame();
    EXPECT_TRUE(search->IsRefreshing()) << "locked again for the new search";
    // A join pressed before the answer is in names no room and does nothing.
    search->GetTable()->SetSelectedRow(0);
    frame();
    ASSERT_EQ(ONLINE_SUBSTATE_WAITING, lobby().GetOnlineSubState());
    // Only while the lobby observer has let the last answer's rooms go is
    // the press one that once joined a freed room.
    if (!lobby().GetRoom(search->GetRoomOfRow(0))) {
        tap(search->GetJoinButton());
        frame();
        EXPECT_EQ(search, app.CurrentState());
    } else {
        std::printf("the last answer's rooms are still held: no early join pressed\n");
    }
    m_server->hold(false);
    if (app.CurrentState() == search) {
        ASSERT_TRUE(runUntil([this] { return lobby().GetOnlineState() == LOBBY_STATE_ROOMS_LISTED; }));
        frame();
        ASSERT_EQ(1, search->GetRows());
        search->GetTable()->SetSelectedRow(0);
        frame();
        ASSERT_TRUE(search->GetJoinButton()->IsEnabled());
        tap(search->GetJoinButton());
    }
    ASSERT_TRUE(runUntil([this] { return room() != nullptr; }));
    EXPECT_EQ(2, GS_LoadingParam::GetInstance()->m_levelId) << "the level of the joined room";
    ASSERT_TRUE(runUntil([this] { return !room() || room()->GetPlayerName(1) != nullptr; }));
    ASSERT_NE(nullptr, room()) << lobby().GetErrorID();
    EXPECT_STREQ("bob", room()->GetPlayerName(0));
    EXPECT_EQ(1, room()->GetCurrentPlayerRow());
    EXPECT_EQ(4, room()->GetRowCount()) << "a four-player map";
    for (int row = 0; row < 4; ++row) {
        EXPECT_FALSE(room()->CanKick(row)) << row;
        EXPECT_FALSE(room()->CanInvite(row)) << row;
    }
    EXPECT_FALSE(room()->CanStart()) << "only the master starts";
    // A team of 0 cannot be ready: the start button opens the team choice.
    tap(room()->GetStartButton());
    frame();
    EXPECT_EQ(GS_LobbyScreenBase::STATE_CHOOSE_TEAM, room()->GetState());
    // Team 3 from the choice goes to the lobby as the own text.
    tap(room()->GetChoiceButton(2));
    ASSERT_TRUE(runUntil([&] { return bob.lobby->GetPlayer(1) && bob.lobby->GetPlayer(1)->parameter.find("|3|0") != std::string::npos; }));
    EXPECT_TRUE(runUntil([this] { return room()->GetPlayerTeam(1) == 3; }));

    // Back leaves the room in the lobby and returns to create-or-join.
    tap(room()->GetBackButton());
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineCreateJoin::KIND); }));
    ASSERT_TRUE(runUntil([&] { return bob.lobby->GetPlayerCount() == 1; })) << "bob's room lost alice";
}

TEST_F(OnlineRooms, ARefusedJoinIsToldAndLeavesTheRoomAndTheSearch) {
    startService();
    for (const char* line : {"account alice s3cret-Pass", "account bob b-Pass", "account carol c-Pass"})
        ASSERT_EQ("ok", web(line));
    startProgram(endpoint());
    SRemotePlayer bob, carol;
    ASSERT_TRUE(bob.logIn("bob", "b-Pass"));
    ASSERT_TRUE(carol.logIn("carol", "c-Pass"));
    ASSERT_TRUE(bob.createRoom(1, 2, "0|1|0"));
    m_eachFrame = [&] {
        bob.pump();
        carol.pump();
    };
    logInAlice();
    openCreateJoin();
    static_cast<GS_OnlineCreateJoin*>(app.CurrentState())->JoinGame();
    GS_OnlineSelectCondition* condition = static_cast<GS_OnlineSelectCondition*>(app.CurrentState());
    tap(condition->GetButtons()->GetButton(GS_OnlineSelectCondition::BUTTON_ALL));
    ASSERT_TRUE(runUntil([this] { return dynamic_cast<GS_OnlineSearchServers*>(app.CurrentState()) != nullptr; }));
    GS_OnlineSearchServers* search = static_cast<GS_OnlineSearchServers*>(app.CurrentState());
    ASSERT_TRUE(runUntil([search] { return search->GetRows() == 1; }));
    // Carol takes the last seat before alice's join arrives.
    ASSERT_TRUE(carol.joinRoomOf("bob", "0|2|0"));
    search->GetTable()->SetSelectedRow(0);
    frame();
    tap(search->GetJoinButton());
    ASSERT_TRUE(runUntil([this] { return topIs(CPanel::KIND); }));
    EXPECT_EQ(GS_OnlineLobbyRoom::ERROR_ROOM_FULL, lobby().GetErrorID());
    tapPanel();
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineSelectCondition::KIND); }));
    EXPECT_EQ(0, lobby().GetErrorID());
}

TEST_F(OnlineRooms, AFullMatchServerIsAskedAgainThreeSecondsLaterWithAFreshTransport) {
    // A match of one player that bob's device already joined.
    CMonotonicClock serverClock;
    CLoopbackSockets sockets;
    CMatchServer::SSettings settings;
    settings.players = 1;
    CMatchServer server(serverClock, &sockets, settings);
    ASSERT_TRUE(server.Start());
    SMatchClient bobDevice("bob");
    bobDevice.start("127.0.0.1", server.GetPort());
    m_eachFrame = [&] {
        server.Update();
        bobDevice.frame();
    };
    ASSERT_TRUE(runUntil([&] { return bobDevice.step != SMatchClient::SEARCHING; }));

    m_mp.SetMatchServer("127.0.0.1", server.GetPort());
    app.PushState(new GS_OnlineClientConnectToServer());
    ASSERT_TRUE(runUntil([this] { return dynamic_cast<GS_OnlineClientWaitingStart*>(app.CurrentState()); }));
    GS_OnlineClientWaitingStart* waiting = static_cast<GS_OnlineClientWaitingStart*>(app.CurrentState());
    // Players who leave before loading: four are kept, a fifth finds no slot.
    for (int id : {1, 2, 3, 4, 5})
        waiting->AddMenuPlayerHasQuit(id);
    for (int slot = 0; slot < GS_OnlineClientWaitingStart::QUIT_SLOTS; ++slot)
        EXPECT_EQ(slot + 1, waiting->GetQuitSlot(slot));
    waiting->RemoveMenuPlayerHasQuit();
    for (int slot = 0; slot < GS_OnlineClientWaitingStart::QUIT_SLOTS; ++slot)
        EXPECT_EQ(-1, waiting->GetQuitSlot(slot));

    // The server answers every join with its refusal; the retry counts from the first.
    ASSERT_TRUE(runUntil([waiting] { return waiting->IsServerFull(); }));
    // The refused transport is past its search; a fresh one (which may take
    // the old one's address) searches again.
    ASSERT_NE(nullptr, m_mp.GetComms());
    EXPECT_NE(Comms::COMMS_DISCOVERING, m_mp.GetComms()->GetState());
    for (int i = 0; i < 29 * 3; ++i) {
        frame(GS_OnlineClientWaitingStart::SERVER_FULL_RETRY_MS / 90);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(waiting, app.CurrentState()) << "the retry waits its three seconds";
    ASSERT_TRUE(runUntil([this] { return dynamic_cast<GS_OnlineClientConnectToServer*>(app.CurrentState()); }));
    ASSERT_NE(nullptr, m_mp.GetComms());
    EXPECT_EQ(Comms::COMMS_DISCOVERING, m_mp.GetComms()->GetState()) << "a fresh transport";
    // The full server does not answer the new search: the screen searches on.
    for (int i = 0; i < 60; ++i)
        frame();
    EXPECT_NE(nullptr, dynamic_cast<GS_OnlineClientConnectToServer*>(app.CurrentState()));
    m_eachFrame = nullptr;
    bobDevice.mp.MP_EndCommunication();
}

// The lobby's request type of each ranked type's search.
int rankedRequestOf(int gameType) { return gameType == 1 ? 56 : gameType == 2 ? 105 : 120; }

TEST_F(OnlineRooms, TheAnyTypeSearchTriesTheThreeRankedTypesInTurnAndKeepsTheThird) {
    startService();
    ASSERT_EQ("ok", web("account alice s3cret-Pass"));
    startProgram(endpoint());
    logInAlice();
    // Ranked play, the "any type" choice, the faction: the search.
    tap(static_cast<GS_OnlineRanked*>(app.CurrentState())->GetButton(0));
    ASSERT_TRUE(runUntil([this] { return dynamic_cast<GS_SelectGameMode*>(app.CurrentState()) != nullptr; }));
    GS_SelectGameMode* modes = static_cast<GS_SelectGameMode*>(app.CurrentState());
    int anyButton = -1;
    for (int i = 0; i < int(modes->GetChoices().size()); ++i)
        if (GS_SelectGameMode::MatchTypeOf(true, i) == 0)
            anyButton = i;
    ASSERT_GE(anyButton, 0);
    tap(modes->GetChoices()[size_t(anyButton)]);
    ASSERT_TRUE(runUntil([this] { return topIs(GS_MultiplayerMenuSelectFaction::KIND); }));
    tap(static_cast<GS_MultiplayerMenuSelectFaction*>(app.CurrentState())->GetOkButton());
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineRankedGame::KIND); }));
    GS_OnlineRankedGame* search = static_cast<GS_OnlineRankedGame*>(app.CurrentState());
    ASSERT_TRUE(search->IsCycling());
    std::vector<int> order = {search->GetTypeOrder(0), search->GetTypeOrder(1), search->GetTypeOrder(2)};
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), sorted);

    // Each type's request goes out once its rating is in; the switches
    // come after 10 s, then after 8 to 12 s; the third type stays.
    quarn::u32 requestedAt[3] = {};
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(runUntil([search, index] { return search->GetTypeIndex() == index && search->IsSearching(); }));
        requestedAt[index] = s_now;
        EXPECT_EQ(order[size_t(index)], search->GetGameType());
        const std::string expected = "request " + std::to_string(rankedRequestOf(order[size_t(index)])) + " alice";
        EXPECT_TRUE(runUntil([&] { return m_server->command("lobby last") == expected; }))
            << expected << ", not " << m_server->command("lobby last");
        if (index == 2)
            break;
        const int wait = index == 0 ? int(GS_OnlineRankedGame::FIRST_SWITCH_MS) : search->GetSwitchWait();
        if (index == 1) {
            EXPECT_GE(wait, int(GS_OnlineRankedGame::SWITCH_MIN_MS));
            EXPECT_LT(wait, int(GS_OnlineRankedGame::SWITCH_MAX_MS));
        }
        ASSERT_TRUE(runUntil([search, index] { return search->GetTypeIndex() == index + 1; }));
        const int waited = int(s_now - requestedAt[index]);
        EXPECT_GE(waited, wait) << "switched early";
        EXPECT_LE(waited, wait + 3 * 33) << "switched late";
    }
    for (int i = 0; i < 500; ++i)
        frame();
    EXPECT_EQ(2, search->GetTypeIndex());
    EXPECT_TRUE(search->IsSearching());

    // Cancel withdraws the request and leaves the search.
    const std::string searching = m_server->command("lobby last");
    tap(search->GetCancelButton());
    ASSERT_TRUE(runUntil([this] { return !topIs(GS_OnlineRankedGame::KIND); }));
    ASSERT_TRUE(runUntil([&] { return m_server->command("lobby last") != searching; }));
    EXPECT_TRUE(topIs(GS_MultiplayerMenuSelectFaction::KIND));
}

TEST_F(OnlineRooms, ARankedLevelSuitsItsTypeOrFallsBackToTheFirstMultiplayerMap) {
    const struct {
        int type, draw, level;
    } kCases[] = {{1, 0, 1}, {1, 1, 2}, {2, 0, 2}, {2, 5, 2}, {3, 0, 2}, {0, 1, 2}};
    for (const auto& c : kCases)
        EXPECT_EQ(c.level, GS_OnlineRankedGame::ChooseLevel(c.type, c.draw)) << c.type << " " << c.draw;
    // A catalogue of two-player maps only: a team game falls back.
    app.GetLevelCatalogue().Clear();
    const std::string root = "app/native/data/";
    ASSERT_TRUE(kvtest::writeFile(root + "levels.txt", std::string("intro\nduel\n")));
    ASSERT_TRUE(app.InitLevelInfo());
    EXPECT_EQ(1, GS_OnlineRankedGame::ChooseLevel(3, 7));
    EXPECT_EQ(1, GS_OnlineRankedGame::ChooseLevel(2, 0));
}

TEST_F(OnlineRooms, TheTeamRoomInvitesAFriendWhoJoinsAndDissolvesWhenTheFriendLeaves) {
    startService();
    ASSERT_EQ("ok", web("account alice s3cret-Pass"));
    ASSERT_EQ("ok", web("account bob b-Pass"));
    startProgram(endpoint());
    SRemotePlayer bob;
    ASSERT_TRUE(bob.logIn("bob", "b-Pass"));
    // Bob asks alice to be his friend: she lists him after her login.
    bob.account.GetFriends().sendAddUserFriend("alice", nullptr, false);
    ASSERT_TRUE(bob.wait([&] { return !bob.account.GetFriends().IsInProgress(); }));
    m_eachFrame = [&] { bob.pump(); };
    logInAlice();

    // Ranked play, two against two: the team room, alone.
    tap(static_cast<GS_OnlineRanked*>(app.CurrentState())->GetButton(0));
    ASSERT_TRUE(runUntil([this] { return dynamic_cast<GS_SelectGameMode*>(app.CurrentState()) != nullptr; }));
    GS_SelectGameMode* modes = static_cast<GS_SelectGameMode*>(app.CurrentState());
    for (int i = 0; i < int(modes->GetChoices().size()); ++i)
        if (GS_SelectGameMode::MatchTypeOf(true, i) == 3)
            tap(modes->GetChoices()[size_t(i)]);
    ASSERT_TRUE(runUntil([this] { return dynamic_cast<GS_Online2v2*>(app.CurrentState()) != nullptr; }));
    GS_Online2v2* team = static_cast<GS_Online2v2*>(app.CurrentState());
    EXPECT_EQ(3, GS_LoadingParam::GetInstance()->m_matchType);
    frame();
    EXPECT_STREQ("alice", team->GetPlayerName(0));
    EXPECT_EQ(nullptr, team->GetPlayerName(1));
    EXPECT_TRUE(team->CanStart()) << "alone";
    EXPECT_FALSE(team->CanKick(1));

    // The friends list's invitation makes the team: start waits for the friend.
    team->OnInvite(1);
    GS_OnlineFriendsList* list = dynamic_cast<GS_OnlineFriendsList*>(app.CurrentState());
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(1, list->GetTable()->GetUsedRows());
    list->GetTable()->SetSelectedRow(0);
    frame();
    tap(list->GetInviteButton());
    ASSERT_TRUE(runUntil([this] { return dynamic_cast<GS_MsgPanel*>(app.CurrentState()) != nullptr; }));
    tap(static_cast<GS_MsgPanel*>(app.CurrentState())->GetOkButton());
    ASSERT_TRUE(runUntil([&] { return app.CurrentState() == team; }));
    EXPECT_TRUE(team->IsFriendInvited());
    ASSERT_TRUE(runUntil([this] { return lobby().GetTeamCount() == 1; }));
    EXPECT_FALSE(team->CanStart()) << "the friend has not joined";

    // Bob joins alice's team.
    bob.lobby->SetOnlineState(LOBBY_STATE_JOIN_TEAM, LOBBY_STATE_IN_LOBBY);
    bob.lobby->IsHandleEventJoinTeam("alice", "1|0|0", 5);
    ASSERT_TRUE(runUntil([team] { return team->IsJoined(); }));
    EXPECT_STREQ("bob", team->GetPlayerName(1));
    EXPECT_EQ(1, team->GetPlayerRace(1));
    EXPECT_TRUE(team->CanStart());

    // Bob leaves: the team is dissolved and alice is alone again.
    bob.lobby->IsHandleEventLeaveTeam();
    ASSERT_TRUE(runUntil([team] { return !team->IsFriendInvited(); }));
    EXPECT_FALSE(team->IsJoined());
    ASSERT_TRUE(runUntil([this] { return lobby().GetTeamCount() == 0; }));
    EXPECT_STREQ("alice", team->GetPlayerName(0));
    EXPECT_EQ(nullptr, team->GetPlayerName(1));
    EXPECT_TRUE(team->CanStart());

    // Alone, start opens the ranked search with the drawn race marked random.
    tap(team->GetStartButton());
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineRankedGame::KIND); }));
    const int race = GS_LoadingParam::GetInstance()->m_playerRace;
    EXPECT_TRUE(race >= 64 && race <= 66) << race;
}

// Cancel while the match server is looked for: the transport ends, the
// lobby is told, and the player is back where the road began.
TEST_F(OnlineRooms, CancelOnTheWayToTheMatchServerReturnsToTheRoadsMenu) {
    startService();
    ASSERT_EQ("ok", web("account alice s3cret-Pass"));
    startProgram(endpoint());
    logInAlice();
    // A ranked search below: back to the online menu, the automatic match cancelled.
    GS_LoadingParam::GetInstance()->m_matchType = 1;
    KestrelManager::LeaderBoard()->SendGetRankingTop(1, 1, 0, 0);
    app.PushState(new GS_OnlineRankedGame());
    GS_OnlineRankedGame* search = static_cast<GS_OnlineRankedGame*>(app.CurrentState());
    ASSERT_TRUE(runUntil([search] { return search->IsSearching(); }));
    ASSERT_TRUE(runUntil([this] { return m_server->command("lobby last") == "request 56 alice"; }));
    m_mp.SetMatchServer("127.0.0.1", 9);
    app.PushState(new GS_OnlineClientConnectToServer());
    GS_OnlineClientConnectToServer* connect = static_cast<GS_OnlineClientConnectToServer*>(app.CurrentState());
    ASSERT_NE(nullptr, m_mp.GetComms());
    tap(connect->GetCancelButton());
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineRanked::KIND); }));
    EXPECT_EQ(nullptr, m_mp.GetComms());
    EXPECT_TRUE(runUntil([this] { return m_server->command("lobby last") == "request 74 alice"; }))
        << m_server->command("lobby last");

    // A custom room's road: back to create-or-join, the room left. The
    // custom games take the ranked road off the menu path.
    m_mp.GetMenuPath().rankedPlay = true;
    openCreateJoin();
    EXPECT_FALSE(m_mp.GetMenuPath().rankedPlay);
    app.PushState(new GS_OnlineClientConnectToServer());
    connect = static_cast<GS_OnlineClientConnectToServer*>(app.CurrentState());
    tap(connect->GetCancelButton());
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineCreateJoin::KIND); }));
    EXPECT_EQ(nullptr, m_mp.GetComms());
    EXPECT_TRUE(runUntil([this] { return m_server->command("lobby last") == "request 19 alice"; }))
        << m_server->command("lobby last");

    // Back from the online menu leaves the online road: a match after it
    // rebuilds nothing of it.
    app.PopState();
    ASSERT_TRUE(topIs(GS_OnlineRanked::KIND));
    EXPECT_TRUE(m_mp.GetMenuPath().onlinePlay);
    tap(static_cast<GS_OnlineRanked*>(app.CurrentState())->GetButton(4));
    ASSERT_TRUE(runUntil([this] { return topIs(GS_OnlineLogin::KIND); }));
    EXPECT_FALSE(m_mp.GetMenuPath().onlinePlay);
    const int states = app.GetStateCount();
    app.SetServices(&CMenuServices::Instance());
    app.UpdateMultiplayerStates();
    app.SetServices(nullptr);
    EXPECT_EQ(states, app.GetStateCount());
}


TEST(OnlineRatedBoard, TheMatchTypeIsTheFirstNumberOfTheRoomText) {
    const struct {
        const char* text;
        int type;
    } kCases[] = {{"1|5", 1}, {"3|0", 3}, {"2", 2}, {"", -1}, {"x|1", -1}, {"1x|2", -1}, {"-1|2", -1}, {"300|1", -1}};
    for (const auto& c : kCases)
        EXPECT_EQ(c.type, COnlineRatedBoard::MatchTypeOf(c.text)) << c.text;
}

// A ranked match of alice (race 2, team 1) against bob (team 2, rated
// 1600), booked through the program's leaderboard on the test service.
TEST_F(OnlineRooms, ARankedMatchBooksItsResultOnTheBoardOfItsTypeAndRace) {
    startService();
    ASSERT_EQ("ok", web("account alice s3cret-Pass"));
    startProgram(endpoint());
    logInAlice();
    const quarn::u8 aliceChoices[mpmsg::CHOICES_SIZE] = {2 | CRatedMatchResult::RANDOM_RACE_BIT, 0, 1, 0xDC, 0x05};
    const quarn::u8 bobChoices[mpmsg::CHOICES_SIZE] = {0, 0, 2, 0x40, 0x06};
    ASSERT_TRUE(m_mp.MP_AddPlayerDetails("alice", 0, 1, aliceChoices));
    ASSERT_TRUE(m_mp.MP_AddPlayerDetails("bob", 1, 2, bobChoices));
    m_mp.SetLocalPlayerId(1);
    EXPECT_EQ(1500, m_mp.MP_GetRatingForPlayer(1));
    EXPECT_EQ(1600, CRatedMatchResult::OpponentsAverage(m_mp, 2));
    EXPECT_FALSE(CRatedMatchResult::IsRated(m_mp)) << "a custom room's match";
    m_mp.SetRatedMatch(true);
    GS_LoadingParam::GetInstance()->m_matchType = 1;
    ASSERT_TRUE(CRatedMatchResult::IsRated(m_mp));
    IRatedResultBoard& board = *CRatedMatchResult::s_board;
    KestrelLeaderBoard& leaderboard = *KestrelManager::LeaderBoard();
    const std::string userId = manager().GetAccount()->GetUserId();
    ASSERT_FALSE(userId.empty());
    // The service's last request (it shows no user id).
    const auto lastRequest = [this] { return web("last"); };
    const auto askRating = [&] {
        leaderboard.SendGetRankingTop(1, 1, 0, 0);
        return runUntil([&] { return board.GetState() == IRatedResultBoard::STATE_RECEIVED; });
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();

    // The start of the first match: no earlier match to book, the service
    // hears of this one.
    ASSERT_TRUE(askRating());
    ASSERT_TRUE(runUntil([&] { return !CRatedMatchResult::UpdateStart(board, m_mp, 2); }));
    EXPECT_EQ(IRatedResultBoard::STATE_RATING_SENT, board.GetState());
    EXPECT_EQ("request 645 i=7 u=*** l=0 sl=0 playingrating=1600 playingrace=3 playingmode=1", lastRequest());

    // The end: a win on the board of type 1 and race 3 against 1600, then
    // the playing rating cleared.
    CRatedMatchResult result;
    result.BeginUpload(board, m_mp, true);
    EXPECT_TRUE(result.IsPending());
    ASSERT_TRUE(runUntil([&] { return board.GetState() == IRatedResultBoard::STATE_SCORE_SENT; }));
    EXPECT_EQ("request 601 i=7 u=*** l=1 sl=3 oprating=1600 win=1", lastRequest());
    ASSERT_TRUE(runUntil([&] { return !result.UpdateUpload(board, 33); }));
    EXPECT_EQ(IRatedResultBoard::STATE_RATING_SENT, board.GetState());
    EXPECT_LT(result.GetElapsed(), int(CRatedMatchResult::UPLOAD_LIMIT_MS));
    EXPECT_EQ("request 645 i=7 u=*** l=0 sl=0 playingrating=-1 playingrace=0 playingmode=0", lastRequest());

    // The ranking of the type shows the win (+20 against 1600), and no
    // match is being played.
    ASSERT_TRUE(askRating());
    int score = 0, matches = 0, wins = 0, rating = 0, mode = 0, race = 0;
    ASSERT_TRUE(leaderboard.getCurrentPlayerLeaderboardStats(score, matches, wins));
    EXPECT_EQ(1520, score);
    EXPECT_EQ(1, matches);
    EXPECT_EQ(1, wins);
    board.GetPlayingRating(rating, mode, race);
    EXPECT_EQ(-1, rating);

    // A second match that alice leaves before its end: the next start
    // books it as lost against its rating, then tells of the new match.
    ASSERT_TRUE(runUntil([&] { return !CRatedMatchResult::UpdateStart(board, m_mp, 2); }));
    ASSERT_TRUE(askRating());
    board.GetPlayingRating(rating, mode, race);
    EXPECT_EQ(1600, rating);
    EXPECT_EQ(1, mode);
    EXPECT_EQ(3, race);
    ASSERT_TRUE(runUntil([&] {
        if (board.GetState() == IRatedResultBoard::STATE_SCORE_SENT)
            return true;
        CRatedMatchResult::UpdateStart(board, m_mp, 2);
        return false;
    }));
    EXPECT_EQ("request 601 i=7 u=*** l=1 sl=3 oprating=1600 win=0", lastRequest());
    ASSERT_TRUE(runUntil([&] { return !CRatedMatchResult::UpdateStart(board, m_mp, 2); }));
    ASSERT_TRUE(askRating());
    ASSERT_TRUE(leaderboard.getCurrentPlayerLeaderboardStats(score, matches, wins));
    EXPECT_EQ(2, matches);
    EXPECT_EQ(1, wins);
    EXPECT_LT(score, 1520);

    const std::string logged = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string::npos, logged.find(userId)) << "the user id stays out of the log";
    EXPECT_EQ(std::string::npos, logged.find("s3cret-Pass"));
    EXPECT_NE(std::string::npos, logged.find("an earlier match left unbooked")) << "the log tells what happened";
    m_mp.MP_EndCommunication();
    EXPECT_FALSE(m_mp.IsRatedMatch()) << "the next match is not rated unless the ranked search says so";
}

} // namespace
