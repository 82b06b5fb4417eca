/*
 * Drives a KestrelMPLobby over a fake socket and checks the bytes it sends, the events it raises
 * and the states it ends in. Most tests start from Client, which takes the lobby through connect,
 * hello and, if asked, login, then clears what that left behind. A test then calls a request,
 * compares the bytes taken from the socket or queues a reply frame, and runs Update so that the
 * reply reaches the recording observer. Time comes from a fake clock, so the time-outs need no
 * real waiting. A configuration folder has to be written before the lobby is built, since the
 * lobby takes its address and game id from it by the end of construction.
 */
#include "Online/CLobbyParameterAndQuery.h"
#include "Online/KestrelMPLobby.h"

#include "FakeClock.h"
#include "FakeLobbySocket.h"
#include "LobbyConfigFolder.h"
#include "writers/OnlineConfigWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using kvtest::FakeLobbySocket;
using kvtest::LobbyBody;
using Bytes = std::vector<uint8_t>;

namespace {

// Turns every callback into a short string, so one vector comparison checks which events came, in
// what order, how often and with what code.
struct RecordingObserver : KestrelMPBaseObserver {
    std::vector<std::string> events;
    std::string lastText;
    void add(const std::string& e) { events.push_back(e); }
    void OnMPNetworkError(int code) override { add("network " + std::to_string(code)); }
    void OnMPFunctionError(const char* text, int code) override {
        // A null text is stored as an empty string, because assigning a null pointer to
        // std::string is undefined.
        lastText = text ? text : "";
        add("function " + std::to_string(code));
    }
    void OnMPEstablishConnectionSuccess() override { add("established"); }
    void OnMPDisconnectSuccess() override { add("disconnected"); }
    void OnMPLoginSuccess(DataPacketLobby* p) override {
        std::string name;
        // Reading a string here also checks that the packet arrives positioned at the name, past
        // the result code.
        p->getShortLenString(name);
        add("login " + name);
    }
    void OnMPCreateSessionSuccess(DataPacketLobby*) override { add("created"); }
    void OnMPListSessionSuccess(DataPacketLobby*, LobbyVersion v) override { add("list " + std::to_string(v)); }
    void OnMPJoinSessionSuccess(DataPacketLobby*) override { add("joined"); }
    void OnMPLeaveSessionSuccess() override { add("left"); }
    void OnMPKickOutPlayerSuccess() override { add("kicked"); }
    void OnMPStartGameSuccess(DataPacketLobby*) override { add("launched"); }
    void OnMPSetParamSuccess(int type) override { add("set " + std::to_string(type)); }
    void OnMPProcessPushMessages(DataPacketLobby*, int type) override { add("push " + std::to_string(type)); }
    void OnMPGetLobbyInfo(DataPacketLobby*) override { add("info"); }
    void OnMPAutoMatchRequeset(int result) override { add("auto " + std::to_string(result)); }
    void OnMPStartGameAsTeamSessionSuccess() override { add("start team"); }
    void OnMPPushTeamGameRoomSessionSuccess(DataPacketLobby*) override { add("team room"); }
};

// A body starts with the markers 1, 2 and a four-byte type; the frame puts a two-byte length in
// front. The tables below can therefore list bodies without counting bytes.
Bytes frame(const Bytes& body) { return kvtest::lobbyFrame(body); }

// "oconf.bar" from its writer.
std::string onlineConfig(int qti, const std::string& lobby, const std::vector<int>& parameterTypes) {
    kvwriters::SOnlineConfig config;
    config.qti = qti;
    config.lobbyAddress = lobby;
    config.roomParameterTypes = parameterTypes;
    std::string text;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(kvwriters::ECS_OK, kvwriters::writeOnlineConfig(config, text));
    return text;
}

// A client on a fake socket, connected (and logged in when asked).
struct Client {
    // The member order matters. The clock must stand at 5000 and the observer must exist before
    // the lobby that uses them is built, and destruction in reverse order takes the lobby down
    // first.
    kvtest::FakeOnlineClock clock{5000};
    RecordingObserver observer;
    KestrelMPLobby lobby{&observer, "socket://127.0.0.1:7000", &FakeLobbySocket::make};
    // Borrowed, never deleted here. A disconnect ends the socket's life, so a test must not use
    // this pointer afterwards.
    FakeLobbySocket* socket = nullptr;

    // Brings the lobby to connected, or to logged in, by playing the server's side: type 2 answers
    // the hello, type 6 with code 0 answers the login.
    explicit Client(bool login) {
        lobby.mpSendEstablishConnection();
        // Fetched after the establish call, which is what makes the socket through the factory
        // passed to the lobby.
        socket = FakeLobbySocket::last();
        // Two updates take the client through the connect and the sending of its hello; the answer
        // is queued only after that.
        lobby.Update();
        lobby.Update();
        socket->queue(LobbyBody(2).frame());
        pump();
        if (login) {
            lobby.mpSendLobbyLogin(7, "u1", 2, 0);
            socket->queue(LobbyBody(6).i32(0).str("ann").str("Ann").frame());
            pump();
        }
        // Drops the handshake bytes and events, so that a test sees only what its own request
        // causes.
        socket->takeSent();
        observer.events.clear();
    }
    // Enough updates for the queued frames to be read and dispatched.
    void pump(int updates = 6) {
        for (int i = 0; i < updates; ++i)
            lobby.Update();
    }
};

} // namespace

// Follows one connection from address parsing through hello and its answer to the disconnect,
// including what is refused before a login.
TEST(LobbyClient, ConnectsAndLogsIn) {
    kvtest::FakeOnlineClock clock(100);
    RecordingObserver observer;
    KestrelMPLobby lobby(&observer, "socket://127.0.0.1:7000", &FakeLobbySocket::make);
    EXPECT_EQ("127.0.0.1", lobby.GetServerHost());
    EXPECT_EQ(7000, lobby.GetServerPort());
    lobby.mpSendEstablishConnection();
    FakeLobbySocket* socket = FakeLobbySocket::last();
    lobby.Update();
    lobby.Update();
    const Bytes hello = socket->takeSent();
    // The length field 0x000A counts the ten bytes after itself, so the whole frame is 2 + 10 = 12
    // bytes.
    ASSERT_EQ(12u, hello.size());
    // Only the length, the markers and type 1 are compared; the last four bytes are left open.
    EXPECT_EQ((Bytes{0x00, 0x0A, 0x01, 0x02, 0, 0, 0, 1}), Bytes(hello.begin(), hello.begin() + 8));
    EXPECT_TRUE(lobby.IsWaiting());
    socket->queue(LobbyBody(2).frame());
    for (int i = 0; i < 4; ++i)
        lobby.Update();
    EXPECT_EQ(std::vector<std::string>{"established"}, observer.events);
    EXPECT_EQ(KestrelMPLobby::E_CONN_CONNECTED, lobby.GetConnectionState());
    EXPECT_FALSE(lobby.IsWaiting());

    // A second establish while connected answers at once and sends nothing.
    lobby.mpSendEstablishConnection();
    // The second event is another answer to the establish call, raised without an update.
    EXPECT_EQ(2u, observer.events.size());
    EXPECT_TRUE(socket->takeSent().empty());

    // Before the login every other request is refused with 50.
    lobby.mpSendLeaveLobby();
    EXPECT_EQ("network 50", observer.events.back());
    EXPECT_TRUE(socket->takeSent().empty());

    // After a disconnect the ping thread is gone with the connection.
    lobby.mpDisconnect();
    EXPECT_FALSE(lobby.HasPingThread());
    EXPECT_EQ(-1, lobby.GetPingValue());
    // The local pointer is not cleared by a disconnect and was used above, so this check really
    // rests on last() having become null.
    EXPECT_TRUE(socket == nullptr || FakeLobbySocket::last() == nullptr);
}

// A socket that fails to connect and an address that cannot be parsed end in the same code, so an
// observer needs only one path for both.
TEST(LobbyClient, ConnectFailureReportsMinusTwo) {
    kvtest::FakeOnlineClock clock(0);
    RecordingObserver observer;
    KestrelMPLobby lobby(&observer, "socket://127.0.0.1:7000", &FakeLobbySocket::make);
    lobby.mpSendEstablishConnection();
    // Set between the establish call and the first update, because the connection attempt is made
    // during Update.
    FakeLobbySocket::last()->connectFails = true;
    // Stops at the first event, so the loop does not depend on which update notices the failure.
    for (int i = 0; i < 3 && observer.events.empty(); ++i)
        lobby.Update();
    EXPECT_EQ(std::vector<std::string>{"network -2"}, observer.events);
    EXPECT_EQ(-2, lobby.GetLastError());

    RecordingObserver noAddress;
    KestrelMPLobby nowhere(&noAddress, "not an address", &FakeLobbySocket::make);
    nowhere.mpSendEstablishConnection();
    for (int i = 0; i < 3 && noAddress.events.empty(); ++i)
        nowhere.Update();
    EXPECT_EQ(std::vector<std::string>{"network -2"}, noAddress.events);
}

// Each row lists a request, the body it must produce, the status it leaves and whether the client
// then waits for an answer. Numbers go out with the high byte first, as in 1200 sent as 0, 0,
// 0x04, 0xB0, and texts follow a two-byte length.
TEST(LobbyClient, RequestBytesAndTheirStatus) {
    kvtest::LobbyConfigFolder folder;
    // Two parameter types, to match the two-parameter sets below. Written before any Client
    // exists, because the lobby picks up its configuration when it is built.
    folder.write(onlineConfig(0, "", {1, 1}));
    CLobbyParameterAndQuery set(2, {1, 1});
    // Only the first parameter gets a value, so the set is written as 1, 0, 1, 0, 1, '2'. The last
    // three bytes are a length of 1 and the character.
    set.SetParameterValue(0, "2");
    // A set without values is written as a single 0, the same byte that a null set gives in the
    // room requests.
    const CLobbyParameterAndQuery empty(2, {1, 1});
    // Names packed one after the other, each behind a two-byte length: 2 + 2 bytes for "ab" and 2
    // + 1 for "c" make the 7 passed as the size. The number of names is passed separately.
    const std::vector<uint8_t> friends = {0x00, 0x02, 'a', 'b', 0x00, 0x01, 'c'};
    // The status and waiting flag are read straight after the send, before any reply.
    struct Case {
        const char* name;
        std::function<void(KestrelMPLobby&)> send;
        Bytes body; // markers, type and fields
        int status;
        bool waiting;
    };
    const int none = KestrelMPLobby::E_REQ_NONE;
    const Case cases[] = {
        {"login", [](KestrelMPLobby& l) { l.mpSendLobbyLogin(7, "u1", 2, 1); },
         {1, 2, 0, 0, 0, 5, 0, 0, 0, 7, 0, 2, 'u', '1', 1}, 1, true},
        {"create room without parameters", [](KestrelMPLobby& l) {
             // The 4 is sent as the two bytes 0, 4, and the null set still takes up one byte, the
             // closing 0.
             l.mpSendCreateLobby(7, "ann", 1, 1, 4, "4|0", 3, "1|0|0", 5, nullptr); },
         {1, 2, 0, 0, 0, 11, 0, 3, 'a', 'n', 'n', 1, 1, 0, 4, 0, 3, '4', '|', '0', 0, 5, '1', '|', '0', '|', '0', 0},
         5, true},
        {"create room with parameters", [&](KestrelMPLobby& l) {
             // A null text is sent with length zero, the bytes 0, 0, so the fields after it keep
             // their place.
             l.mpSendCreateLobby(7, "ann", 1, 0, 2, nullptr, 0, nullptr, 0, &set); },
         {1, 2, 0, 0, 0, 11, 0, 3, 'a', 'n', 'n', 1, 0, 0, 2, 0, 0, 0, 0, 1, 0, 1, 0, 1, '2'}, 5, true},
        {"room list v2, offset and size mended", [](KestrelMPLobby& l) {
             // An offset of -5 is sent as 0 and a size of 0 as 1, so the bytes after 42 are 1 and
             // then four zeros.
             l.mpSendGetLobbyList(7, 42, -5, 0, nullptr, 1, 2); },
         {1, 2, 0, 0, 0, 128, 0, 0, 0, 42, 1, 0, 0, 0, 0, 0, 1}, 11, true},
        {"room list v0 with conditions", [&](KestrelMPLobby& l) { l.mpSendGetLobbyList(7, 1, 3, 50, &set, 1, 0); },
         {1, 2, 0, 0, 0, 13, 0, 0, 0, 1, 50, 0, 0, 0, 3, 1, 0, 1, 0, 1, '2', 1}, 11, true},
        {"room list v1, empty conditions", [&](KestrelMPLobby& l) { l.mpSendGetLobbyList(7, 1, 0, 9, &empty, 0, 1); },
         {1, 2, 0, 0, 0, 96, 0, 0, 0, 1, 9, 0, 0, 0, 0, 0, 0}, 11, true},
        {"join room", [](KestrelMPLobby& l) { l.mpSendJoinLobby(9, 2, "1|0", 3); },
         {1, 2, 0, 0, 0, 15, 0, 0, 0, 9, 2, 0, 3, '1', '|', '0'}, 14, true},
        {"leave room", [](KestrelMPLobby& l) { l.mpSendLeaveLobby(); }, {1, 2, 0, 0, 0, 19}, 3, true},
        {"cancel ranked is a leave", [](KestrelMPLobby& l) { l.mpSendCancelRankedGameRequest(); },
         {1, 2, 0, 0, 0, 19}, 3, true},
        {"room details", [](KestrelMPLobby& l) { l.mpSendGetLobbyInfo(0x0102); }, {1, 2, 0, 0, 0, 22, 0, 0, 1, 2}, 13,
         true},
        {"kick", [](KestrelMPLobby& l) { l.mpSendKickOut("bob"); }, {1, 2, 0, 0, 0, 24, 0, 3, 'b', 'o', 'b'}, 6, true},
        {"game parameter without a set", [](KestrelMPLobby& l) { l.mpSendSetGameParameter("4|1", 3, nullptr); },
         {1, 2, 0, 0, 0, 33, 0, 3, '4', '|', '1'}, 8, true},
        {"game parameter with an empty set", [&](KestrelMPLobby& l) { l.mpSendSetGameParameter("4|1", 3, &empty); },
         {1, 2, 0, 0, 0, 33, 0, 3, '4', '|', '1', 0}, 8, true},
        {"player parameter", [](KestrelMPLobby& l) { l.mpSendSetUserParameter("2|1", 3); },
         {1, 2, 0, 0, 0, 36, 0, 3, '2', '|', '1'}, 7, true},
        {"ready", [](KestrelMPLobby& l) { l.mpSendSetPlayerStatus(3); }, {1, 2, 0, 0, 0, 39, 3}, 4, true},
        {"launch", [](KestrelMPLobby& l) { l.mpSendLaunchLobbyGame(); }, {1, 2, 0, 0, 0, 42}, 9, true},
        {"rejoin", [](KestrelMPLobby& l) { l.mpSendRejoinLobby(0); }, {1, 2, 0, 0, 0, 45, 0, 0, 0, 0}, 15, true},
        {"rooms by name v1", [](KestrelMPLobby& l) { l.mpSendGetLobbyForName("ann", 3, 1); },
         {1, 2, 0, 0, 0, 97, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 'a', 'n', 'n'}, 10, true},
        {"rooms of friends v0", [&](KestrelMPLobby& l) {
             // Version 0 ends with the packed names. The set passed in adds no bytes, unlike in
             // the room list.
             l.mpSendGetLobbyForFriend(42, 1, 2, friends.data(), 7, &set, 1, 0); },
         {1, 2, 0, 0, 0, 54, 0, 0, 0, 42, 2, 0, 0, 0, 0, 1, 2, 0, 2, 'a', 'b', 0, 1, 'c'}, 12, true},
        {"rooms of friends v2 without names", [](KestrelMPLobby& l) {
             // In version 2 two more bytes, 0 and 1, follow the zero count of names.
             l.mpSendGetLobbyForFriend(42, 1, 0, nullptr, 0, nullptr, 1, 2); },
         {1, 2, 0, 0, 0, 132, 0, 0, 0, 42, 0, 0, 0, 0, 0, 1, 0, 0, 1}, 12, true},
        {"automatic match", [](KestrelMPLobby& l) { l.mpSendAutoMatchRequest("4|0", 3, "1|0", 3, 1200, 100, 10); },
         {1, 2, 0, 0, 0, 56, 0, 3, '4', '|', '0', 0xFF, 0xFF, 0xFF, 0xFF, 0, 3, '1', '|', '0', 0, 0, 0x04, 0xB0, 0, 0,
          0, 100, 0, 10},
         none, false},
        {"cancel automatic match", [](KestrelMPLobby& l) { l.mpSendCancelAutoMatchRequest(); }, {1, 2, 0, 0, 0, 74},
         17, true},
        {"player counters", [](KestrelMPLobby& l) { l.mpSendGetPlayerCounter(); }, {1, 2, 0, 0, 0, 101}, 2, true},
        {"predefined room", [](KestrelMPLobby& l) { l.mpSendJoinPredefinedLobby("P1", 2, "1|0", 3, 4, {{0, "3"}}); },
         {1, 2, 0, 0, 0, 103, 0, 2, 'P', '1', 0, 3, '1', '|', '0', 0, 4, 1, 0, 2, 0, 1, '3', 1, 0, 1, 0, 1, '3'}, 14,
         true},
        {"ranked game", [](KestrelMPLobby& l) { l.mpSendJoinRankedGameRequest("4|0", 3, nullptr, 0, 1); },
         {1, 2, 0, 0, 0, 105, 0, 3, '4', '|', '0', 0, 0, 0, 1}, none, false},
        {"create team", [](KestrelMPLobby& l) { l.mpSendCreateTeam("T", 1, "1|0", 3, 2); },
         {1, 2, 0, 0, 0, 107, 0, 1, 'T', 0, 3, '1', '|', '0', 0, 2}, 2, false},
        {"join team", [](KestrelMPLobby& l) { l.mpSendJoinTeam("T", "1|0", 3); },
         {1, 2, 0, 0, 0, 109, 0, 3, '1', '|', '0', 0, 1, 'T'}, 2, false},
        {"leave team", [](KestrelMPLobby& l) { l.mpSendLeaveTeam(); }, {1, 2, 0, 0, 0, 114}, 2, false},
        {"start as single players, no sets", [](KestrelMPLobby& l) {
             // Each missing set is written as its own 0, so two zeros close the body.
             l.mpSendStartGameAsSingle("1|0", 3, "4|0", 3, 4, nullptr, nullptr); },
         {1, 2, 0, 0, 0, 120, 0, 3, '1', '|', '0', 0, 3, '4', '|', '0', 0, 4, 0, 0}, 2, false},
        {"start as teams, both sets", [&](KestrelMPLobby& l) {
             // Both sets are written in full one after the other, six bytes each, behind two empty
             // texts and the number 4.
             l.mpSendStartGameAsTeam(nullptr, 0, nullptr, 0, 4, &set, &set); },
         {1, 2, 0, 0, 0, 118, 0, 0, 0, 0, 0, 4, 1, 0, 1, 0, 1, '2', 1, 0, 1, 0, 1, '2'}, 2, false},
    };
    for (const Case& c : cases) {
        // A new client for each row, so no status or waiting flag carries over from the request
        // before.
        Client client(true);
        c.send(client.lobby);
        // Nothing is pumped in between, so the send call itself has to write the whole frame to
        // the socket.
        EXPECT_EQ(frame(c.body), client.socket->takeSent()) << c.name;
        EXPECT_EQ(c.status, client.lobby.GetRequestStatus()) << c.name;
        EXPECT_EQ(c.waiting, client.lobby.IsWaiting()) << c.name;
        EXPECT_TRUE(client.observer.events.empty()) << c.name;
    }

    // Refused arguments send nothing.
    Client client(true);
    // The refusals reach the observer from within the call, as function errors 54 and 98, without
    // an update.
    client.lobby.mpSendJoinRankedGameRequest("4|0", 3, nullptr, 0, 4);
    client.lobby.mpSendJoinTeam(nullptr, "1|0", 3);
    EXPECT_TRUE(client.socket->takeSent().empty());
    EXPECT_EQ((std::vector<std::string>{"function 54", "function 98"}), client.observer.events);
}

// An answer counts only if it fits the request status at the time. Rows with no events show
// answers that are dropped without an error. A logged-in client starts in connection state 2, so a
// 2 in the last column means that nothing moved it.
TEST(LobbyClient, ResponsesUnderTheRequestStatus) {
    struct Case {
        const char* name;
        std::function<void(KestrelMPLobby&)> request;
        Bytes reply;
        std::vector<std::string> events;
        int connectionState;
    };
    const Case cases[] = {
        {"create room", [](KestrelMPLobby& l) {
             // The first number of an answer is its result code. Zero gives the success event; in
             // the next row 16425 gives a function error, yet the connection state becomes 3 in
             // both.
             l.mpSendCreateLobby(7, "ann", 1, 1, 4, nullptr, 0, nullptr, 0, nullptr); },
         LobbyBody(12).i32(0).i32(3).frame(), {"created"}, 3},
        {"create room refused keeps room state and master flag",
         [](KestrelMPLobby& l) { l.mpSendCreateLobby(7, "ann", 1, 1, 4, nullptr, 0, nullptr, 0, nullptr); },
         LobbyBody(12).i32(16425).frame(), {"function 16425"}, 3},
        {"list answer v1 under the list status", [](KestrelMPLobby& l) {
             // The version handed to the observer follows from the type of the answer: 97 gives
             // "list 1" here, and 133 gives "list 2" for the friends request.
             l.mpSendGetLobbyList(7, 1, 0, 50, nullptr, 1, 1); },
         LobbyBody(97).i32(0).i32(0).frame(), {"list 1"}, 2},
        {"list answer to a name search is dropped", [](KestrelMPLobby& l) { l.mpSendGetLobbyForName("a", 1, 2); },
         LobbyBody(129).i32(0).i32(0).frame(), {}, 2},
        {"friends answer v2", [](KestrelMPLobby& l) { l.mpSendGetLobbyForFriend(1, 1, 0, nullptr, 0, nullptr, 1, 2); },
         LobbyBody(133).i32(0).i32(0).frame(), {"list 2"}, 2},
        {"join", [](KestrelMPLobby& l) { l.mpSendJoinLobby(1, 2, nullptr, 0); }, LobbyBody(16).i32(0).i32(0).frame(),
         {"joined"}, 3},
        {"kick answer without its code is a broken message", [](KestrelMPLobby& l) { l.mpSendKickOut("b"); },
         LobbyBody(25).frame(), {"network 40"}, 2},
        {"ready", [](KestrelMPLobby& l) { l.mpSendSetPlayerStatus(3); }, LobbyBody(40).i32(0).frame(), {"set 40"}, 2},
        {"status answer of the wrong kind", [](KestrelMPLobby& l) { l.mpSendSetPlayerStatus(3); },
         LobbyBody(37).i32(0).frame(), {}, 2},
        {"launch", [](KestrelMPLobby& l) { l.mpSendLaunchLobbyGame(); }, LobbyBody(43).i32(0).frame(), {"launched"}, 5},
        {"automatic match still queued", [](KestrelMPLobby& l) {
             // A non-zero code is not a function error for this answer. 16433 is passed on through
             // the automatic match event, and the connection state still moves to 3.
             l.mpSendAutoMatchRequest(nullptr, 0, nullptr, 0, 1, 2, 3); },
         LobbyBody(57).i32(16433).frame(), {"auto 16433"}, 3},
        {"automatic match answer without a request", [](KestrelMPLobby&) {}, LobbyBody(57).i32(0).frame(), {}, 2},
        {"push 44 launches", [](KestrelMPLobby&) {}, LobbyBody(44).frame(), {"push 44"}, 5},
        {"start as team waits for the room", [](KestrelMPLobby& l) {
             // Success here leaves the connection state at 2, unlike the launch answer, which
             // moves it to 5.
             l.mpSendStartGameAsTeam(nullptr, 0, nullptr, 0, 4, nullptr, nullptr); },
         LobbyBody(119).i32(0).frame(), {"start team"}, 2},
        {"unknown type", [](KestrelMPLobby&) {}, LobbyBody(999).frame(), {}, 2},
        {"a frame too short for its type", [](KestrelMPLobby&) {}, kvtest::lobbyFrame({1, 2, 0}), {"network 40"}, 2},
    };
    for (const Case& c : cases) {
        Client client(true);
        c.request(client.lobby);
        // Queued after the request, because the same frame would be judged by another status if it
        // were read earlier.
        client.socket->queue(c.reply);
        client.pump();
        EXPECT_EQ(c.events, client.observer.events) << c.name;
        EXPECT_EQ(c.connectionState, client.lobby.GetConnectionState()) << c.name;
    }
}

// A refused login shows all the places a code ends up: the event, GetLastError() and the hex text.
// The connection state moves to logged in even so.
TEST(LobbyClient, ARefusalKeepsItsCodeAndAHexDumpOfTheReply) {
    Client client(false);
    client.lobby.mpSendLobbyLogin(7, "u1", 2, 0);
    client.socket->queue(LobbyBody(6).i32(16403).frame());
    client.pump();
    EXPECT_EQ(std::vector<std::string>{"function 16403"}, client.observer.events);
    EXPECT_EQ(KestrelMPLobby::E_CONN_LOGGED_IN, client.lobby.GetConnectionState());
    EXPECT_EQ(16403, client.lobby.GetLastError());
    EXPECT_STREQ("010200000006", std::string(client.lobby.getErrMsg()).substr(0, 12).c_str());
    // Ten bytes of body without the frame length: markers 0102, type 00000006, code 00004013.
    // 0x4013 is 16403.
    EXPECT_EQ("0102000000060000" "4013", client.observer.lastText);
}

// The second request replaces the status of the first. When the list answer 14 arrives it no
// longer fits and is dropped, while 23 fits and gives the one event.
TEST(LobbyClient, BackToBackRequestsKeepOnlyTheSecond) {
    Client client(true);
    client.lobby.mpSendGetLobbyList(7, 1, 0, 50, nullptr, 1, 0);
    client.lobby.mpSendGetLobbyInfo(4);
    client.socket->queue(LobbyBody(14).i32(0).i32(0).frame());
    client.socket->queue(LobbyBody(23).i32(0).frame());
    // More updates than usual, as two frames have to be read and dispatched.
    client.pump(10);
    EXPECT_EQ(std::vector<std::string>{"info"}, client.observer.events);
}

// The limit is the same 18000 ms throughout, but the outcome depends on the login: error 41 before
// it, 16434 after it.
TEST(LobbyClient, TimeOutsBeforeAndAfterLogin) {
    {
        Client client(false);
        client.lobby.mpSendLobbyLogin(7, "u1", 2, 0);
        // The request started at 5000, so 23000 is the last moment that is still in time; one
        // millisecond more ends it.
        client.clock.set(5000 + 18000);
        client.pump(1);
        EXPECT_TRUE(client.observer.events.empty());
        client.clock.set(5000 + 18001);
        client.pump(1);
        EXPECT_EQ(std::vector<std::string>{"function 41"}, client.observer.events);
        // Connection state and request status are both reset, so nothing is left pending after the
        // error.
        EXPECT_EQ(KestrelMPLobby::E_CONN_NONE, client.lobby.GetConnectionState());
        EXPECT_EQ(KestrelMPLobby::E_REQ_NONE, client.lobby.GetRequestStatus());
    }
    {
        Client client(true);
        client.lobby.mpSendLeaveLobby();
        client.clock.set(5000 + 18001);
        client.pump(1);
        EXPECT_EQ(std::vector<std::string>{"function 16434"}, client.observer.events);
        EXPECT_FALSE(client.lobby.GetConnection()->isConnected());
    }
    {
        // The team and start requests wait for no time-out.
        Client client(true);
        client.lobby.mpSendCreateTeam("T", 1, nullptr, 0, 1);
        // More than three times the limit. These requests do not set the waiting flag, as the
        // request table shows, so the connection must survive.
        client.clock.set(5000 + 60000);
        client.pump(2);
        EXPECT_TRUE(client.observer.events.empty());
        EXPECT_TRUE(client.lobby.GetConnection()->isConnected());
    }
}

// One failed poll must not lose the frame: the send keeps it, and the next update writes it whole.
TEST(LobbyClient, AFramePollErrorIsRetriedByTheNextUpdate) {
    Client client(true);
    client.socket->writePollErrors = 1;
    client.lobby.mpSendSetPlayerStatus(3);
    EXPECT_TRUE(client.socket->sent.empty());
    client.pump(1);
    EXPECT_EQ(LobbyBody(39).u8(3).frame(), client.socket->takeSent());
}

// The client announces its leave with type 3 and reports the disconnect only when the server's
// type 4 arrives.
TEST(LobbyClient, OrderlyDisconnect) {
    Client client(true);
    EXPECT_EQ(1, client.lobby.mpSendDisconnect());
    const Bytes sent = client.socket->takeSent();
    ASSERT_EQ(12u, sent.size());
    // Index 7 is the low byte of the type: two length bytes, two markers, then four type bytes
    // with the highest first.
    EXPECT_EQ(3, sent[7]);
    EXPECT_EQ(KestrelMPLobby::E_REQ_FINISH, client.lobby.GetRequestStatus());
    client.socket->queue(LobbyBody(4).frame());
    // Ends at the first event, so the socket is not needed again once the connection has gone.
    for (int i = 0; i < 6 && client.observer.events.empty(); ++i)
        client.lobby.Update();
    EXPECT_EQ(std::vector<std::string>{"disconnected"}, client.observer.events);
    EXPECT_EQ(KestrelMPLobby::E_CONN_NONE, client.lobby.GetConnectionState());
    // Without a live connection the answer comes at once.
    EXPECT_EQ(1, client.lobby.mpSendDisconnect());
    EXPECT_EQ("disconnected", client.observer.events.back());
}

// An address in the configuration takes precedence over the one passed to the constructor.
TEST(LobbyClient, TheConfiguredLobbyAddressWins) {
    kvtest::LobbyConfigFolder folder;
    folder.write(onlineConfig(12, "socket://10.1.2.3:7100", {}));
    RecordingObserver observer;
    KestrelMPLobby lobby(&observer, "socket://127.0.0.1:7000", &FakeLobbySocket::make);
    // The qti value of the configuration is what GetGameId() returns. Host, port and id can be
    // read without an update or a connection.
    EXPECT_EQ(12, lobby.GetGameId());
    EXPECT_EQ("10.1.2.3", lobby.GetServerHost());
    EXPECT_EQ(7100, lobby.GetServerPort());
}
