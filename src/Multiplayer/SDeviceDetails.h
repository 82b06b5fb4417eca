#pragma once

#include "Multiplayer/SSocketAddress.h"

#include "quarn/core/quarnTypes.h"

// What the transport knows of a peer device: its name (the 20-byte wire
// field, not always terminated there, kept with a terminator behind it),
// the game details block it advertises, its address and the time its
// reconnect began (-1 on creation, 0 after a reconnect).
struct SDeviceDetails {
    static constexpr int NAME_SIZE = 20;
    static constexpr int NAME_BUFFER = NAME_SIZE + 1;
    static constexpr int GAME_DETAILS_SIZE = 9;

    char name[NAME_BUFFER] = {};
    quarn::u8 gameDetails[GAME_DETAILS_SIZE] = {};
    SSocketAddress address;
    quarn::s32 reconnectTime = -1;
};
