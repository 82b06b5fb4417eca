#pragma once

#include "Multiplayer/SSocketAddress.h"

#include "quarn/core/quarnTypes.h"

// What the transport knows of a peer device: its name (NUL-padded, the last
// byte always NUL), the game details block it advertises, its address and
// the time its reconnect began (-1 on creation, 0 after a reconnect).
struct SDeviceDetails {
    static constexpr int NAME_SIZE = 20;
    static constexpr int GAME_DETAILS_SIZE = 9;

    char name[NAME_SIZE] = {};
    quarn::u8 gameDetails[GAME_DETAILS_SIZE] = {};
    SSocketAddress address;
    quarn::s32 reconnectTime = -1;
};
