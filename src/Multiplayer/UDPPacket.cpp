/*
 * Gives GenericDataPacket the transport's header size and datagram limit, whichever constructor is
 * used.
 */
#include "Multiplayer/UDPPacket.h"

#include "Multiplayer/MpProtocol.h"

UDPPacket::UDPPacket(quarn::s32 size) : GenericDataPacket(size, mp::HEADER_SIZE, mp::MAX_DATAGRAM_SIZE) {}

UDPPacket::UDPPacket(quarn::u8* buffer, quarn::s32 size)
    : GenericDataPacket(buffer, size, mp::HEADER_SIZE, mp::MAX_DATAGRAM_SIZE) {}
