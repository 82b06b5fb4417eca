/*
 * Drives the lobby observer through its states with scripted server messages, on a fake socket and
 * a fake clock. A test sets a state and its follow-up state, calls the matching handler, queues
 * the server's answer as a frame and runs Update() until it has been taken in. What is then
 * checked is the state, the follow-up state and the substate, or the room and player records, the
 * error and the bytes sent. The fixture logs in first, because the messages under test come after
 * a login.
 */
#include "Online/CLobbySkin.h"

#include "FakeClock.h"
#include "support/CGameLogCapture.h"
#include "FakeLobbySocket.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using kvtest::FakeLobbySocket;
using kvtest::LobbyBody;

namespace {

// Appends one player record: the name twice, the status byte, then the parameter text. It works on
// the caller's body and returns it, so records can be added one after another or a call chained.
LobbyBody& player(LobbyBody& body, const std::string& name, uint8_t status, const std::string& parameter = "1|0|0") {
    return body.str(name).str(name).u8(status).str(parameter);
}

// A room record of the list answers, in the given version.
LobbyBody& room(LobbyBody& body, int id, const std::string& master, int version) {
    body.i32(id).str(master).str(master).u8(4).u8(0).u8(1).u8(1).i32(1).i32(0);
    // The versions build on each other: 0 ends here, 1 adds the parameter text, and 2 adds a list
    // number after it. Room 102 in version 2 therefore carries 1020.
    if (version >= 1)
        body.str("4|1");
    if (version == 2)
        body.i32(id * 10);
    return body;
}

// The lobby observer logged in as "ann" over a fake socket.
struct Skin {
    // Declared before the observer, so the fake time is in place when the observer is built and
    // outlives it. Time limits in the tests count from this 1000.
    kvtest::FakeOnlineClock clock{1000};
    CLobbySkin skin{SLobbyFriendList{}, "socket://127.0.0.1:7000", "user-1", 7, 42, &FakeLobbySocket::make};
    // Null until the constructor has run the connect handler; only then is there a socket to
    // fetch.
    FakeLobbySocket* socket = nullptr;

    Skin() {
        skin.SetOnlineState(LOBBY_STATE_CONNECT, LOBBY_STATE_NONE);
        skin.IsHandleEventConnect();
        socket = FakeLobbySocket::last();
        // Two updates bring the connection up before the first server message is queued.
        skin.Update();
        skin.Update();
        // The login answer is queued only after this message has been worked through. The answer
        // holds a result of 0 and the two own names.
        socket->queue(LobbyBody(2).frame());
        pump();
        socket->queue(LobbyBody(6).i32(0).str("ann").str("Annie").frame());
        pump();
        // Drops the connect and login traffic, so later checks of sent bytes start from nothing.
        socket->takeSent();
    }
    // A handler or a message can need more than one update to take full effect, so the default
    // leaves some to spare. Tests of time limits pass 1 to see what a single update does.
    void pump(int updates = 8) {
        for (int i = 0; i < updates; ++i)
            skin.Update();
    }
    // The message has been read and handled when this returns, so the caller can check the state
    // at once.
    void reply(const LobbyBody& body) {
        socket->queue(body.frame());
        pump();
    }
    // Old rooms and players are cleared first, and the state is set before the handler is called.
    // The answer is a result of 0 followed by the new room's id; the player records are not part
    // of it.
    void createRoom(int id) {
        skin.ClearAllRoomAndPlayer(true);
        skin.SetOnlineState(LOBBY_STATE_CREATE_ROOM, LOBBY_STATE_IN_LOBBY);
        skin.IsHandleEventCreatRoom(nullptr, "4|0", "1|0|0");
        reply(LobbyBody(12).i32(0).i32(id));
    }
    void listRooms(int count, int version = 2) {
        skin.SetOnlineState(LOBBY_STATE_LIST_ROOMS, LOBBY_STATE_IN_LOBBY);
        skin.IsHandleEventFilterRoom_Condition();
        // Each record version has its own answer type: 129 for version 2, 97 for version 1 and 14
        // for version 0. Type and record layout must change together, or the reader would take one
        // field for another.
        LobbyBody body(version == 2 ? 129 : version == 1 ? 97 : 14);
        body.i32(0).i32(count);
        // Ids run from 100 and masters from m0, so a record's position can be told from its
        // content: index 2 is room 102 of m2.
        for (int i = 0; i < count; ++i)
            room(body, 100 + i, "m" + std::to_string(i), version);
        reply(body);
    }
};

} // namespace

TEST(LobbySkin, LoginFillsTheOwnNames) {
    Skin s;
    EXPECT_EQ(ONLINE_SUBSTATE_SUCCESS, s.skin.GetOnlineSubState());
    EXPECT_EQ("ann", s.skin.GetOwnName());
    EXPECT_EQ("Annie", s.skin.GetOwnAlias());
}

// The first name has 16 characters and is refused. The whole login fails with it: the state stays
// at login and no name is kept. The fixture is not used, since it would already have logged in.
TEST(LobbySkin, LoginReplyWithAnOverlongNameFails) {
    kvtest::FakeOnlineClock clock(1000);
    CLobbySkin skin(SLobbyFriendList{}, "socket://127.0.0.1:7000", "user-1", 7, 42, &FakeLobbySocket::make);
    skin.SetOnlineState(LOBBY_STATE_CONNECT, LOBBY_STATE_NONE);
    skin.IsHandleEventConnect();
    FakeLobbySocket* socket = FakeLobbySocket::last();
    socket->queue(LobbyBody(2).frame());
    socket->queue(LobbyBody(6).i32(0).str("sixteen-letters!").str("a").frame());
    // Both messages are already waiting, so these updates have to cover the connect as well as the
    // two answers.
    for (int i = 0; i < 12; ++i)
        skin.Update();
    EXPECT_EQ(LOBBY_STATE_LOGIN, skin.GetOnlineState());
    EXPECT_EQ(ONLINE_SUBSTATE_FAILED, skin.GetOnlineSubState());
    EXPECT_EQ("", skin.GetOwnName());
}

// Each row plays one exchange and names the three values it must end in. A successful request
// moves on to a new state; a refused one stays in the state of the request with the substate
// failed, so the caller can still see what was refused.
TEST(LobbySkin, TransitionTable) {
    struct Case {
        const char* name;
        std::function<void(Skin&)> run;
        LobbyState state;
        LobbyState followUp;
        OnlineSubState status;
    };
    const Case cases[] = {
        {"room list v2", [](Skin& s) { s.listRooms(2); }, LOBBY_STATE_ROOMS_LISTED, LOBBY_STATE_IN_LOBBY,
         ONLINE_SUBSTATE_IDLE},
        {"empty room list", [](Skin& s) { s.listRooms(0); }, LOBBY_STATE_ROOMS_LISTED, LOBBY_STATE_IN_LOBBY,
         ONLINE_SUBSTATE_IDLE},
        {"create room", [](Skin& s) { s.createRoom(5); }, LOBBY_STATE_IN_ROOM, LOBBY_STATE_IN_LOBBY,
         ONLINE_SUBSTATE_IDLE},
        {"create room refused", [](Skin& s) {
             s.skin.ClearAllRoomAndPlayer(true);
             s.skin.SetOnlineState(LOBBY_STATE_CREATE_ROOM, LOBBY_STATE_IN_LOBBY);
             s.skin.IsHandleEventCreatRoom(nullptr, "4|0", "1|0|0");
             // A refusal carries only its code; no room id follows it.
             s.reply(LobbyBody(12).i32(16425));
         }, LOBBY_STATE_CREATE_ROOM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_FAILED},
        {"join room", [](Skin& s) {
             // The join below names its room by index in the list, so a list must have been
             // received first.
             s.listRooms(1, 0);
             s.skin.SetOnlineState(LOBBY_STATE_JOIN_ROOM, LOBBY_STATE_IN_LOBBY);
             s.skin.IsHandleEventJoinRoom(0, 2, "1|0|0");
             LobbyBody body(16);
             // A result of 0 and the number of players come before the player records.
             body.i32(0).i32(2);
             player(body, "m0", 3);
             player(body, "ann", 2);
             s.reply(body);
         }, LOBBY_STATE_IN_ROOM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE},
        {"kick", [](Skin& s) {
             s.createRoom(5);
             LobbyBody joined(17);
             player(joined, "bob", 2);
             // The kick needs someone to name, so bob is brought into the room by a push first.
             s.reply(joined);
             s.skin.SetOnlineState(LOBBY_STATE_KICK, LOBBY_STATE_IN_LOBBY);
             s.skin.IsHandleEventKickOut("bob");
             s.reply(LobbyBody(25).i32(0));
         }, LOBBY_STATE_IN_ROOM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE},
        {"push 44", [](Skin& s) { s.createRoom(5); s.reply(LobbyBody(44)); }, LOBBY_STATE_LAUNCH,
         LOBBY_STATE_IN_ROOM, ONLINE_SUBSTATE_SUCCESS},
        {"push 50 for the room", [](Skin& s) {
             s.createRoom(5);
             s.reply(LobbyBody(44));
             // The address is followed by two shorts, the second being the port, and then the room
             // id. The id equals that of the created room, so the launch goes on to the match
             // server.
             s.reply(LobbyBody(50).str("127.0.0.1").i16(1).i16(7300).i32(5));
         }, LOBBY_STATE_GAME_SERVER_READY, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE},
        {"push 50 for another room", [](Skin& s) {
             s.createRoom(5);
             s.reply(LobbyBody(44));
             // Same message but with room 6 while the player is in room 5: the launch ends as
             // failed instead of using an address meant for others.
             s.reply(LobbyBody(50).str("127.0.0.1").i16(1).i16(7300).i32(6));
         }, LOBBY_STATE_JOIN_ROOM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_FAILED},
        {"leave push naming the player", [](Skin& s) {
             s.createRoom(5);
             // The second name is the player who leaves. Here it is the logged-in player, so the
             // observer itself goes back to the lobby.
             s.reply(LobbyBody(21).str("bob").str("ann"));
         }, LOBBY_STATE_IN_LOBBY, LOBBY_STATE_NONE, ONLINE_SUBSTATE_IDLE},
        {"rejoin into a playing room", [](Skin& s) {
             s.createRoom(5);
             s.skin.OnMPGameOver();
             LobbyBody body(46);
             // The byte 1 before the address marks a game in progress. The answer then already
             // holds address and port, so the observer is ready for the match server without a new
             // launch.
             body.i32(0).str("ann").u8(1).u8(1).u8(4).str("4|0").u8(1).str("127.0.0.1").i16(1).i16(7300).i32(1);
             player(body, "ann", 2);
             s.reply(body);
         }, LOBBY_STATE_GAME_SERVER_READY, LOBBY_STATE_IN_ROOM, ONLINE_SUBSTATE_IDLE},
        {"rejoin into a waiting room", [](Skin& s) {
             s.createRoom(5);
             s.skin.OnMPGameOver();
             LobbyBody body(46);
             // The fields keep their places when nothing is being played: the first zero short
             // stands where the address was, as a string of length 0, then come the two zero
             // shorts and a player count of 0.
             body.i32(0).str("ann").u8(1).u8(1).u8(4).str("4|0").u8(0).i16(0).i16(0).i16(0).i32(0);
             s.reply(body);
         }, LOBBY_STATE_IN_ROOM, LOBBY_STATE_NONE, ONLINE_SUBSTATE_IDLE},
        {"predefined room", [](Skin& s) {
             s.skin.SetOnlineState(LOBBY_STATE_JOIN_ROOM, LOBBY_STATE_IN_LOBBY);
             s.skin.IsHandleEventJoinPredefineRoom("P1", "1|0|0", 4, {});
             // The answer leads straight into the launch state; no separate launch push is needed,
             // unlike in a room the player created.
             s.reply(LobbyBody(104).i32(0).i32(9));
         }, LOBBY_STATE_LAUNCH, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_SUCCESS},
        {"ranked game", [](Skin& s) {
             s.skin.SetOnlineState(LOBBY_STATE_JOIN_ROOM, LOBBY_STATE_IN_LOBBY);
             s.skin.IsHandleEventJoinRankedGame("1|0", "1|0|0", 1);
             LobbyBody body(106);
             // room() returns the body it was given, so the player count can be chained on after
             // the room record. One player record follows, matching that count.
             room(body.i32(0), 9, "bob", 1).i32(1);
             player(body, "ann", 2);
             s.reply(body);
         }, LOBBY_STATE_LAUNCH, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_SUCCESS},
        {"create team", [](Skin& s) {
             s.skin.SetOnlineState(LOBBY_STATE_CREATE_TEAM, LOBBY_STATE_IN_LOBBY);
             s.skin.IsHandleEventCreateTeam(1, "T", 1, "1|0|0", 5);
             s.reply(LobbyBody(108).i32(0).str("T"));
         }, LOBBY_STATE_IN_TEAM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE},
        {"join team", [](Skin& s) {
             s.skin.SetOnlineState(LOBBY_STATE_JOIN_TEAM, LOBBY_STATE_IN_LOBBY);
             s.skin.IsHandleEventJoinTeam("T", "1|0|0", 5);
             LobbyBody body(110);
             // Result, two strings, a number and the count of players; the two records that follow
             // have to agree with the count.
             body.i32(0).str("T").str("x").i32(0).i32(2);
             player(body, "bob", 2);
             player(body, "ann", 2);
             s.reply(body);
         }, LOBBY_STATE_IN_TEAM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE},
        {"join team refused", [](Skin& s) {
             s.skin.SetOnlineState(LOBBY_STATE_JOIN_TEAM, LOBBY_STATE_IN_LOBBY);
             s.skin.IsHandleEventJoinTeam("T", "1|0|0", 5);
             s.reply(LobbyBody(110).i32(16466));
         }, LOBBY_STATE_JOIN_TEAM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_FAILED},
        {"team dropped", [](Skin& s) {
             s.skin.SetOnlineState(LOBBY_STATE_CREATE_TEAM, LOBBY_STATE_IN_LOBBY);
             s.skin.IsHandleEventCreateTeam(1, "T", 1, "1|0|0", 5);
             s.reply(LobbyBody(108).i32(0).str("T"));
             // The push has no fields. It alone ends the team and returns the observer to the
             // lobby.
             s.reply(LobbyBody(117));
         }, LOBBY_STATE_IN_LOBBY, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE},
        {"team game room pushed", [](Skin& s) {
             // Nothing was requested here: the push itself puts the observer into the join state.
             // It stays waiting because this row sends no further answer.
             LobbyBody body(122);
             room(body, 9, "bob", 1);
             s.reply(body);
         }, LOBBY_STATE_JOIN_ROOM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_WAITING},
        {"orderly disconnect", [](Skin& s) {
             s.skin.SetOnlineState(LOBBY_STATE_DISCONNECT, LOBBY_STATE_NONE);
             s.skin.IsHandleDisconnect();
             s.reply(LobbyBody(4));
         }, LOBBY_STATE_NONE, LOBBY_STATE_NONE, ONLINE_SUBSTATE_IDLE},
    };
    for (const Case& c : cases) {
        // A new login for each row, so no state, error or queued byte carries over from the row
        // before.
        Skin s;
        c.run(s);
        EXPECT_EQ(c.state, s.skin.GetOnlineState()) << c.name;
        EXPECT_EQ(c.followUp, s.skin.GetFollowUpState()) << c.name;
        EXPECT_EQ(c.status, s.skin.GetOnlineSubState()) << c.name;
    }
}

TEST(LobbySkin, RecordsMirrorTheLobby) {
    Skin s;
    // A list claiming more rooms than fit keeps the first 50.
    s.listRooms(60, 0);
    EXPECT_EQ(50, s.skin.GetRoomCount());
    // Ids start at 100, so the fiftieth room is 149; the ten records after it are dropped.
    EXPECT_EQ(149, s.skin.GetRoom(49)->id);
    s.listRooms(3, 2);
    ASSERT_EQ(3, s.skin.GetRoomCount());
    EXPECT_EQ("m2", s.skin.GetRoom(2)->masterName);
    EXPECT_EQ("4|1", s.skin.GetRoom(2)->parameter);
    EXPECT_EQ(1020, s.skin.GetRoom(2)->listNumber);
    // An index equal to the count gives null, which callers have to check for.
    EXPECT_EQ(nullptr, s.skin.GetRoom(3));

    // A room of two: the third player's push changes nothing; a status
    // push and a parameter push reach the named player.
    s.createRoom(5);
    // The creator is entered as the first player although the answer to the create request held no
    // player record.
    ASSERT_EQ(1, s.skin.GetPlayerCount());
    EXPECT_EQ(s.skin.GetPlayer(0), s.skin.GetOwnPlayer());
    // Writes into the observer's own record to make the room full with two players; the created
    // room's answer sets no such limit.
    const_cast<SLobbyRoomInfo*>(s.skin.GetCurrentRoom())->maxPlayers = 2;
    LobbyBody bob(47);
    player(bob, "bob", 2);
    s.reply(bob);
    LobbyBody carl(47);
    player(carl, "carl", 2);
    s.reply(carl);
    ASSERT_EQ(2, s.skin.GetPlayerCount());
    EXPECT_EQ("bob", s.skin.GetPlayer(1)->name);
    s.reply(LobbyBody(41).str("bob").str("bob").u8(3));
    EXPECT_EQ(3, s.skin.GetPlayer(1)->status);
    s.reply(LobbyBody(38).str("bob").str("").str("2|1|900"));
    EXPECT_EQ("2|1|900", s.skin.GetPlayer(1)->parameter);
    // Status 4 marks a spectator. Spectators are kept apart from the players, so dan is taken in
    // although both seats are filled.
    LobbyBody watcher(47);
    player(watcher, "dan", 4);
    s.reply(watcher);
    EXPECT_EQ(1u, s.skin.GetSpectatorCount());

    // Ready only from the status 2, once.
    s.socket->takeSent();
    s.skin.SetOnlineState(LOBBY_STATE_SET_READY, LOBBY_STATE_IN_ROOM);
    s.skin.IsHandleEventSetReady();
    // The request asks for status 3; the player's own record is checked for it after the answer
    // with result 0 has arrived.
    EXPECT_EQ(LobbyBody(39).u8(3).frame(), s.socket->takeSent());
    s.reply(LobbyBody(40).i32(0));
    EXPECT_EQ(3, s.skin.GetOwnPlayer()->status);
    // The status is now 3, so this second request sends nothing and falls back to idle instead of
    // waiting for an answer that would not come.
    s.skin.SetOnlineState(LOBBY_STATE_SET_READY, LOBBY_STATE_IN_ROOM);
    s.skin.IsHandleEventSetReady();
    EXPECT_TRUE(s.socket->takeSent().empty());
    EXPECT_EQ(ONLINE_SUBSTATE_IDLE, s.skin.GetOnlineSubState());

    // The master leaves: bob becomes master and leaves the table.
    s.reply(LobbyBody(21).str("bob").str("bob"));
    EXPECT_EQ(1, s.skin.GetPlayerCount());
    // The second name is again the one who leaves, and it is looked up among the spectators too.
    // The first name is the room's master, which makes the logged-in player master here.
    s.reply(LobbyBody(21).str("ann").str("dan"));
    EXPECT_EQ(0u, s.skin.GetSpectatorCount());
    EXPECT_EQ(CLobbySkin::E_ROLE_MASTER, s.skin.GetRoomRole());
}

// A launch may take 30000 ms from the launch push; one millisecond more sets the launch error.
// Each block has its own fixture, so the second starts with a fresh clock and no error.
TEST(LobbySkin, LaunchLimitAndGameServer) {
    {
        Skin s;
        s.createRoom(5);
        s.reply(LobbyBody(44));
        s.clock.set(1000 + 30000);
        // At exactly 30000 ms the launch is still allowed, so the limit is strict.
        s.pump(1);
        EXPECT_EQ(0, s.skin.GetErrorID());
        s.clock.set(1000 + 30001);
        s.pump(1);
        EXPECT_EQ(CLobbySkin::ERROR_LAUNCH, s.skin.GetErrorID());
        EXPECT_EQ(ONLINE_SUBSTATE_FAILED, s.skin.GetOnlineSubState());
        EXPECT_STREQ("Failed when launch game", s.skin.ShowErrorMSG());
        // Back from the failed launch: the room is left.
        s.socket->takeSent();
        // Going back after this failure keeps the connection and only leaves the room, which is
        // why a leave frame is sent.
        s.skin.IsHandleEventBack(false);
        EXPECT_EQ(LOBBY_STATE_LEAVE_ROOM, s.skin.GetOnlineState());
        EXPECT_EQ(LobbyBody(19).frame(), s.socket->takeSent());
    }
    {
        Skin s;
        s.createRoom(5);
        s.reply(LobbyBody(44));
        s.clock.set(1000 + 29000);
        s.reply(LobbyBody(50).str("10.0.0.9").i16(2).i16(-2).i32(5));
        EXPECT_EQ(LOBBY_STATE_GAME_SERVER_READY, s.skin.GetOnlineState());
        EXPECT_EQ("10.0.0.9", s.skin.GetGameServerAddress());
        // The port travels as a signed short but is read as unsigned: -2 becomes 65536 - 2 =
        // 65534. Without that, ports above 32767 would come out negative.
        EXPECT_EQ(65534, s.skin.GetGameServerPort());
        // Well past the launch limit, but the address arrived after 29000 ms and ended the wait,
        // so no error may appear.
        s.clock.set(1000 + 40000);
        s.pump(1);
        EXPECT_EQ(0, s.skin.GetErrorID());
    }
}

TEST(LobbySkin, GameServerPushForAnotherRoom) {
    // Starts before the fixture, so the log of the whole login, where the user id is in use, is
    // covered by the check at the end.
    CGameLogCapture log;
    Skin s;
    s.createRoom(5);
    s.reply(LobbyBody(44));
    s.reply(LobbyBody(50).str("127.0.0.1").i16(1).i16(7300).i32(6));
    EXPECT_EQ(CLobbySkin::ERROR_LAUNCH, s.skin.GetErrorID());
    EXPECT_EQ(CLobbySkin::E_LOBBY_ROOM_GONE, s.skin.IsLobbyError());
    EXPECT_TRUE(log.contains("Room ID Error."));
    // The account's user id never reaches the log.
    EXPECT_FALSE(log.contains("user-1"));
}

TEST(LobbySkin, SecondLoginElsewhereKeepsItsError) {
    Skin s;
    s.createRoom(5);
    s.reply(LobbyBody(80).str(""));
    EXPECT_EQ(CLobbySkin::ERROR_ELSEWHERE, s.skin.GetErrorID());
    EXPECT_EQ(ONLINE_SUBSTATE_FAILED, s.skin.GetOnlineSubState());
    EXPECT_EQ(KestrelMPLobby::E_CONN_NONE, s.skin.GetLobbyClient()->GetConnectionState());
    // A network error reported afterwards must not replace the reason already set; otherwise the
    // player would read about a lost connection instead of the second login.
    s.skin.OnMPNetworkError(-2);
    EXPECT_EQ(CLobbySkin::ERROR_ELSEWHERE, s.skin.GetErrorID());
    EXPECT_EQ(CLobbySkin::E_LOBBY_LOST, s.skin.IsLobbyError());
    s.skin.IsHandleEventBack(false);
    // Going back from a lost lobby drops the client altogether, so code that runs after it has to
    // expect null.
    EXPECT_EQ(nullptr, s.skin.GetLobbyClient());
    EXPECT_EQ(LOBBY_STATE_NONE, s.skin.GetOnlineState());
}

TEST(LobbySkin, UpdateInTheNoneStateLeavesTheClientAlone) {
    Skin s;
    s.skin.SetOnlineState(LOBBY_STATE_NONE, LOBBY_STATE_NONE);
    s.socket->queue(LobbyBody(44).frame());
    s.pump();
    EXPECT_EQ(LOBBY_STATE_NONE, s.skin.GetOnlineState());
    // The frame is two length bytes plus six bytes of message, and all eight are still waiting
    // although the connection was up.
    EXPECT_EQ(8u, s.socket->inbound.size()) << "nothing was read";
}

// Pins the kind and the text for each code. The text alone does not show whether there is an
// error: 0 and 16433 have kind 0, yet share the fallback text with 40 and 50, which have kind 1.
// Similar codes can also differ in kind: 16398, a full room, gives 3, while 16399, a destroyed
// one, gives 2.
TEST(LobbySkin, ErrorTables) {
    struct Case {
        int code;
        int kind;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "unknow error message."},
        {16433, 0, "unknow error message."},
        {41, 1, "Request Time Out"},
        {-2, 1, "Lost the connect, please login again"},
        {40, 1, "unknow error message."},
        {50, 1, "unknow error message."},
        {16385, 1, "Undefined parameter value in respone"},
        {16398, 3, "This room is full or locked"},
        {16399, 2, "This room has been destroyed"},
        {16403, 1, "Lost the connect, please login again"},
        {16409, 1, "This function is provide for master"},
        {16416, 3, "Wait a moment, not all player ready"},
        {16417, 2, "Failed when launch game"},
        {16418, 1, "First you must join into a room"},
        {16422, 1, "This function is provide for player"},
        {16425, 2, "Failed when create room "},
        {16430, 3, "This room is full or locked"},
        {16432, 2, "This room has been destroyed"},
        {16434, 1, "Lost the connect, please login again"},
        {16464, 1, "The same account is logined, occupied by other"},
        {16466, 3, "This team not exist"},
        {16467, 3, "This team is full"},
        {16468, 3, "You are not team lead"},
        {16469, 3, "This team is offline."},
        {16512, 2, "Failed when launch game"},
    };
    // Never connected: the tables depend only on the error id. The one observer serves all rows
    // because each call replaces the id set before.
    CLobbySkin skin(SLobbyFriendList{}, "socket://127.0.0.1:7000", "u", 7, 1, &FakeLobbySocket::make);
    for (const Case& c : cases) {
        skin.SetErrorID(c.code);
        EXPECT_EQ(c.kind, skin.IsLobbyError()) << c.code;
        EXPECT_STREQ(c.text, skin.ShowErrorMSG()) << c.code;
    }
}
