// Session messages of arbitrary bytes as a peer would send them: each reader
// on its own (a message it takes must hold what the wire can carry, and
// writes back to a message the same reader takes), then the session
// manager's whole receive path on a host or a client, clock
// synchronisation, patch reception and the lockstep's turn messages
// included. Input: one option byte (bit 0: host), then messages, each a
// 16-bit little-endian length and its bytes (type byte first).
#include "game/Multiplayer/CommsTestSupport.h"

#include "Multiplayer/Messages/SessionMessages.h"
#include "Multiplayer/RTSMpManager.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzzsessionmessages {

using namespace mptest;

// Puts each message through two paths: first straight to the readers, then, wrapped as a datagram
// from one fixed peer, into the inbox of a scripted socket that the session manager is given. A
// message that is refused is no failure, while a broken expectation ends in a trap, which the
// fuzzer reports as a crash. Manager, clock and socket factory are built anew for each input, and
// the peer is added, connected and in the game before the first message is queued. The seeds use
// the same length-prefixed layout that the message loop takes apart.
const SSocketAddress kPeer{0x0A000002, 40000};

class CFuzzSockets : public IDatagramSocketFactory {
public:
    std::unique_ptr<IDatagramSocket> open(bool, bool, quarn::u16 port, int&, const char*&,
                                          SSocketAddress& bound) override {
        std::unique_ptr<CScriptedSocket> opened(new CScriptedSocket());
        // Taken before the return, since returning moves ownership to the caller and leaves the
        // factory with a plain pointer.
        socket = opened.get();
        bound = SSocketAddress{0x0A000001, port};
        return opened;
    }
    // Borrowed, not owned: null until the first open, then the socket opened last, valid only as
    // long as the owner that open() handed it to keeps it.
    CScriptedSocket* socket = nullptr;
};

// The search stops at NAME_BUFFER bytes, so a name without a terminator is reported instead of
// being read past its end.
bool terminated(const char* name) {
    return std::memchr(name, 0, mpmsg::NAME_BUFFER) != nullptr;
}

// A message the reader takes writes back, and the reader takes that too.
template <typename T>
void readWriteRead(const quarn::u8* bytes, quarn::s32 length) {
    T message;
    if (!mpmsg::read(bytes, length, message))
        return;
    const Bytes written = mpmsg::datagram(message);
    // A datagram of the header alone would leave no type byte for the reader.
    if (written.size() <= static_cast<size_t>(mp::HEADER_SIZE))
        __builtin_trap();
    // A fresh object, so nothing left from the first read can help the second. Only acceptance is
    // checked; the field values are not compared.
    T again;
    if (!mpmsg::read(written.data() + mp::HEADER_SIZE, static_cast<quarn::s32>(written.size()) - mp::HEADER_SIZE, again))
        __builtin_trap();
}

// The type byte is not consulted here: each reader gets the same bytes whatever type they claim,
// so its own checks have to turn away what it cannot take.
void readAlone(const quarn::u8* bytes, quarn::s32 length) {
    using namespace mpmsg;
    readWriteRead<SLobbyDetails>(bytes, length);
    readWriteRead<SClientDetails>(bytes, length);
    readWriteRead<SPlayersDetails>(bytes, length);
    readWriteRead<STimeSync>(bytes, length);
    readWriteRead<SReqClock>(bytes, length);
    readWriteRead<SClock>(bytes, length);
    readWriteRead<SReconnect>(bytes, length);
    readWriteRead<SPlayerQuit>(bytes, length);
    readWriteRead<SPing>(bytes, length);
    readWriteRead<SPings>(bytes, length);
    readWriteRead<SStartLoading>(bytes, length);
    readWriteRead<SStartGame>(bytes, length);
    readWriteRead<SCommands>(bytes, length);
    readWriteRead<SEmptyTurn>(bytes, length);
    readWriteRead<STurnDelay>(bytes, length);
    readWriteRead<STurnHash>(bytes, length);
    readWriteRead<SOutOfSync>(bytes, length);
    readWriteRead<SPatchRequest>(bytes, length);
    readWriteRead<SPatchChunk>(bytes, length);
    SLobbyDetails lobby;
    if (read(bytes, length, lobby) &&
        (lobby.count > MAX_LISTED_DEVICES || lobby.position > lobby.count || !terminated(lobby.hostName)))
        __builtin_trap();
    // Both ends count as part of the range: first 5 and last 5 is one turn, so a difference below
    // MAX_TURN_RANGE allows at most that many turns. The order is tested first, so the subtraction
    // only sees a last that is not below first.
    STurnDelay delay;
    if (read(bytes, length, delay) && (delay.last < delay.first || delay.last - delay.first >= MAX_TURN_RANGE))
        __builtin_trap();
}

// Low byte first, as the message loop reads it: 300 bytes give 44 and 1, read back as 44 + 256. A
// message above 65535 bytes would lose the upper part of its length.
void append(Bytes& input, const Bytes& message) {
    input.push_back(static_cast<quarn::u8>(message.size()));
    input.push_back(static_cast<quarn::u8>(message.size() >> 8));
    input.insert(input.end(), message.begin(), message.end());
}

// Strips the header because the message loop wraps every message in a datagram itself.
template <typename T>
Bytes body(const T& message) {
    const Bytes bytes = mpmsg::datagram(message);
    return Bytes(bytes.begin() + mp::HEADER_SIZE, bytes.end());
}

} // namespace fuzzsessionmessages

using namespace fuzzsessionmessages;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Bytes client(1, 0);
    mpmsg::SReqClock request;
    request.index = 3;
    append(client, body(request));
    mpmsg::STimeSync sync;
    sync.offset = -5000;
    append(client, body(sync));
    mpmsg::SStartGame start;
    start.remaining = 2000;
    append(client, body(start));
    mpmsg::SPatchChunk chunk;
    chunk.remaining = 10;
    append(client, body(chunk));
    mpmsg::SPlayersDetails players;
    players.playerId = 2;
    append(client, body(players));
    kvfuzz::writeSeed("client.bin", client);

    // An option byte of 1 has bit 0 set and starts a server; the client seed's 0 starts a client.
    Bytes host(1, 1);
    append(host, body(mpmsg::SFinishedLoading()));
    mpmsg::SClock clock;
    clock.index = 0;
    append(host, body(clock));
    mpmsg::SPings pings;
    pings.count = 1;
    append(host, body(pings));
    append(host, body(mpmsg::SQuit()));
    kvfuzz::writeSeed("host.bin", host);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool host = data[0] & 1;
    CFakeClock clock;
    clock.time = 1000;
    CFuzzSockets sockets;
    RTSMpManager manager(clock, &sockets);
    if (host)
        manager.MP_StartServer(true);
    else
        manager.MP_StartClient(false);
    Comms* comms = manager.GetComms();
    if (!comms || !sockets.socket)
        __builtin_trap();
    comms->SetLogPriority(Comms::LOG_ERROR + 1);
    const int peer = comms->AddDevice(peerRecord(kPeer));
    comms->Connected(peer);
    comms->EnterGame();
    manager.MP_InitReceivePatch();

    size_t at = 1;
    // Stops when fewer than two bytes remain for a length, after 256 messages, or once the manager
    // no longer has its comms, which the body uses without another check.
    for (int n = 0; at + 2 <= size && n < 256 && manager.GetComms(); ++n) {
        // A length beyond the input is cut to what is left: with 10 bytes, a prefix at 1 claiming
        // 500 yields 10 - 1 - 2 = 7. The last message is thus used even when truncated.
        const size_t length = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
        const Bytes message(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        if (!message.empty())
            readAlone(message.data(), static_cast<quarn::s32>(message.size()));
        sockets.socket->inbox.push_back(SDatagram{kPeer, datagram(message)});
        // Time advances by 16 to 79 depending on the length, so the input steers the pace: 100
        // bytes give 16 + 36 = 52.
        clock.time += 16 + length % 64;
        manager.GetComms()->update();
        manager.MP_SyncPlayers();
        for (int p = 0; p < 4; ++p)
            if (!terminated(manager.GetPlayer(p).record.name))
                __builtin_trap();
        if (!manager.GetComms())
            break;
    }
    return 0;
}
