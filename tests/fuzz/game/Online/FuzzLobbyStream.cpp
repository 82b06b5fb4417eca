// The lobby's incoming byte stream from arbitrary bytes: a logged-in lobby
// observer reads them through its client and connection from a scripted
// socket, so frame assembly, the client's dispatch and every reply and push
// reader of the observer see them. The first byte sets how many bytes each
// read hands over, the second which request the observer makes once the
// stream has logged it in (so that answers under that request's status are
// read too).
#include "Online/CLobbySkin.h"

#include "FakeClock.h"
#include "FakeLobbySocket.h"
#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using kvtest::LobbyBody;

namespace {

// Plays a scripted byte stream to a lobby observer and, after its login succeeds, makes one
// request so that the frames still to come are read as answers to it. Apart from the game-over
// choice, each request first sets the online state and then calls its handler, which fixes the
// status the replies meet. Clock and skin are new for each input, and the socket is fetched from
// the fake socket class after the connect call. The seeds have the input's own layout: read limit,
// request choice, two opening frames, then replies suited to that choice.
void enterRequest(CLobbySkin& skin, uint8_t choice) {
    // The remainder gives every byte value a request: 15 becomes 7 and lands in the default, the
    // automatic match.
    switch (choice % 8) {
    case 0:
        skin.ClearAllRoomAndPlayer(true);
        skin.SetOnlineState(LOBBY_STATE_CREATE_ROOM, LOBBY_STATE_IN_LOBBY);
        skin.IsHandleEventCreatRoom(nullptr, "4|1", "1|0|0");
        break;
    case 1:
        skin.SetOnlineState(LOBBY_STATE_LIST_ROOMS, LOBBY_STATE_IN_LOBBY);
        skin.IsHandleEventFilterRoom_Condition();
        break;
    case 2:
        skin.SetOnlineState(LOBBY_STATE_JOIN_ROOM, LOBBY_STATE_IN_LOBBY);
        skin.IsHandleEventJoinPredefineRoom("P", "1|0|0", 4, {});
        break;
    case 3:
        skin.SetOnlineState(LOBBY_STATE_JOIN_ROOM, LOBBY_STATE_IN_LOBBY);
        skin.IsHandleEventJoinRankedGame("1|0", "1|0|0", 1);
        break;
    case 4:
        skin.SetOnlineState(LOBBY_STATE_LAUNCH, LOBBY_STATE_IN_ROOM);
        skin.IshandleEventLaunch();
        break;
    case 5:
        skin.OnMPGameOver();
        break;
    case 6:
        skin.SetOnlineState(LOBBY_STATE_JOIN_TEAM, LOBBY_STATE_IN_LOBBY);
        skin.IsHandleEventJoinTeam("T", "1|0|0", 5);
        break;
    default:
        skin.SetOnlineState(LOBBY_STATE_AUTO_MATCH, LOBBY_STATE_IN_LOBBY);
        skin.IsHandleEventAutoMatch("1|0", "1|0|0", 1, 2, 3);
        break;
    }
}

// Puts two opening frames ahead of the replies, for the login that the update loop waits for
// before it makes the request. Without them the replies would arrive before the request they
// belong to.
void seed(const char* name, uint8_t readLimit, uint8_t choice, const std::vector<LobbyBody>& replies) {
    std::vector<uint8_t> bytes = {readLimit, choice};
    std::vector<LobbyBody> all = {LobbyBody(2), LobbyBody(6)};
    all[1].i32(0).str("ann").str("Ann");
    all.insert(all.end(), replies.begin(), replies.end());
    for (const LobbyBody& body : all) {
        const std::vector<uint8_t> frame = body.frame();
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    kvfuzz::writeSeed(name, bytes.data(), bytes.size());
}

// Writes the one name into both string fields and returns the same body, so that calls can be
// nested or chained.
LobbyBody& player(LobbyBody& body, const char* name, uint8_t status) {
    return body.str(name).str(name).u8(status).str("1|0|0");
}

// The version decides the tail: 0 adds nothing, 1 a string, 2 that string and then a number.
// Fields are appended in call order, so their order here is their order in the frame.
LobbyBody& room(LobbyBody& body, int id, int version) {
    body.i32(id).str("bob").str("Bob").u8(4).u8(0).u8(1).u8(1).i32(1).i32(0);
    if (version >= 1)
        body.str("4|1");
    if (version == 2)
        body.i32(3);
    return body;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LobbyBody joined(17);
    player(joined, "bob", 2);
    LobbyBody list(129);
    // The innermost call runs first: 0 and the count 2 are written, then room 4, then room 5.
    room(room(list.i32(0).i32(2), 4, 2), 5, 2);
    LobbyBody ranked(106);
    // The 2 after the room matches the two players appended next.
    room(ranked.i32(0), 9, 1).i32(2);
    player(player(ranked, "ann", 2), "bob", 3);
    LobbyBody team(110);
    team.i32(0).str("T").str("x").i32(0).i32(1);
    player(team, "bob", 2);
    LobbyBody rejoin(46);
    rejoin.i32(0).str("bob").u8(1).u8(1).u8(4).str("4|0").u8(1).str("127.0.0.1").i16(1).i16(7300).i32(1);
    player(rejoin, "ann", 2);
    LobbyBody matched(76);
    room(matched, 8, 1);

    seed("create.bin", 0, 0, {LobbyBody(12).i32(0).i32(5), joined, LobbyBody(41).str("bob").str("b").u8(3),
                              LobbyBody(38).str("bob").str("b").str("2|0|0"), LobbyBody(21).str("bob").str("ann")});
    seed("list.bin", 3, 1, {list});
    // A read limit of 1 makes the frames come together from the smallest pieces.
    seed("predefined.bin", 1, 2, {LobbyBody(104).i32(0).i32(9), LobbyBody(50).str("h").i16(1).i16(2).i32(9)});
    seed("ranked.bin", 0, 3, {ranked, LobbyBody(50).str("h").i16(1).i16(2).i32(9)});
    seed("launch.bin", 2, 4,
         {LobbyBody(43).i32(0), LobbyBody(50).str("h").i16(1).i16(2).i32(7), LobbyBody(80).str("")});
    seed("rejoin.bin", 0, 5, {rejoin});
    seed("team.bin", 0, 6, {team, LobbyBody(116).str("bob").str("").u8(0).str(""), LobbyBody(117)});
    seed("auto.bin", 5, 7, {LobbyBody(57).i32(16433), matched, LobbyBody(47).str("bob").str("b").u8(4).str("x")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two option bytes are required, and the upper limit also bounds the work, as the number of
    // updates grows with the size.
    if (size < 2 || size > 64 * 1024)
        return 0;
    kvtest::FakeOnlineClock clock(1000);
    CLobbySkin skin(SLobbyFriendList{}, "socket://127.0.0.1:7000", "user", 7, 1, &kvtest::FakeLobbySocket::make);
    skin.SetOnlineState(LOBBY_STATE_CONNECT, LOBBY_STATE_NONE);
    skin.IsHandleEventConnect();
    kvtest::FakeLobbySocket* socket = kvtest::FakeLobbySocket::last();
    if (!socket)
        return 0;
    // Limits run from 0 to 6; a byte of 9 gives 2.
    socket->readLimit = data[0] % 7;
    socket->queue(std::vector<uint8_t>(data + 2, data + size));
    socket->peerClosed = true; // the end of the input closes the stream
    bool requested = false;
    // Scales with the input so that small reads can still get through the stream: 100 bytes allow
    // 416 updates.
    const size_t updates = 4 * size + 16;
    // The socket is looked up again before each update, so the loop ends once the fake class has
    // none to return.
    for (size_t i = 0; i < updates && kvtest::FakeLobbySocket::last(); ++i) {
        skin.Update();
        // Checked after the update that may have finished the login. The flag keeps it to one
        // request, even if the stream brings the skin back to this state.
        if (!requested && skin.GetOnlineState() == LOBBY_STATE_LOGIN &&
            skin.GetOnlineSubState() == ONLINE_SUBSTATE_SUCCESS) {
            requested = true;
            enterRequest(skin, data[1]);
        }
        // Each update after the first moves the clock by 100: the pass with i = 5 sets 1500. The
        // size limit keeps the product well inside an int.
        clock.set(1000 + static_cast<int>(i) * 100);
    }
    return 0;
}
