// The online screens in the running application, against the test online
// service (web service and lobby on loopback, a helper process): the main
// menu's way to the login, the login panel's account and lobby steps with
// their messages, the remembered password, the online menu, and the
// leaderboard and statistics screens over real answers. Every wait is
// bounded in frames; the clock of the screens is a fake one.
#include "Gamestates/Online/COnline.h"
#include "Gamestates/Online/COnlineProgram.h"
#include "Gamestates/Online/GS_LeaderBoards.h"
#include "Gamestates/Online/GS_OnlineFriendsList.h"
#include "Gamestates/Online/GS_OnlineLogin.h"
#include "Gamestates/Online/GS_OnlineLoginPanel.h"
#include "Gamestates/Online/GS_OnlineRanked.h"
#include "Gamestates/Online/GS_Statistics.h"
#include "Gamestates/Online/KestrelManager.h"
#include "Gamestates/Online/OnlineLobbyCheck.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/WKeyboardInput.h"
#include "Application/WTextInput.h"
#include "Gamestates/Menu/CPanel.h"
#include "Gamestates/Menu/GS_MainMenu.h"
#include "Gamestates/Menu/GS_MultiplayerMenu.h"
#include "Gamestates/Menu/GS_MsgPanel.h"
#include "Interface/Widgets/CButton.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CTable.h"
#include "Online/KestrelApi.h"
#include "Online/KestrelProfile.h"
#include "Online/KestrelSereverConfig.h"
#include "quarn/core/Timer.h"
#include "quarn/video/texture/CTextureManager.h"

#include "game/Online/MemoryCredentialStore.h"
#include "support/CBareDevice.h"
#include "support/PngFixtures.h"
#include "support/ServerProcess.h"
#include "support/TempDataDir.h"
#include "support/video/SDriverHolder.h"

#include <gtest/gtest.h>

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
    void startService(bool lobby = true) {
        if (lobby) {
            m_server = std::make_unique<kvtest::ServerProcess>(std::vector<std::string>{
                KV_PYTHON, std::string(KV_TEST_SERVERS_DIR) + "/onlineservers.py", "--qti", "7"});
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

} // namespace
