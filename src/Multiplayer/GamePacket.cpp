/*
 * Both constructors start the cursor at byte 0 and cap the size at mp::MAX_MESSAGES_SIZE.
 */
#include "Multiplayer/GamePacket.h"

#include "Multiplayer/MpProtocol.h"

GamePacket::GamePacket(quarn::s32 size) : GenericDataPacket(size, 0, mp::MAX_MESSAGES_SIZE) {}

GamePacket::GamePacket(quarn::u8* buffer, quarn::s32 size) : GenericDataPacket(buffer, size, 0, mp::MAX_MESSAGES_SIZE) {}
