#pragma once

#include "Multiplayer/GenericDataPacket.h"

// A message without a datagram header: read from a received message, or
// built on its own. At most 2048 bytes.
class GamePacket : public GenericDataPacket {
public:
    explicit GamePacket(quarn::s32 size);
    // Over the caller's bytes, which must outlive the packet.
    GamePacket(quarn::u8* buffer, quarn::s32 size);
};
