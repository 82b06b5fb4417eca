#pragma once

#include "Multiplayer/GamePacket.h"
#include "Multiplayer/MpProtocol.h"
#include "Multiplayer/UDPPacket.h"

#include "quarn/core/quarnTypes.h"

#include <vector>

// The bodies of the session and turn messages (types 3 to 27), one plain
// struct per type. Each writes itself behind a datagram's header (write:
// the type byte, the fields, zeros up to the type's fixed length) and reads
// itself from one message as the transport's walk delivered it (type byte
// first, length already checked against the table).
//
// What a reader refuses: a message of the wrong type or length, and every
// count, index or range that no honest sender can produce (more devices
// than a room holds, a player id outside 1..4, a device outside the 32
// slots, a patch chunk beyond the 61,440-byte cap, a turn range running
// backwards or wider than the turn window). A refusal logs one line naming
// the message and the field and leaves the output as it was. Names travel
// as 20-byte fields, not always terminated: they are read into 21-byte
// buffers whose last byte is always zero.
namespace mpmsg {

constexpr int NAME_FIELD = 20;
constexpr int NAME_BUFFER = NAME_FIELD + 1;
constexpr int MAX_PLAYERS = 4;
// Devices a room lists beside the host.
constexpr int MAX_LISTED_DEVICES = MAX_PLAYERS - 1;
constexpr int CHOICES_SIZE = 5;
constexpr int PLAYER_RECORD_SIZE = 29;
constexpr quarn::u8 NO_PLAYER = 255;
constexpr quarn::u8 NO_DEVICE = 255;
// Patch files travel in chunks of 1024 bytes and are never larger than 60 chunks.
constexpr int PATCH_CHUNK_SIZE = 1024;
constexpr int PATCH_MAX_SIZE = 61440;
constexpr int PATCH_MAX_CHUNKS = PATCH_MAX_SIZE / PATCH_CHUNK_SIZE;
// A turn-delay range covers at most this many turns (the turn window).
constexpr int MAX_TURN_RANGE = 256;
// The commands message's body: the u16 size counts the label and the entries.
constexpr int COMMANDS_LABEL_SIZE = 4;
constexpr int MAX_COMMANDS_MESSAGE = 2035;

// Copies a name into a 21-byte buffer, cut to 20 characters, zero-padded.
void copyName(char (&to)[NAME_BUFFER], const char* from);

// One player of the session as the host's records hold it.
struct SPlayerRecord {
    enum E_STATE { STATE_FREE = 0, STATE_PRESENT = 1, STATE_DISCONNECTED = 2 };
    quarn::u8 state = STATE_FREE;
    quarn::u8 device = NO_DEVICE;
    quarn::u8 playerId = NO_PLAYER;
    // Race (0x40: drawn at random), colour, team, rating low and high byte.
    quarn::u8 choices[CHOICES_SIZE] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    char name[NAME_BUFFER] = {};
};

struct SLobbyDetails {
    static constexpr int TYPE = mp::MP_MESSAGE_LOBBYDETAILS;
    struct SEntry {
        char name[NAME_BUFFER] = {};
        quarn::u8 details[4] = {};
    };
    quarn::s32 revision = 0;
    char hostName[NAME_BUFFER] = {};
    // The host's game details [3..6].
    quarn::u8 hostDetails[4] = {};
    quarn::u8 levelId = 0;
    quarn::u8 count = 0;
    SEntry entries[MAX_LISTED_DEVICES];
    // The destination's place in the list from 1; 0 when it is not listed.
    quarn::u8 position = 0;
};

struct SClientDetails {
    static constexpr int TYPE = mp::MP_MESSAGE_CLIENTDETAILS;
    char name[NAME_BUFFER] = {};
    // The four choice bytes and the two that follow them (zero from our clients).
    quarn::u8 details[6] = {};
};

struct SPlayersDetails {
    static constexpr int TYPE = mp::MP_MESSAGE_PLAYERSDETAILS;
    quarn::u8 playerId = NO_PLAYER;
    SPlayerRecord records[MAX_PLAYERS];
};

struct STimeSync {
    static constexpr int TYPE = mp::MP_MESSAGE_TIMESYNC;
    quarn::s32 roundTrip = 0;
    quarn::s32 offset = 0;
};

struct SReqClock {
    static constexpr int TYPE = mp::MP_MESSAGE_REQCLOCK;
    quarn::u8 index = 0;
};

struct SClock {
    static constexpr int TYPE = mp::MP_MESSAGE_CLOCK;
    quarn::u8 index = 0;
    quarn::s32 clock = 0;
};

struct SReconnect {
    static constexpr int TYPE = mp::MP_MESSAGE_RECONNECT;
    quarn::u8 device = 0;
};

struct SReconnectAccepted {
    static constexpr int TYPE = mp::MP_MESSAGE_RECONNECT_ACCEPTED;
};

struct SQuit {
    static constexpr int TYPE = mp::MP_MESSAGE_QUIT;
};

struct SPlayerQuit {
    static constexpr int TYPE = mp::MP_MESSAGE_PLAYER_QUIT;
    quarn::u8 playerId = NO_PLAYER;
};

struct SPing {
    static constexpr int TYPE = mp::MP_MESSAGE_PING;
    quarn::s32 number = 0;
    quarn::s32 value = 0;
};

struct SPings {
    static constexpr int TYPE = mp::MP_MESSAGE_PINGS;
    // What the 10 bytes hold.
    static constexpr int MAX_PAIRS = 4;
    struct SPair {
        quarn::u8 device = 0;
        quarn::u8 ping = 0;
    };
    quarn::u8 count = 0;
    SPair pairs[MAX_PAIRS];
};

struct SAck {
    static constexpr int TYPE = mp::MP_MESSAGE_ACK;
};

struct SKick {
    static constexpr int TYPE = mp::MP_MESSAGE_KICK;
};

struct SStartLoading {
    static constexpr int TYPE = mp::MP_MESSAGE_STARTLOADING;
    quarn::u8 levelId = 0;
    quarn::u8 playerId = NO_PLAYER;
    SPlayerRecord records[MAX_PLAYERS];
};

struct SFinishedLoading {
    static constexpr int TYPE = mp::MP_MESSAGE_FINISHEDLOADING;
};

struct SStartGame {
    static constexpr int TYPE = mp::MP_MESSAGE_STARTGAME;
    quarn::s32 remaining = 0;
    quarn::s32 sessionTime = 0;
    quarn::u8 turnDelay = 0;
    quarn::s32 seed = 0;
};

struct SCommands {
    static constexpr int TYPE = mp::MP_MESSAGE_COMMANDS;
    quarn::s32 label = 0;
    // Each entry one serialised command of 1 to 255 bytes.
    std::vector<std::vector<quarn::u8>> entries;
};

struct SEmptyTurn {
    static constexpr int TYPE = mp::MP_MESSAGE_EMPTYTURN;
    quarn::u16 size = 0;
    quarn::s32 label = 0;
};

struct STurnDelay {
    static constexpr int TYPE = mp::MP_MESSAGE_TURNDELAY;
    quarn::s32 first = 0;
    quarn::s32 last = 0;
};

// A peer's state hash of the match after the last tick of a turn.
struct STurnHash {
    static constexpr int TYPE = mp::MP_MESSAGE_TURNHASH;
    quarn::s32 turn = 0;
    quarn::u64 hash = 0;
};

// The match ends on every peer: the sender found a differing hash or a
// command too late for its turn in that turn.
struct SOutOfSync {
    static constexpr int TYPE = mp::MP_MESSAGE_OUTOFSYNC;
    // What was found.
    enum E_CAUSE { CAUSE_HASH = 1, CAUSE_LATE_COMMAND = 2, CAUSE_COUNT };
    quarn::u8 cause = CAUSE_HASH;
    quarn::s32 turn = 0;
};

struct SPatchRequest {
    static constexpr int TYPE = mp::MP_MESSAGE_PATCHREQUEST;
    quarn::u8 first = 0;
    quarn::u8 second = 0;
};

struct SPatchChunk {
    static constexpr int TYPE = mp::MP_MESSAGE_PATCHCHUNK;
    quarn::u8 number = 0;
    // File size - 1024 x number; 0 for an empty file.
    quarn::u16 remaining = 0;
    quarn::u8 data[PATCH_CHUNK_SIZE] = {};
};

struct SPatchReceived {
    static constexpr int TYPE = mp::MP_MESSAGE_PATCHRECEIVED;
};

// Writers: the message behind the 13 header bytes of the packet, which is
// packed; false when it did not fit (the packet's error flag) or the struct
// holds what the wire cannot carry.
bool write(UDPPacket& packet, const SLobbyDetails& message);
bool write(UDPPacket& packet, const SClientDetails& message);
bool write(UDPPacket& packet, const SPlayersDetails& message);
bool write(UDPPacket& packet, const STimeSync& message);
bool write(UDPPacket& packet, const SReqClock& message);
bool write(UDPPacket& packet, const SClock& message);
bool write(UDPPacket& packet, const SReconnect& message);
bool write(UDPPacket& packet, const SReconnectAccepted& message);
bool write(UDPPacket& packet, const SQuit& message);
bool write(UDPPacket& packet, const SPlayerQuit& message);
bool write(UDPPacket& packet, const SPing& message);
bool write(UDPPacket& packet, const SPings& message);
bool write(UDPPacket& packet, const SAck& message);
bool write(UDPPacket& packet, const SKick& message);
bool write(UDPPacket& packet, const SStartLoading& message);
bool write(UDPPacket& packet, const SFinishedLoading& message);
bool write(UDPPacket& packet, const SStartGame& message);
bool write(UDPPacket& packet, const SCommands& message);
bool write(UDPPacket& packet, const SEmptyTurn& message);
bool write(UDPPacket& packet, const STurnDelay& message);
bool write(UDPPacket& packet, const STurnHash& message);
bool write(UDPPacket& packet, const SOutOfSync& message);
bool write(UDPPacket& packet, const SPatchRequest& message);
bool write(UDPPacket& packet, const SPatchChunk& message);
bool write(UDPPacket& packet, const SPatchReceived& message);

// Readers: one whole message, type byte first. False (logged) when refused.
bool read(const quarn::u8* bytes, quarn::s32 length, SLobbyDetails& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SClientDetails& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SPlayersDetails& message);
bool read(const quarn::u8* bytes, quarn::s32 length, STimeSync& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SReqClock& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SClock& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SReconnect& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SReconnectAccepted& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SQuit& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SPlayerQuit& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SPing& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SPings& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SAck& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SKick& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SStartLoading& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SFinishedLoading& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SStartGame& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SCommands& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SEmptyTurn& message);
bool read(const quarn::u8* bytes, quarn::s32 length, STurnDelay& message);
bool read(const quarn::u8* bytes, quarn::s32 length, STurnHash& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SOutOfSync& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SPatchRequest& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SPatchChunk& message);
bool read(const quarn::u8* bytes, quarn::s32 length, SPatchReceived& message);

// A datagram holding one message: 13 header bytes (left zero, for the
// transport) and the message; empty when the writer refused it.
template <typename T>
std::vector<quarn::u8> datagram(const T& message) {
    std::vector<quarn::u8> bytes(mp::MAX_DATAGRAM_SIZE, 0);
    UDPPacket packet(bytes.data(), static_cast<quarn::s32>(bytes.size()));
    if (!write(packet, message))
        return {};
    bytes.resize(static_cast<size_t>(packet.getMessageLen()));
    return bytes;
}

} // namespace mpmsg
