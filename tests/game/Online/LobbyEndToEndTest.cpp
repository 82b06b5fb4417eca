// Two players' lobby observers against the test lobby, run as a helper
// process on loopback: login, a room created, listed and joined, both
// ready, the launch, and the match server's address reaching both; then a
// second login of the same account elsewhere.
#include "Online/CIPhoneSocket.h"
#include "Online/CLobbyParameterAndQuery.h"
#include "Online/CLobbySkin.h"

#include "support/ServerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int MATCH_PORT = 7399;

// Updates every observer until the condition holds (at most five seconds).
bool runUntil(const std::vector<CLobbySkin*>& skins, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        for (CLobbySkin* skin : skins)
            skin->Update();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::unique_ptr<CLobbySkin> loggedIn(int port, const char* userId, std::vector<CLobbySkin*>& all) {
    const std::string address = "socket://127.0.0.1:" + std::to_string(port);
    auto skin = std::make_unique<CLobbySkin>(SLobbyFriendList{}, address.c_str(), userId, 7, 1);
    skin->SetOnlineState(LOBBY_STATE_CONNECT, LOBBY_STATE_NONE);
    skin->IsHandleEventConnect();
    all.push_back(skin.get());
    CLobbySkin* raw = skin.get();
    EXPECT_TRUE(runUntil(all, [raw] { return raw->GetOnlineSubState() != ONLINE_SUBSTATE_WAITING &&
                                              raw->GetOnlineSubState() != ONLINE_SUBSTATE_IDLE; }));
    EXPECT_EQ(ONLINE_SUBSTATE_SUCCESS, raw->GetOnlineSubState()) << userId;
    return skin;
}

} // namespace

TEST(LobbyEndToEnd, TwoPlayersReachTheMatchServer) {
    CIPhoneSocket::Startup();
    kvtest::ServerProcess server({KV_PYTHON, std::string(KV_TEST_SERVERS_DIR) + "/lobbyserver.py", "--qti", "7",
                                  "--match", "127.0.0.1:" + std::to_string(MATCH_PORT)});
    ASSERT_TRUE(server.running());
    const int port = server.readPort("lobby-server");
    ASSERT_GT(port, 0);
    ASSERT_EQ("ok", server.command("user user-a alice"));
    ASSERT_EQ("ok", server.command("user user-b bob"));

    std::vector<CLobbySkin*> all;
    auto a = loggedIn(port, "user-a", all);
    auto b = loggedIn(port, "user-b", all);
    EXPECT_EQ("alice", a->GetOwnName());
    EXPECT_EQ("bob", b->GetOwnName());

    // A creates a room for the level 1.
    CLobbyParameterAndQuery values(1, {1});
    values.SetParameterValue(0, "1");
    a->ClearAllRoomAndPlayer(true);
    a->SetOnlineState(LOBBY_STATE_CREATE_ROOM, LOBBY_STATE_IN_LOBBY);
    a->IsHandleEventCreatRoom(&values, "4|1", "1|0|1000");
    ASSERT_TRUE(runUntil(all, [&] { return a->GetOnlineState() == LOBBY_STATE_IN_ROOM; }));
    const int roomId = a->GetCurrentRoom()->id;
    EXPECT_GT(roomId, 0);

    // B lists the rooms for that level and joins the one it finds.
    auto condition = std::make_unique<CLobbyParameterAndQuery>(1, std::vector<uint8_t>{1});
    condition->AddQueryCondition(0, 2, "1");
    b->SetSearchCondition(0, 50, 1, std::move(condition));
    b->SetOnlineState(LOBBY_STATE_LIST_ROOMS, LOBBY_STATE_IN_LOBBY);
    b->IsHandleEventFilterRoom_Condition();
    ASSERT_TRUE(runUntil(all, [&] { return b->GetOnlineState() == LOBBY_STATE_ROOMS_LISTED; }));
    ASSERT_EQ(1, b->GetRoomCount());
    EXPECT_EQ("alice", b->GetRoom(0)->masterName);
    EXPECT_EQ("4|1", b->GetRoom(0)->parameter);
    b->SetOnlineState(LOBBY_STATE_JOIN_ROOM, LOBBY_STATE_IN_LOBBY);
    b->IsHandleEventJoinRoom(0, 2, "2|1|1000");
    ASSERT_TRUE(runUntil(all, [&] { return b->GetOnlineState() == LOBBY_STATE_IN_ROOM && a->GetPlayerCount() == 2; }));
    EXPECT_EQ(2, b->GetPlayerCount());
    ASSERT_NE(nullptr, b->GetOwnPlayer());
    EXPECT_EQ("2|1|1000", b->GetOwnPlayer()->parameter);

    // Both ready; A sees B's status.
    for (CLobbySkin* skin : {a.get(), b.get()}) {
        skin->SetOnlineState(LOBBY_STATE_SET_READY, LOBBY_STATE_IN_ROOM);
        skin->IsHandleEventSetReady();
        ASSERT_TRUE(runUntil(all, [skin] { return skin->GetOnlineSubState() == ONLINE_SUBSTATE_SUCCESS; }));
    }
    ASSERT_TRUE(runUntil(all, [&] { return a->GetPlayer(1) && a->GetPlayer(1)->status == 3; }));

    // A launches; both learn where the match runs.
    a->SetOnlineState(LOBBY_STATE_LAUNCH, LOBBY_STATE_IN_ROOM);
    a->IshandleEventLaunch();
    ASSERT_TRUE(runUntil(all, [&] {
        return a->GetOnlineState() == LOBBY_STATE_GAME_SERVER_READY &&
               b->GetOnlineState() == LOBBY_STATE_GAME_SERVER_READY;
    }));
    for (CLobbySkin* skin : {a.get(), b.get()}) {
        EXPECT_EQ("127.0.0.1", skin->GetGameServerAddress());
        EXPECT_EQ(MATCH_PORT, skin->GetGameServerPort());
        EXPECT_EQ(0, skin->GetErrorID());
    }
    EXPECT_NE(std::string::npos, server.command("rooms").find(std::to_string(roomId) + ":alice:2:1"));

    // The same account logs in elsewhere: A is told and closed.
    auto elsewhere = loggedIn(port, "user-a", all);
    ASSERT_TRUE(runUntil(all, [&] { return a->GetErrorID() == CLobbySkin::ERROR_ELSEWHERE; }));
    EXPECT_EQ(ONLINE_SUBSTATE_FAILED, a->GetOnlineSubState());
    EXPECT_STREQ("The same account is logined, occupied by other", a->ShowErrorMSG());
    EXPECT_EQ(KestrelMPLobby::E_CONN_NONE, a->GetLobbyClient()->GetConnectionState());
}
