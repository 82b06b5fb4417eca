#pragma once

#include "quarn/core/quarnTypes.h"

// The fixed numbers of the local multiplayer protocol: sizes, ports, the
// game key and the message types with their lengths.
namespace mp {

// The reliability header in front of every datagram but the discovery one.
constexpr int HEADER_SIZE = 13;
// Messages behind the header: at most this many bytes per datagram sent.
constexpr int MAX_MESSAGES_SIZE = 2048;
constexpr int MAX_DATAGRAM_SIZE = HEADER_SIZE + MAX_MESSAGES_SIZE;
// One receive reads at most this many bytes.
constexpr int RECEIVE_BUFFER_SIZE = 10240;
constexpr int HOST_PORT = 7891;
constexpr int CLIENT_PORT = 7890;
// Every build that must play with this one sends the same key, little-endian
// in the discovery datagram and big-endian in the device details.
constexpr quarn::u32 GAME_KEY = 0x4B564731u;

constexpr int DEVICE_SLOTS = 32;
// As a device index: none, or as a destination every device.
constexpr int ALL_DEVICES = 255;

enum E_MP_MESSAGE {
    MP_MESSAGE_NONE = 0,
    MP_MESSAGE_DEVICE_DETAILS = 1,
    MP_MESSAGE_SERVER_FULL = 2,
    MP_MESSAGE_LOBBYDETAILS = 3,
    MP_MESSAGE_CLIENTDETAILS = 4,
    MP_MESSAGE_PLAYERSDETAILS = 5,
    MP_MESSAGE_TIMESYNC = 6,
    MP_MESSAGE_REQCLOCK = 7,
    MP_MESSAGE_CLOCK = 8,
    MP_MESSAGE_RECONNECT = 9,
    MP_MESSAGE_RECONNECT_ACCEPTED = 10,
    MP_MESSAGE_QUIT = 11,
    MP_MESSAGE_PLAYER_QUIT = 12,
    MP_MESSAGE_PING = 13,
    MP_MESSAGE_PINGS = 14,
    MP_MESSAGE_ACK = 15,
    MP_MESSAGE_KICK = 16,
    MP_MESSAGE_STARTLOADING = 17,
    MP_MESSAGE_FINISHEDLOADING = 18,
    MP_MESSAGE_STARTGAME = 19,
    MP_MESSAGE_COMMANDS = 20,
    MP_MESSAGE_EMPTYTURN = 21,
    MP_MESSAGE_TURNDELAY = 22,
    MP_MESSAGE_PATCHREQUEST = 23,
    MP_MESSAGE_PATCHCHUNK = 24,
    MP_MESSAGE_PATCHRECEIVED = 25,
    // The lockstep's check of the match: a turn's state hash, and the end
    // of a match whose peers no longer agree.
    MP_MESSAGE_TURNHASH = 26,
    MP_MESSAGE_OUTOFSYNC = 27,
    MP_MESSAGE_COUNT
};

// Total length of each message, type byte included. The commands message
// carries its own u16 length (its entry is the sender's buffer size and is
// not used for framing).
constexpr quarn::s32 MP_MESSAGES_LENGTHS[] = {
    0,    // none
    34,   // device details
    1,    // server full
    256,  // lobby details
    27,   // client details
    256,  // players details
    9,    // time sync
    2,    // clock request
    6,    // clock
    2,    // reconnect
    1,    // reconnect accepted
    1,    // quit
    2,    // player quit
    9,    // ping
    10,   // pings
    1,    // ack
    1,    // kick
    256,  // start loading
    1,    // finished loading
    14,   // start game
    2048, // commands (variable)
    7,    // empty turn
    9,    // turn delay
    3,    // patch request
    1028, // patch chunk
    1,    // patch received
    13,   // turn hash
    6,    // out of sync
};
static_assert(sizeof(MP_MESSAGES_LENGTHS) / sizeof(MP_MESSAGES_LENGTHS[0]) == MP_MESSAGE_COUNT,
              "one length per message type");

// Bytes in front of the body of a commands message: type and u16 length.
constexpr int COMMANDS_PREFIX_SIZE = 3;

} // namespace mp
