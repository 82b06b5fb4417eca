/*
 * Turns each session message struct into its wire bytes and back. A write puts the type byte and
 * the fields behind the datagram header, pads with zeros to the type's length from the protocol
 * table and packs the packet; the commands message carries its own size field instead. A read
 * checks type and length first, then takes the fields in the same order as its writer, so the two
 * functions of a pair must change together. Range checks come before the caller's struct is
 * assigned, so a refused message leaves it unchanged. The packet's error flag sticks, which is why
 * writers test it once, at the end.
 */
#include "Multiplayer/Messages/SessionMessages.h"

#include "Application/Log/CGameLog.h"

#include <cstring>

using quarn::s32;
using quarn::u16;
using quarn::u8;

namespace mpmsg {

// Clears all 21 bytes first, so the copy ends in a zero even when 20 characters were taken, and no
// part of an older, longer name stays behind. A null source gives an empty name.
void copyName(char (&to)[NAME_BUFFER], const char* from) {
    std::memset(to, 0, sizeof to);
    if (from)
        std::memcpy(to, from, strnlen(from, NAME_FIELD));
}

namespace {

// Indexed by message type number, so the order must follow the protocol's numbering: "lobby
// details" stands at 3, "commands" at 20, "out of sync" at 27.
const char* const SESSION_MESSAGE_NAMES[] = {
    "none",         "device details", "server full",        "lobby details", "client details",
    "players details", "time sync",   "clock request",      "clock",         "reconnect",
    "reconnect accepted", "quit",     "player quit",        "ping",          "pings",
    "ack",          "kick",           "start loading",      "finished loading", "start game",
    "commands",     "empty turn",     "turn delay",         "patch request", "patch chunk",
    "patch received", "turn hash", "out of sync",
};
// Catches a type added without a name, but not two names in the wrong order, since only the count
// is compared.
static_assert(sizeof(SESSION_MESSAGE_NAMES) / sizeof(SESSION_MESSAGE_NAMES[0]) == mp::MP_MESSAGE_COUNT,
              "one name per message type");

// Returns false in every case, so a reader or writer can log and leave in one return statement.
// The type indexes the name table unchecked; callers pass their struct's TYPE constant, not the
// byte that arrived.
bool refuseSessionMessage(int type, const char* reason) {
    CGameLog::error("MpMessages: %s message refused: %s", SESSION_MESSAGE_NAMES[type], reason);
    return false;
}

void beginSessionMessage(UDPPacket& packet, int type) {
    packet.addByte(static_cast<u8>(type));
}

// Zeros up to the type's fixed length, then the packet is complete.
bool finishSessionMessage(UDPPacket& packet, int type) {
    // The table's length counts the type byte but not the header, while the cursor counts both,
    // hence the sum.
    const s32 end = mp::HEADER_SIZE + mp::MP_MESSAGES_LENGTHS[type];
    // The error test is also what ends the loop on a short buffer: a write that does not fit
    // leaves the cursor where it was, so the cursor alone would never reach the end.
    while (!packet.isPacketError() && packet.getCursor() < end)
        packet.addByte(0);
    packet.packMessage();
    return !packet.isPacketError();
}

// Checks the type byte and the fixed length; the packet then reads the body.
bool openSessionMessage(const u8* bytes, s32 length, int type) {
    // The order matters: the pointer and the length are tested before the first byte is looked at.
    if (!bytes || length < 1 || bytes[0] != type)
        return refuseSessionMessage(type, "wrong type");
    // Commands messages vary in length, so the table cannot judge them; their reader compares the
    // size field with the length itself.
    if (type != mp::MP_MESSAGE_COMMANDS && length != mp::MP_MESSAGES_LENGTHS[type])
        return refuseSessionMessage(type, "wrong length");
    return true;
}

// The name goes through a zeroed 20-byte field, so whatever lies behind a short name's terminator
// in the struct is not sent. A name of exactly 20 characters fills the field and travels without a
// terminator. The pointer must not be null.
void writeNameField(UDPPacket& packet, const char* name) {
    u8 field[NAME_FIELD] = {};
    std::memcpy(field, name, strnlen(name, NAME_FIELD));
    packet.addBytes(field, NAME_FIELD);
}

// The buffer is one byte longer than the field, so a name that used all 20 bytes still gets its
// terminator, at index 20.
void readNameField(GamePacket& packet, char (&name)[NAME_BUFFER]) {
    std::memset(name, 0, sizeof name);
    packet.getBytes(name, NAME_FIELD);
    name[NAME_FIELD] = '\0';
}

// Accepts 1 to 4 and the "no player" value 255; 0 and 5 to 254 are refused. Readers that need a
// real player test the range themselves instead of calling this.
bool validPlayerId(u8 id) {
    return id == NO_PLAYER || (id >= 1 && id <= MAX_PLAYERS);
}

bool validDevice(u8 device) {
    return device == NO_DEVICE || device < mp::DEVICE_SLOTS;
}

// The field order here is the wire format that readPlayerRecord follows. Values are not checked on
// this side, so a record with a bad state, device or player id is sent and then refused by the
// receiver.
void writePlayerRecord(UDPPacket& packet, const SPlayerRecord& record) {
    packet.addByte(record.state);
    packet.addByte(record.device);
    packet.addByte(record.playerId);
    packet.addBytes(record.choices, CHOICES_SIZE);
    writeNameField(packet, record.name);
}

// Returns null when the record is good, otherwise the reason for the caller's log line. The record
// is filled before it is checked, so callers read into a local message and drop it on a refusal.
const char* readPlayerRecord(GamePacket& packet, SPlayerRecord& record) {
    record.state = packet.getByte();
    record.device = packet.getByte();
    record.playerId = packet.getByte();
    packet.getBytes(record.choices, CHOICES_SIZE);
    readNameField(packet, record.name);
    if (record.state > SPlayerRecord::STATE_DISCONNECTED)
        return "player record state";
    if (!validDevice(record.device))
        return "player record device";
    if (!validPlayerId(record.playerId))
        return "player record player id";
    return nullptr;
}

// For messages whose arrival is all they say. The struct argument only selects T; the bytes behind
// the type are the padding up to the table's length.
template <typename T>
bool writeTypeOnly(UDPPacket& packet, const T&) {
    beginSessionMessage(packet, T::TYPE);
    return finishSessionMessage(packet, T::TYPE);
}

// Nothing is stored in the struct: a true result is the whole content of such a message.
template <typename T>
bool readTypeOnly(const u8* bytes, s32 length, T&) {
    return openSessionMessage(bytes, length, T::TYPE);
}

// A reader over a message whose type byte it has passed.
class CSessionBody : public GamePacket {
public:
    // The cast is needed because the packet works on a writable buffer; the readers here only call
    // its get methods. The packet refers to the caller's bytes and must not outlive them. Its
    // constructor consumes the type byte, so the first get returns the first field.
    CSessionBody(const u8* bytes, s32 length) : GamePacket(const_cast<u8*>(bytes), length) { getByte(); }
};

} // namespace

// --- Room and loading --------------------------------------------------------

bool write(UDPPacket& packet, const SLobbyDetails& message) {
    // Checked before anything is written: a larger count would run past the three entries. The
    // position counts from 1, so it may equal the count, and 0 is allowed for an unlisted
    // destination.
    if (message.count > MAX_LISTED_DEVICES || message.position > message.count)
        return refuseSessionMessage(SLobbyDetails::TYPE, "more devices than a room lists");
    beginSessionMessage(packet, SLobbyDetails::TYPE);
    packet.addInt(message.revision);
    writeNameField(packet, message.hostName);
    packet.addBytes(message.hostDetails, 4);
    packet.addByte(message.levelId);
    packet.addByte(message.count);
    for (int i = 0; i < message.count; ++i) {
        writeNameField(packet, message.entries[i].name);
        packet.addBytes(message.entries[i].details, 4);
    }
    // The position follows the last entry sent, not a fixed place. The fields before the entries
    // take 31 bytes from the type byte on and each entry 24, so with two devices it lies at offset
    // 31 + 48 = 79. The reader finds it only by walking exactly count entries.
    packet.addByte(message.position);
    return finishSessionMessage(packet, SLobbyDetails::TYPE);
}

bool read(const u8* bytes, s32 length, SLobbyDetails& message) {
    if (!openSessionMessage(bytes, length, SLobbyDetails::TYPE))
        return false;
    CSessionBody packet(bytes, length);
    SLobbyDetails read;
    read.revision = packet.getInt();
    readNameField(packet, read.hostName);
    packet.getBytes(read.hostDetails, 4);
    read.levelId = packet.getByte();
    read.count = packet.getByte();
    // Must come before the loop, which uses the count from the wire to index the three entries.
    if (read.count > MAX_LISTED_DEVICES)
        return refuseSessionMessage(SLobbyDetails::TYPE, "more devices than a room lists");
    for (int i = 0; i < read.count; ++i) {
        readNameField(packet, read.entries[i].name);
        packet.getBytes(read.entries[i].details, 4);
    }
    read.position = packet.getByte();
    if (read.position > read.count)
        return refuseSessionMessage(SLobbyDetails::TYPE, "position outside the list");
    message = read;
    return true;
}

bool write(UDPPacket& packet, const SClientDetails& message) {
    beginSessionMessage(packet, SClientDetails::TYPE);
    writeNameField(packet, message.name);
    packet.addBytes(message.details, 6);
    return finishSessionMessage(packet, SClientDetails::TYPE);
}

// Beyond type and length nothing is refused: the six detail bytes reach the caller as sent, so
// their values are still to be judged there.
bool read(const u8* bytes, s32 length, SClientDetails& message) {
    if (!openSessionMessage(bytes, length, SClientDetails::TYPE))
        return false;
    CSessionBody packet(bytes, length);
    SClientDetails read;
    readNameField(packet, read.name);
    packet.getBytes(read.details, 6);
    message = read;
    return true;
}

// All four records go out, free ones included, so a record keeps its index on the receiving side
// and the length stays fixed.
bool write(UDPPacket& packet, const SPlayersDetails& message) {
    beginSessionMessage(packet, SPlayersDetails::TYPE);
    packet.addByte(message.playerId);
    for (const SPlayerRecord& record : message.records)
        writePlayerRecord(packet, record);
    return finishSessionMessage(packet, SPlayersDetails::TYPE);
}

bool read(const u8* bytes, s32 length, SPlayersDetails& message) {
    if (!openSessionMessage(bytes, length, SPlayersDetails::TYPE))
        return false;
    CSessionBody packet(bytes, length);
    SPlayersDetails read;
    read.playerId = packet.getByte();
    // The value 255 passes here, so a receiver that has no player id yet can still be sent the
    // list.
    if (!validPlayerId(read.playerId))
        return refuseSessionMessage(SPlayersDetails::TYPE, "player id");
    // One bad record refuses the whole message; the good ones before it are dropped with the local
    // copy.
    for (SPlayerRecord& record : read.records)
        if (const char* reason = readPlayerRecord(packet, record))
            return refuseSessionMessage(SPlayersDetails::TYPE, reason);
    message = read;
    return true;
}

bool write(UDPPacket& packet, const SStartLoading& message) {
    beginSessionMessage(packet, SStartLoading::TYPE);
    packet.addByte(message.levelId);
    packet.addByte(message.playerId);
    for (const SPlayerRecord& record : message.records)
        writePlayerRecord(packet, record);
    return finishSessionMessage(packet, SStartLoading::TYPE);
}

bool read(const u8* bytes, s32 length, SStartLoading& message) {
    if (!openSessionMessage(bytes, length, SStartLoading::TYPE))
        return false;
    CSessionBody packet(bytes, length);
    SStartLoading read;
    read.levelId = packet.getByte();
    read.playerId = packet.getByte();
    // Stricter than the players details message: 255 is refused here, so the sender must have
    // given the destination a player id from 1 to 4 before it sends this.
    if (read.playerId < 1 || read.playerId > MAX_PLAYERS)
        return refuseSessionMessage(SStartLoading::TYPE, "player id");
    for (SPlayerRecord& record : read.records)
        if (const char* reason = readPlayerRecord(packet, record))
            return refuseSessionMessage(SStartLoading::TYPE, reason);
    message = read;
    return true;
}

bool write(UDPPacket& packet, const SKick& message) {
    return writeTypeOnly(packet, message);
}

bool read(const u8* bytes, s32 length, SKick& message) {
    return readTypeOnly(bytes, length, message);
}

bool write(UDPPacket& packet, const SFinishedLoading& message) {
    return writeTypeOnly(packet, message);
}

bool read(const u8* bytes, s32 length, SFinishedLoading& message) {
    return readTypeOnly(bytes, length, message);
}

// --- Clocks, pings and reconnection -------------------------------------------

bool write(UDPPacket& packet, const STimeSync& message) {
    beginSessionMessage(packet, STimeSync::TYPE);
    packet.addInt(message.roundTrip);
    packet.addInt(message.offset);
    return finishSessionMessage(packet, STimeSync::TYPE);
}

// Fills the caller's struct directly, since after the type and length check no value can be
// refused any more. Both numbers are signed and may be negative.
bool read(const u8* bytes, s32 length, STimeSync& message) {
    if (!openSessionMessage(bytes, length, STimeSync::TYPE))
        return false;
    CSessionBody packet(bytes, length);
    message.roundTrip = packet.getInt();
    message.offset = packet.getInt();
    return true;
}

bool write(UDPPacket& packet, const SReqClock& message) {
    beginSessionMessage(packet, SReqClock::TYPE);
    packet.addByte(message.index);
    return finishSessionMessage(packet, SReqClock::TYPE);
}

// The sample index stays whatever the host sent: the client only echoes it,
// and the host checks its range where it stores the reply.
bool read(const u8* bytes, s32 length, SReqClock& message) {
    if (!openSessionMessage(bytes, length, SReqClock::TYPE))
        return false;
    message.index = bytes[1];
    return true;
}

bool write(UDPPacket& packet, const SClock& message) {
    beginSessionMessage(packet, SClock::TYPE);
    packet.addByte(message.index);
    packet.addInt(message.clock);
    return finishSessionMessage(packet, SClock::TYPE);
}

bool read(const u8* bytes, s32 length, SClock& message) {
    if (!openSessionMessage(bytes, length, SClock::TYPE))
        return false;
    CSessionBody packet(bytes, length);
    SClock read;
    read.index = packet.getByte();
    read.clock = packet.getInt();
    message = read;
    return true;
}

bool write(UDPPacket& packet, const SReconnect& message) {
    beginSessionMessage(packet, SReconnect::TYPE);
    packet.addByte(message.device);
    return finishSessionMessage(packet, SReconnect::TYPE);
}

bool read(const u8* bytes, s32 length, SReconnect& message) {
    if (!openSessionMessage(bytes, length, SReconnect::TYPE))
        return false;
    // The "no device" value 255 is refused too, being above the last slot: a reconnecting device
    // has to name the slot it held.
    if (bytes[1] >= mp::DEVICE_SLOTS)
        return refuseSessionMessage(SReconnect::TYPE, "device");
    message.device = bytes[1];
    return true;
}

bool write(UDPPacket& packet, const SReconnectAccepted& message) {
    return writeTypeOnly(packet, message);
}

bool read(const u8* bytes, s32 length, SReconnectAccepted& message) {
    return readTypeOnly(bytes, length, message);
}

bool write(UDPPacket& packet, const SPing& message) {
    beginSessionMessage(packet, SPing::TYPE);
    packet.addInt(message.number);
    packet.addInt(message.value);
    return finishSessionMessage(packet, SPing::TYPE);
}

bool read(const u8* bytes, s32 length, SPing& message) {
    if (!openSessionMessage(bytes, length, SPing::TYPE))
        return false;
    CSessionBody packet(bytes, length);
    message.number = packet.getInt();
    message.value = packet.getInt();
    return true;
}

bool write(UDPPacket& packet, const SPings& message) {
    // The type byte, the count and four pairs of two bytes make 1 + 1 + 8 = 10 bytes, so a fifth
    // pair would not fit the message, nor the array.
    if (message.count > SPings::MAX_PAIRS)
        return refuseSessionMessage(SPings::TYPE, "more pairs than the message holds");
    beginSessionMessage(packet, SPings::TYPE);
    packet.addByte(message.count);
    for (int i = 0; i < message.count; ++i) {
        packet.addByte(message.pairs[i].device);
        packet.addByte(message.pairs[i].ping);
    }
    return finishSessionMessage(packet, SPings::TYPE);
}

bool read(const u8* bytes, s32 length, SPings& message) {
    if (!openSessionMessage(bytes, length, SPings::TYPE))
        return false;
    CSessionBody packet(bytes, length);
    SPings read;
    read.count = packet.getByte();
    if (read.count > SPings::MAX_PAIRS)
        return refuseSessionMessage(SPings::TYPE, "more pairs than the message holds");
    for (int i = 0; i < read.count; ++i) {
        read.pairs[i].device = packet.getByte();
        read.pairs[i].ping = packet.getByte();
        // The writer does not check devices, so a single pair with a device outside the slots, 255
        // included, costs the receiver the pings of all the others.
        if (read.pairs[i].device >= mp::DEVICE_SLOTS)
            return refuseSessionMessage(SPings::TYPE, "device");
    }
    message = read;
    return true;
}

bool write(UDPPacket& packet, const SAck& message) {
    return writeTypeOnly(packet, message);
}

bool read(const u8* bytes, s32 length, SAck& message) {
    return readTypeOnly(bytes, length, message);
}

bool write(UDPPacket& packet, const SQuit& message) {
    return writeTypeOnly(packet, message);
}

bool read(const u8* bytes, s32 length, SQuit& message) {
    return readTypeOnly(bytes, length, message);
}

bool write(UDPPacket& packet, const SPlayerQuit& message) {
    beginSessionMessage(packet, SPlayerQuit::TYPE);
    packet.addByte(message.playerId);
    return finishSessionMessage(packet, SPlayerQuit::TYPE);
}

bool read(const u8* bytes, s32 length, SPlayerQuit& message) {
    if (!openSessionMessage(bytes, length, SPlayerQuit::TYPE))
        return false;
    // The struct starts with player id 255, which fails this range: a sender that forgets to set
    // the id has its message refused by the receiver.
    if (bytes[1] < 1 || bytes[1] > MAX_PLAYERS)
        return refuseSessionMessage(SPlayerQuit::TYPE, "player id");
    message.playerId = bytes[1];
    return true;
}

// --- Start and turns -----------------------------------------------------------

bool write(UDPPacket& packet, const SStartGame& message) {
    beginSessionMessage(packet, SStartGame::TYPE);
    packet.addInt(message.remaining);
    packet.addInt(message.sessionTime);
    packet.addByte(message.turnDelay);
    packet.addInt(message.seed);
    return finishSessionMessage(packet, SStartGame::TYPE);
}

// No field is range-checked: remaining time, session time, turn delay and seed arrive exactly as
// sent, and the caller has to cope with any value.
bool read(const u8* bytes, s32 length, SStartGame& message) {
    if (!openSessionMessage(bytes, length, SStartGame::TYPE))
        return false;
    CSessionBody packet(bytes, length);
    SStartGame read;
    read.remaining = packet.getInt();
    read.sessionTime = packet.getInt();
    read.turnDelay = packet.getByte();
    read.seed = packet.getInt();
    message = read;
    return true;
}

bool write(UDPPacket& packet, const SCommands& message) {
    // Writes the type and a zero size field, which setMessageSize fills in once the entries are
    // behind it.
    packet.InitMessageType(static_cast<u8>(SCommands::TYPE));
    packet.addInt(message.label);
    for (const std::vector<u8>& entry : message.entries) {
        // The length travels in one byte, so 255 is the most it can say. An empty entry would
        // write a 0, which the reader takes as the end of the list, losing every entry after it. A
        // refusal here leaves the packet half written and unpacked, so it must not be sent.
        if (entry.empty() || entry.size() > 255)
            return refuseSessionMessage(SCommands::TYPE, "command entry length");
        packet.addByte(static_cast<u8>(entry.size()));
        packet.addBytes(entry.data(), static_cast<s32>(entry.size()));
    }
    // The limit covers the type byte and the size field as well. With entries of 10 and 20 bytes
    // the message is 1 + 2 + 4 + 11 + 21 = 39 bytes, while the size field, which counts only what
    // lies behind it, says 36.
    if (packet.getCursor() - mp::HEADER_SIZE > MAX_COMMANDS_MESSAGE)
        return refuseSessionMessage(SCommands::TYPE, "longer than a commands message");
    packet.setMessageSize();
    packet.packMessage();
    return !packet.isPacketError();
}

bool read(const u8* bytes, s32 length, SCommands& message) {
    if (!openSessionMessage(bytes, length, SCommands::TYPE))
        return false;
    // The common check has only made sure of one byte, so this has to come before the size field
    // and the label are read.
    if (length < mp::COMMANDS_PREFIX_SIZE + COMMANDS_LABEL_SIZE)
        return refuseSessionMessage(SCommands::TYPE, "shorter than its label");
    // Most significant byte first, as the packet writes it: 0x01 0x2C gives 300. The message must
    // then be exactly 300 bytes plus the prefix long.
    const s32 size = (bytes[1] << 8) | bytes[2];
    if (size + mp::COMMANDS_PREFIX_SIZE != length || size < COMMANDS_LABEL_SIZE)
        return refuseSessionMessage(SCommands::TYPE, "size field");
    GamePacket packet(const_cast<u8*>(bytes), length);
    packet.getByte();
    packet.getShort();
    SCommands read;
    read.label = packet.getInt();
    // A length byte of 0 ends the list; an entry running past the end is cut off.
    while (!packet.isPacketFinished()) {
        const u8 entryLength = packet.getByte();
        // Whatever follows a zero length byte is ignored, though the size field still counts it.
        if (entryLength == 0)
            break;
        std::vector<u8> entry(entryLength);
        // getBytes returns the error flag, so true means failure. A length byte of 10 with only 4
        // bytes left refuses the whole message, including the entries already read.
        if (packet.getBytes(entry.data(), entryLength))
            return refuseSessionMessage(SCommands::TYPE, "entry past the end");
        read.entries.push_back(std::move(entry));
    }
    message = std::move(read);
    return true;
}

// Laid out like the start of a commands message: type, 16-bit size, label. Here the length is
// fixed, though, and the size is an ordinary field that the caller sets; setMessageSize plays no
// part.
bool write(UDPPacket& packet, const SEmptyTurn& message) {
    beginSessionMessage(packet, SEmptyTurn::TYPE);
    packet.addShort(message.size);
    packet.addInt(message.label);
    return finishSessionMessage(packet, SEmptyTurn::TYPE);
}

// The size is handed on without being compared with the message's length.
bool read(const u8* bytes, s32 length, SEmptyTurn& message) {
    if (!openSessionMessage(bytes, length, SEmptyTurn::TYPE))
        return false;
    CSessionBody packet(bytes, length);
    SEmptyTurn read;
    read.size = packet.getShort();
    read.label = packet.getInt();
    message = read;
    return true;
}

bool write(UDPPacket& packet, const STurnDelay& message) {
    beginSessionMessage(packet, STurnDelay::TYPE);
    packet.addInt(message.first);
    packet.addInt(message.last);
    return finishSessionMessage(packet, STurnDelay::TYPE);
}

bool read(const u8* bytes, s32 length, STurnDelay& message) {
    if (!openSessionMessage(bytes, length, STurnDelay::TYPE))
        return false;
    CSessionBody packet(bytes, length);
    STurnDelay read;
    read.first = packet.getInt();
    read.last = packet.getInt();
    // Widened before subtracting: hostile ends must not overflow.
    const long long span = static_cast<long long>(read.last) - read.first;
    // Both ends belong to the range, so the span is one less than the number of turns. From 100 to
    // 355 the span is 255, which is 256 turns and accepted; 100 to 356 is refused. Equal ends mean
    // a single turn.
    if (read.first < 0 || span < 0 || span >= MAX_TURN_RANGE)
        return refuseSessionMessage(STurnDelay::TYPE, "turn range");
    message = read;
    return true;
}

// --- The match check -----------------------------------------------------------

// The hash goes as two 32-bit halves, the high one first.
bool write(UDPPacket& packet, const STurnHash& message) {
    beginSessionMessage(packet, STurnHash::TYPE);
    packet.addInt(message.turn);
    packet.addInt(static_cast<s32>(static_cast<quarn::u32>(message.hash >> 32)));
    packet.addInt(static_cast<s32>(static_cast<quarn::u32>(message.hash)));
    return finishSessionMessage(packet, STurnHash::TYPE);
}

bool read(const u8* bytes, s32 length, STurnHash& message) {
    if (!openSessionMessage(bytes, length, STurnHash::TYPE))
        return false;
    CSessionBody packet(bytes, length);
    STurnHash read;
    read.turn = packet.getInt();
    // Each half goes through an unsigned 32-bit type before it is widened. A low half of
    // 0x80000000 arrives as a negative number; widened directly it would become 0xFFFFFFFF80000000
    // and the OR would overwrite the high half with ones.
    const quarn::u64 high = static_cast<quarn::u32>(packet.getInt());
    const quarn::u64 low = static_cast<quarn::u32>(packet.getInt());
    read.hash = (high << 32) | low;
    if (read.turn < 0)
        return refuseSessionMessage(STurnHash::TYPE, "turn");
    message = read;
    return true;
}

bool write(UDPPacket& packet, const SOutOfSync& message) {
    beginSessionMessage(packet, SOutOfSync::TYPE);
    packet.addByte(message.cause);
    packet.addInt(message.turn);
    return finishSessionMessage(packet, SOutOfSync::TYPE);
}

bool read(const u8* bytes, s32 length, SOutOfSync& message) {
    if (!openSessionMessage(bytes, length, SOutOfSync::TYPE))
        return false;
    CSessionBody packet(bytes, length);
    SOutOfSync read;
    read.cause = packet.getByte();
    read.turn = packet.getInt();
    // Causes start at 1, so a zero byte is refused as well as anything from CAUSE_COUNT up. The
    // turn is not checked and may even be negative.
    if (read.cause < SOutOfSync::CAUSE_HASH || read.cause >= SOutOfSync::CAUSE_COUNT)
        return refuseSessionMessage(SOutOfSync::TYPE, "cause");
    message = read;
    return true;
}

// --- Patches -------------------------------------------------------------------

bool write(UDPPacket& packet, const SPatchRequest& message) {
    beginSessionMessage(packet, SPatchRequest::TYPE);
    packet.addByte(message.first);
    packet.addByte(message.second);
    return finishSessionMessage(packet, SPatchRequest::TYPE);
}

bool read(const u8* bytes, s32 length, SPatchRequest& message) {
    if (!openSessionMessage(bytes, length, SPatchRequest::TYPE))
        return false;
    message.first = bytes[1];
    message.second = bytes[2];
    return true;
}

// All 1024 data bytes are sent for every chunk, the last one included. The receiver tells from the
// remaining count how many belong to the file: with 300 remaining, only the first 300.
bool write(UDPPacket& packet, const SPatchChunk& message) {
    beginSessionMessage(packet, SPatchChunk::TYPE);
    packet.addByte(message.number);
    packet.addShort(message.remaining);
    packet.addBytes(message.data, PATCH_CHUNK_SIZE);
    return finishSessionMessage(packet, SPatchChunk::TYPE);
}

bool read(const u8* bytes, s32 length, SPatchChunk& message) {
    if (!openSessionMessage(bytes, length, SPatchChunk::TYPE))
        return false;
    CSessionBody packet(bytes, length);
    const u8 number = packet.getByte();
    const u16 remaining = packet.getShort();
    // The chunk's offset plus what remains from there is the file's full size, so each chunk shows
    // by itself whether the file is within the cap. Chunk 59 starts at 60416: 1024 remaining gives
    // 61440 and passes, 1025 is refused. The sum is done in int, so it cannot wrap at 16 bits.
    if (number >= PATCH_MAX_CHUNKS || PATCH_CHUNK_SIZE * number + remaining > PATCH_MAX_SIZE)
        return refuseSessionMessage(SPatchChunk::TYPE, "beyond the patch size limit");
    // The caller's struct is first touched here, after the last check, and the data is copied
    // straight into it without a local message in between.
    message.number = number;
    message.remaining = remaining;
    packet.getBytes(message.data, PATCH_CHUNK_SIZE);
    return true;
}

bool write(UDPPacket& packet, const SPatchReceived& message) {
    return writeTypeOnly(packet, message);
}

bool read(const u8* bytes, s32 length, SPatchReceived& message) {
    return readTypeOnly(bytes, length, message);
}

} // namespace mpmsg
