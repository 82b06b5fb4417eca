// Every session message against bytes written out by hand from the wire
// layout (big-endian bodies, fixed lengths padded with zeros), then read
// back: the reader's result, written again, must give the same bytes. And
// the refusals of what no honest sender produces.
#include "Multiplayer/Messages/SessionMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace sessionmessagestest {

using Bytes = std::vector<quarn::u8>;
using namespace mpmsg;

// Builds a message from hand-written pieces: hex bytes and 20-byte names.
struct SWire {
    Bytes bytes;
    // Digits must come in pairs, with spaces only between pairs: each step takes two characters
    // and moves on by two, so a lone last digit would carry the pointer past the terminator. "05
    // 02" appends the two bytes 5 and 2.
    SWire& hex(const char* text) {
        for (const char* p = text; *p;) {
            if (*p == ' ') {
                ++p;
                continue;
            }
            bytes.push_back(static_cast<quarn::u8>(std::stoi(std::string(p, 2), nullptr, 16)));
            p += 2;
        }
        return *this;
    }
    // Writes exactly 20 bytes whatever the text: a shorter name is filled up with zeros and a
    // longer one is cut. A name of exactly 20 characters therefore has no terminating zero on the
    // wire.
    SWire& name(const char* text) {
        const size_t length = std::strlen(text);
        for (size_t i = 0; i < 20; ++i)
            bytes.push_back(i < length ? static_cast<quarn::u8>(text[i]) : 0);
        return *this;
    }
    // The length is the total counted from the type byte, not the number of zeros to add. Call it
    // last, since a length below the current size would cut bytes off.
    SWire& zerosTo(size_t length) {
        bytes.resize(length, 0);
        return *this;
    }
};

// Drops the 13 bytes that datagram() puts ahead of the body, so the result starts at the message's
// type byte. A refused message gives an empty datagram and so an empty result here, which then
// fails the comparison with the golden bytes.
template <typename T>
Bytes encoded(const T& message) {
    Bytes datagram = mpmsg::datagram(message);
    if (datagram.size() < 13)
        return {};
    return Bytes(datagram.begin() + 13, datagram.end());
}

// Golden bytes of the message, and the same bytes read and written again.
template <typename T>
void expectGolden(const char* what, const T& message, const Bytes& golden) {
    EXPECT_EQ(golden, encoded(message)) << what << ": writer";
    // The local name hides the function read, hence the qualified call below.
    T read;
    // Stops here on a refusal, because writing back an unread message would prove nothing. The
    // assertion leaves only this helper, so the calling test goes on with its next message.
    ASSERT_TRUE(mpmsg::read(golden.data(), static_cast<quarn::s32>(golden.size()), read)) << what << ": reader";
    // Comparing bytes rather than fields lets one template serve all message types without needing
    // an equality operator on them. A field the reader dropped or misplaced shows up as a
    // different byte.
    EXPECT_EQ(golden, encoded(read)) << what << ": read back";
}

SPlayerRecord record(quarn::u8 state, quarn::u8 device, quarn::u8 id, quarn::u8 race, const char* name) {
    SPlayerRecord r;
    r.state = state;
    r.device = device;
    r.playerId = id;
    // Only the first of the five choice bytes varies between records. The rest are fixed and
    // appear as 02 01 34 12 in the expected bytes, in this same order.
    const quarn::u8 choices[5] = {race, 2, 1, 0x34, 0x12};
    std::memcpy(r.choices, choices, 5);
    copyName(r.name, name);
    return r;
}

TEST(SessionMessagesTest, RoomAndLoadingMessagesMatchTheirBytes) {
    SLobbyDetails lobby;
    lobby.revision = 7;
    copyName(lobby.hostName, "Host");
    const quarn::u8 hostDetails[4] = {1, 2, 3, 4};
    std::memcpy(lobby.hostDetails, hostDetails, 4);
    lobby.levelId = 5;
    // Only the counted entries are written, and the position byte follows the last of them
    // directly. With two entries of 24 bytes after a 31-byte start, it lands at offset 79, and
    // zeros fill the rest.
    lobby.count = 2;
    copyName(lobby.entries[0].name, "Ann");
    const quarn::u8 annDetails[4] = {0x0A, 0x0B, 0x0C, 0x0D};
    std::memcpy(lobby.entries[0].details, annDetails, 4);
    copyName(lobby.entries[1].name, "Bob");
    // Equal to the count, the highest position the list allows; a position of 1 with an empty list
    // is among the refused cases further down.
    lobby.position = 2;
    expectGolden("lobby details", lobby,
                 SWire()
                     .hex("03 00000007")
                     .name("Host")
                     .hex("01020304 05 02")
                     .name("Ann")
                     .hex("0A0B0C0D")
                     .name("Bob")
                     .hex("00000000 02")
                     .zerosTo(256)
                     .bytes);

    SClientDetails client;
    copyName(client.name, "Tablet of Ann");
    const quarn::u8 choices[6] = {0x41, 3, 2, 1, 0, 0};
    std::memcpy(client.details, choices, 6);
    expectGolden("client details", client, SWire().hex("04").name("Tablet of Ann").hex("41 03 02 01 00 00").bytes);

    // Two of the four records are left untouched, so the expected bytes also pin down the defaults
    // of an unused record: state 0, FF for device, player and choices, and an empty name.
    SPlayersDetails players;
    players.playerId = 2;
    players.records[0] = record(1, 0, 1, 0, "Host");
    players.records[1] = record(2, 3, 2, 0x42, "Ann");
    // Each record takes 28 bytes: state, device, player id, five choices and the 20-byte name. The
    // same block is used for both messages that carry the records.
    const SWire records = SWire()
                              .hex("01 00 01 00 02 01 34 12")
                              .name("Host")
                              .hex("02 03 02 42 02 01 34 12")
                              .name("Ann")
                              .hex("00 FF FF FFFFFFFFFF")
                              .name("")
                              .hex("00 FF FF FFFFFFFFFF")
                              .name("");
    SWire playersWire = SWire().hex("05 02");
    playersWire.bytes.insert(playersWire.bytes.end(), records.bytes.begin(), records.bytes.end());
    expectGolden("players details", players, playersWire.zerosTo(256).bytes);

    SStartLoading loading;
    loading.levelId = 9;
    loading.playerId = 2;
    std::copy(std::begin(players.records), std::end(players.records), loading.records);
    // One byte more than the players details has before the records, since the level comes ahead
    // of the player id.
    SWire loadingWire = SWire().hex("11 09 02");
    loadingWire.bytes.insert(loadingWire.bytes.end(), records.bytes.begin(), records.bytes.end());
    expectGolden("start loading", loading, loadingWire.zerosTo(256).bytes);

    expectGolden("kick", SKick(), SWire().hex("10").bytes);
    expectGolden("finished loading", SFinishedLoading(), SWire().hex("12").bytes);
}

TEST(SessionMessagesTest, ClockPingAndReconnectMessagesMatchTheirBytes) {
    STimeSync sync;
    sync.roundTrip = 120;
    // A negative value checks that the sign survives: -300 is FFFFFED4 in two's complement.
    sync.offset = -300;
    expectGolden("time sync", sync, SWire().hex("06 00000078 FFFFFED4").bytes);

    SReqClock request;
    request.index = 49;
    expectGolden("clock request", request, SWire().hex("07 31").bytes);

    SClock clock;
    clock.index = 3;
    // Four different bytes, so any swap in the byte order would show.
    clock.clock = 0x01020304;
    expectGolden("clock", clock, SWire().hex("08 03 01020304").bytes);

    SReconnect reconnect;
    reconnect.device = 2;
    expectGolden("reconnect", reconnect, SWire().hex("09 02").bytes);
    expectGolden("reconnect accepted", SReconnectAccepted(), SWire().hex("0A").bytes);
    expectGolden("quit", SQuit(), SWire().hex("0B").bytes);

    SPlayerQuit playerQuit;
    playerQuit.playerId = 3;
    expectGolden("player quit", playerQuit, SWire().hex("0C 03").bytes);

    SPing ping;
    ping.number = 1;
    ping.value = 250;
    expectGolden("ping", ping, SWire().hex("0D 00000001 000000FA").bytes);

    // The message has room for four pairs and is 10 bytes long whatever the count, with unused
    // pairs sent as zeros. The message without pairs below has the same length.
    SPings pings;
    pings.count = 2;
    pings.pairs[0] = {1, 40};
    pings.pairs[1] = {2, 0xC8};
    expectGolden("pings", pings, SWire().hex("0E 02 01 28 02 C8 00 00 00 00").bytes);
    expectGolden("pings without pairs", SPings(), SWire().hex("0E 00 00 00 00 00 00 00 00 00").bytes);

    expectGolden("ack", SAck(), SWire().hex("0F").bytes);
}

TEST(SessionMessagesTest, StartAndTurnMessagesMatchTheirBytes) {
    SStartGame start;
    start.remaining = 2000;
    start.sessionTime = 1500;
    start.turnDelay = 2;
    start.seed = -1;
    expectGolden("start game", start, SWire().hex("13 000007D0 000005DC 02 FFFFFFFF").bytes);

    SCommands commands;
    commands.label = 5;
    // The size field covers the label and the entries with their length bytes, but not the type
    // byte or itself: 4 + (1 + 2) + (1 + 1) = 9.
    commands.entries = {{0xAA, 0xBB}, {0xCC}};
    expectGolden("commands", commands, SWire().hex("14 0009 00000005 02 AABB 01 CC").bytes);
    // Without entries the size is 4 for the label alone, and no closing zero byte is written.
    SCommands none;
    none.label = 0x0100;
    expectGolden("commands without entries", none, SWire().hex("14 0004 00000100").bytes);

    SEmptyTurn empty;
    // Here the size is a field the caller sets, whereas for commands the writer works it out.
    empty.size = 4;
    empty.label = 12;
    expectGolden("empty turn", empty, SWire().hex("15 0004 0000000C").bytes);

    STurnDelay delay;
    delay.first = 14;
    delay.last = 15;
    expectGolden("turn delay", delay, SWire().hex("16 0000000E 0000000F").bytes);

    STurnHash hash;
    hash.turn = 10;
    // The 64-bit value goes out with its high half first.
    hash.hash = 0x0123456789ABCDEFull;
    expectGolden("turn hash", hash, SWire().hex("1A 0000000A 01234567 89ABCDEF").bytes);
    SOutOfSync outOfSync;
    outOfSync.cause = SOutOfSync::CAUSE_LATE_COMMAND;
    outOfSync.turn = 7;
    expectGolden("out of sync", outOfSync, SWire().hex("1B 02 00000007").bytes);
}

TEST(SessionMessagesTest, PatchMessagesMatchTheirBytes) {
    SPatchRequest request;
    request.first = 1;
    request.second = 3;
    expectGolden("patch request", request, SWire().hex("17 01 03").bytes);

    // A chunk is 1028 bytes even when a single byte remains: type, number, a two-byte remaining
    // count and 1024 bytes of data.
    SPatchChunk chunk;
    chunk.number = 1;
    chunk.remaining = 1;
    chunk.data[0] = 0x5A;
    expectGolden("patch chunk", chunk, SWire().hex("18 01 0001 5A").zerosTo(1028).bytes);

    expectGolden("patch received", SPatchReceived(), SWire().hex("19").bytes);
}

TEST(SessionMessagesTest, NamesOfTwentyCharactersAreTerminated) {
    // All 20 bytes are used, so the wire holds no terminator and the reader must add one at index
    // 20 itself.
    const Bytes wire = SWire().hex("04").name("ABCDEFGHIJKLMNOPQRST").hex("000000000000").bytes;
    SClientDetails client;
    ASSERT_TRUE(read(wire.data(), static_cast<quarn::s32>(wire.size()), client));
    EXPECT_STREQ("ABCDEFGHIJKLMNOPQRST", client.name);
    EXPECT_EQ('\0', client.name[20]);
}

// What no honest sender produces is refused and leaves the output alone.
TEST(SessionMessagesTest, ImpossibleCountsAndRangesAreRefused) {
    struct SCase {
        const char* what;
        Bytes wire;
        // Hides the message type, so that cases for different messages fit in one array.
        std::function<bool(const Bytes&)> read;
    };
    // The prototype only selects which message type to read. It is captured by value, and the
    // lambda is mutable because read() takes it as its output.
    auto reader = [](auto prototype) {
        return [prototype](const Bytes& wire) mutable {
            return mpmsg::read(wire.data(), static_cast<quarn::s32>(wire.size()), prototype);
        };
    };
    // Wires of fixed-length messages are mostly padded to full length, so that the bad field and
    // not the size causes the refusal. Several values sit just past a limit: chunk 3C is 60 where
    // 59 is the last, and F001 is 61441 bytes. In the 2^31 case the signed difference between last
    // and first does not fit in 32 bits, so a plain subtraction could make the range look small.
    const SCase cases[] = {
        {"lobby lists four devices", SWire().hex("03 00000001").name("H").hex("00000000 00 04").zerosTo(256).bytes,
         reader(SLobbyDetails())},
        {"lobby position beyond the list", SWire().hex("03 00000001").name("H").hex("00000000 00 00 01").zerosTo(256).bytes,
         reader(SLobbyDetails())},
        {"lobby message too short", SWire().hex("03 00000001").bytes, reader(SLobbyDetails())},
        {"players details for player 5", SWire().hex("05 05").zerosTo(256).bytes, reader(SPlayersDetails())},
        {"player record of state 3", SWire().hex("05 01 03").zerosTo(256).bytes, reader(SPlayersDetails())},
        {"player record on device 40", SWire().hex("05 01 01 28 01").zerosTo(256).bytes, reader(SPlayersDetails())},
        {"start loading for player 0", SWire().hex("11 01 00").zerosTo(256).bytes, reader(SStartLoading())},
        {"start loading for no player", SWire().hex("11 01 FF").zerosTo(256).bytes, reader(SStartLoading())},
        {"five pings", SWire().hex("0E 05 00 00 00 00 00 00 00 00").bytes, reader(SPings())},
        {"ping of device 32", SWire().hex("0E 01 20 00 00 00 00 00 00 00").bytes, reader(SPings())},
        {"player 9 quit", SWire().hex("0C 09").bytes, reader(SPlayerQuit())},
        {"reconnect of device 200", SWire().hex("09 C8").bytes, reader(SReconnect())},
        {"turn range backwards", SWire().hex("16 0000000F 0000000E").bytes, reader(STurnDelay())},
        {"turn range of 2^31 turns", SWire().hex("16 80000000 7FFFFFFF").bytes, reader(STurnDelay())},
        {"turn range wider than the window", SWire().hex("16 00000000 00000100").bytes, reader(STurnDelay())},
        {"patch chunk 60", SWire().hex("18 3C 0001").zerosTo(1028).bytes, reader(SPatchChunk())},
        {"patch larger than 61440 bytes", SWire().hex("18 00 F001").zerosTo(1028).bytes, reader(SPatchChunk())},
        {"commands size beyond the message", SWire().hex("14 0009 00000005").bytes, reader(SCommands())},
        {"commands entry past the end", SWire().hex("14 0007 00000005 05 AABB").bytes, reader(SCommands())},
        {"wrong type byte", SWire().hex("07 01").bytes, reader(SClock())},
        {"hash of turn -1", SWire().hex("1A FFFFFFFF 00000000 00000000").bytes, reader(STurnHash())},
        {"out of sync for no cause", SWire().hex("1B 00 00000001").bytes, reader(SOutOfSync())},
        {"out of sync for an unknown cause", SWire().hex("1B 03 00000001").bytes, reader(SOutOfSync())},
    };
    for (const SCase& c : cases)
        EXPECT_FALSE(c.read(c.wire)) << c.what;

    // The table above checks only the return value. These preset values differ from the 15 and 14
    // on the wire, so a reader that stored fields before checking them would be caught.
    STurnDelay kept;
    kept.first = 3;
    kept.last = 4;
    const Bytes backwards = SWire().hex("16 0000000F 0000000E").bytes;
    EXPECT_FALSE(read(backwards.data(), static_cast<quarn::s32>(backwards.size()), kept));
    EXPECT_EQ(3, kept.first);
    EXPECT_EQ(4, kept.last);

    // The largest patch is accepted: 60 chunks of 1024 bytes.
    const Bytes first = SWire().hex("18 00 F000").zerosTo(1028).bytes;
    // The remaining count includes the chunk itself. Chunk 0 has F000 = 61440 bytes remaining, and
    // chunk 3B = 59 has 0400 = 1024, so 59 * 1024 + 1024 gives the same total.
    const Bytes last = SWire().hex("18 3B 0400").zerosTo(1028).bytes;
    SPatchChunk chunk;
    EXPECT_TRUE(read(first.data(), static_cast<quarn::s32>(first.size()), chunk));
    EXPECT_TRUE(read(last.data(), static_cast<quarn::s32>(last.size()), chunk));
    // A commands list ends at a zero length byte.
    const Bytes stops = SWire().hex("14 0008 00000001 01 AA 00 BB").bytes;
    // The size of 8 covers the label and all four bytes after it, yet only AA becomes an entry:
    // the zero length ends the list and BB is ignored without refusing the message.
    SCommands commands;
    ASSERT_TRUE(read(stops.data(), static_cast<quarn::s32>(stops.size()), commands));
    EXPECT_EQ(1u, commands.entries.size());
}

// A writer reports refusal by returning an empty datagram. The counts of 4 lobby entries and 5
// pings are the same ones the reader turns down.
TEST(SessionMessagesTest, WritersRefuseWhatTheWireCannotCarry) {
    SLobbyDetails lobby;
    lobby.count = 4;
    EXPECT_TRUE(datagram(lobby).empty());
    SPings pings;
    pings.count = 5;
    EXPECT_TRUE(datagram(pings).empty());
    SCommands commands;
    // Each entry of 255 bytes still fits its one-byte length, so it is the list as a whole that is
    // refused: 9 * 256 = 2304 bytes besides the label.
    commands.entries.assign(9, std::vector<quarn::u8>(255, 1));
    EXPECT_TRUE(datagram(commands).empty());
    // An empty entry would be written as a zero length byte, which the reader takes as the end of
    // the list, so it and any entries after it would be lost.
    commands.entries.assign(1, std::vector<quarn::u8>());
    EXPECT_TRUE(datagram(commands).empty());
}

} // namespace sessionmessagestest
