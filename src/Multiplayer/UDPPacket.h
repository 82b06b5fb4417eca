#pragma once

#include "Multiplayer/GenericDataPacket.h"

// A datagram being built: the first 13 bytes stay free for the transport's
// header, the message starts behind them. At most 2061 bytes.
class UDPPacket : public GenericDataPacket {
public:
    explicit UDPPacket(quarn::s32 size);
    // Over the caller's buffer, which must outlive the packet.
    UDPPacket(quarn::u8* buffer, quarn::s32 size);
};
