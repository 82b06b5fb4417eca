// The account object: the login sequence against the test web service
// (login, online state, lobby server, friend list), its failures as error
// ids and texts, and the friend names packed for the lobby.
#include "Online/CVelune.h"
#include "Online/KestrelSereverConfig.h"

#include "FakeClock.h"
#include "WebObserver.h"
#include "WebTestFolder.h"
#include "support/ServerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Logs accounts in against a local web service and checks what the account object reports; the
// packed form of friend names is checked without a server. The fixture starts the service and
// fetches the configuration from it before an account is made. Its helpers set name and password,
// switch to the login state, start the request and then update until the sub state leaves waiting.
// A name must be registered through a service command before its login can succeed.
TEST(CVeluneFriends, ThreeHundredNamesKeptTwoHundredTwentyPacked) {
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back("n" + std::to_string(i));
    const SLobbyFriendList packed = CVelune::PackFriendNames(names);
    EXPECT_EQ(220, packed.packedCount);
    ASSERT_GE(packed.packed.size(), 4u);
    EXPECT_EQ((std::vector<uint8_t>{0, 2, 'n', '0'}), std::vector<uint8_t>(packed.packed.begin(), packed.packed.begin() + 4));
    // Each name costs two length bytes plus its text. For n0 to n219 that is 10 names of 4 bytes,
    // 90 of 5 and 120 of 6, so 40 + 450 + 720 = 1210.
    size_t expected = 0;
    for (int i = 0; i < 220; ++i)
        expected += 2 + names[static_cast<size_t>(i)].size();
    EXPECT_EQ(expected, packed.packed.size());
    EXPECT_EQ(0, CVelune::PackFriendNames({}).packedCount);
    EXPECT_TRUE(CVelune::PackFriendNames({}).packed.empty());
}

class AccountObject : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.ok());
        m_folder.write("oconf.bar", "QTI: 7\n");
        ASSERT_TRUE(m_server.running());
        const int port = m_server.readPort("web-server");
        ASSERT_GT(port, 0);
        KestrelSereverConfig::SetEndpoint(("http://127.0.0.1:" + std::to_string(port) + "/ope/ServerConfig.php").c_str());
        // Declared before the configuration object that is given its address, so it is destroyed
        // after it.
        kvtest::WebReportLog observer;
        KestrelSereverConfig config("1.0");
        config.RegisterObserver(&observer);
        int status = 0;
        config.SendGetServerConfig(status);
        for (int i = 0; i < 5000 && config.IsInProgress(); ++i) {
            config.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(KestrelSereverConfig::IsLoaded());
    }
    // Updates until the status leaves waiting (5 s at most).
    static void settle(CVelune& account) {
        // Running out of rounds is not reported here; the sub state stays at waiting and the
        // caller's checks have to catch it.
        for (int i = 0; i < 5000 && account.GetOnlineSubState() == ONLINE_SUBSTATE_WAITING; ++i) {
            account.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    static void login(CVelune& account, const char* name, const char* password) {
        account.SetUserName(name);
        account.SetPassword(password);
        account.SetOnlineState(ACCOUNT_STATE_LOGIN, ACCOUNT_STATE_IDLE);
        account.IsHandleEventLogin();
        settle(account);
    }
    kvtest::WebTestFolder m_folder;
    // gtest builds a new fixture for each test, so each test talks to its own service process and
    // registers its own accounts.
    kvtest::ServerProcess m_server{{KV_PYTHON, std::string(KV_TEST_SERVERS_DIR) + "/webserver.py", "--qti", "7",
                                    "--lobby", "127.0.0.1:5999"}};
};

TEST_F(AccountObject, LoginStateLobbyServerAndFriendsInSequence) {
    ASSERT_EQ("ok", m_server.command("account alice s3cret-Pass"));
    ASSERT_EQ("ok", m_server.command("account bob b-Pass"));
    {
        CVelune bob;
        login(bob, "bob", "b-Pass");
        ASSERT_EQ(ONLINE_SUBSTATE_SUCCESS, bob.GetOnlineSubState());
        // Bob does the adding, yet alice's list is the one expected to hold bob later, so the
        // service has to enter the friendship on both sides.
        bob.GetFriends().sendAddUserFriend("alice", nullptr, false);
        for (int i = 0; i < 5000 && bob.GetFriends().IsInProgress(); ++i) {
            bob.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    CVelune account;
    login(account, "alice", "s3cret-Pass");
    EXPECT_EQ(ONLINE_SUBSTATE_SUCCESS, account.GetOnlineSubState());
    // 97 is the user state request, not the login's own 15: the account sends it by itself after
    // the login, and success shows once that is done too.
    EXPECT_EQ(97, account.GetFunctionID());
    EXPECT_EQ(0, account.GetErrorID());
    EXPECT_EQ(1001, account.GetUserNumber());
    EXPECT_EQ(7u, account.GetGameId());
    EXPECT_FALSE(account.GetUserId().empty());
    EXPECT_EQ("request 97 i=7 u=*** a=3", m_server.command("last"));

    account.StartLobbyConnect();
    EXPECT_EQ(ACCOUNT_STATE_LOBBY_SERVER, account.GetOnlineState());
    settle(account);
    EXPECT_EQ(ONLINE_SUBSTATE_SUCCESS, account.GetOnlineSubState());
    EXPECT_EQ(61, account.GetFunctionID());
    EXPECT_EQ("socket://127.0.0.1:5999", account.GetLobbyServerAddress());
    EXPECT_EQ(std::vector<std::string>{"bob"}, account.GetFriendNames());
    EXPECT_EQ(1, account.GetPackedFriends().packedCount);
    EXPECT_EQ((std::vector<uint8_t>{0, 3, 'b', 'o', 'b'}), account.GetPackedFriends().packed);
}

TEST_F(AccountObject, FailuresBecomeErrorIdsAndTexts) {
    ASSERT_EQ("ok", m_server.command("account alice s3cret-Pass"));
    CVelune account;
    login(account, "alice", "wrong");
    EXPECT_EQ(ONLINE_SUBSTATE_FAILED, account.GetOnlineSubState());
    EXPECT_EQ(12, account.GetErrorID()); // the test service's refusal
    EXPECT_STREQ("Login Account Failed", account.ShowErrorMSG());

    // The same object is used again after a failure, so a new attempt has to replace the old error
    // id.
    login(account, "alice", "");
    EXPECT_EQ(47, account.GetErrorID());

    ASSERT_EQ("ok", m_server.command("fault down"));
    login(account, "alice", "s3cret-Pass");
    EXPECT_EQ(ONLINE_SUBSTATE_FAILED, account.GetOnlineSubState());
    EXPECT_EQ(-2, account.GetErrorID());
    EXPECT_EQ(-1, account.GetFunctionID());
    EXPECT_STREQ("Lost the connect, please login again", account.ShowErrorMSG());

    ASSERT_EQ("ok", m_server.command("fault slow 2"));
    kvtest::FakeOnlineClock clock(100);
    account.SetOnlineState(ACCOUNT_STATE_LOGIN, ACCOUNT_STATE_IDLE);
    account.IsHandleEventLogin();
    account.Update();
    // The request starts with the clock at 100. At 18101, 18001 ms later, the next update gives up
    // with 41 instead of waiting for the slow reply.
    clock.set(100 + 18001);
    account.Update();
    EXPECT_EQ(ONLINE_SUBSTATE_FAILED, account.GetOnlineSubState());
    EXPECT_EQ(41, account.GetErrorID());
    EXPECT_EQ(15, account.GetFunctionID());
    EXPECT_STREQ("Request Time Out", account.ShowErrorMSG());
    ASSERT_EQ("ok", m_server.command("fault none"));
}

} // namespace
