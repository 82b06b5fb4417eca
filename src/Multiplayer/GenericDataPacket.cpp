/*
 * Writes and reads a message's fields through one cursor over a byte buffer that is either
 * allocated here or borrowed from the caller. A message is built by InitMessageType, then the add
 * calls, then setMessageSize, and packMessage finally cuts the size to what was written. The bool
 * results are the error flag, so true means failure. Nothing here clears that flag, so a caller
 * can run a series of calls and check once at the end.
 */
#include "Multiplayer/GenericDataPacket.h"

#include "Multiplayer/MpProtocol.h"

#include <cstring>

using quarn::f32;
using quarn::s32;
using quarn::u16;
using quarn::u32;
using quarn::u8;

GenericDataPacket::GenericDataPacket(s32 size, s32 start, s32 limit) : m_cursor(start) {
    if (size < 0 || size > limit) {
        m_error = true;
        return;
    }
    // The parentheses zero the bytes. A size of 0 still allocates one byte, though m_size stays 0.
    m_buffer = new u8[size > 0 ? size : 1]();
    m_owned = true;
    m_size = size;
    m_capacity = size;
    if (start > size)
        m_error = true;
}

GenericDataPacket::GenericDataPacket(u8* buffer, s32 size, s32 start, s32 limit)
    : m_buffer(buffer), m_cursor(start) {
    if (!buffer || size < 0) {
        m_buffer = nullptr;
        m_error = true;
        return;
    }
    // Too large for a message, but the caller's buffer holds what it says.
    if (size > limit || start > size)
        m_error = true;
    m_size = size;
    m_capacity = size;
}

// Frees only a buffer allocated here; a borrowed one stays with the caller.
GenericDataPacket::~GenericDataPacket() {
    if (m_owned)
        delete[] m_buffer;
    m_buffer = nullptr;
    m_cursor = 0;
    m_size = 0;
    m_capacity = 0;
    m_owned = false;
}

bool GenericDataPacket::fail() {
    m_error = true;
    return m_error;
}

bool GenericDataPacket::addByte(u8 value) {
    if (!fits(1))
        return fail();
    m_buffer[m_cursor++] = value;
    return m_error;
}

bool GenericDataPacket::addShort(u16 value) {
    if (!fits(2))
        return fail();
    m_buffer[m_cursor++] = static_cast<u8>(value >> 8);
    m_buffer[m_cursor++] = static_cast<u8>(value);
    return m_error;
}

// Integers go high byte first: 258 is stored as 00 00 01 02.
bool GenericDataPacket::addInt(s32 value) {
    if (!fits(4))
        return fail();
    const u32 bits = static_cast<u32>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        m_buffer[m_cursor++] = static_cast<u8>(bits >> shift);
    return m_error;
}

// Unlike the integers, floats go low byte first, so 1.0 (0x3F800000) is stored as 00 00 80 3F.
// getFloat relies on the same order.
bool GenericDataPacket::addFloat(f32 value) {
    if (!fits(4))
        return fail();
    u32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift <= 24; shift += 8)
        m_buffer[m_cursor++] = static_cast<u8>(bits >> shift);
    return m_error;
}

// An empty block counts as an error here, while getBytes lets a count of 0 pass its own test.
bool GenericDataPacket::addBytes(const void* bytes, s32 count) {
    if (!bytes || count <= 0 || !fits(count))
        return fail();
    std::memcpy(m_buffer + m_cursor, bytes, static_cast<size_t>(count));
    m_cursor += count;
    return m_error;
}

u8 GenericDataPacket::getByte() {
    if (!fits(1)) {
        fail();
        return 0;
    }
    return m_buffer[m_cursor++];
}

u16 GenericDataPacket::getShort() {
    if (!fits(2)) {
        fail();
        return 0;
    }
    const u16 value = static_cast<u16>((m_buffer[m_cursor] << 8) | m_buffer[m_cursor + 1]);
    m_cursor += 2;
    return value;
}

s32 GenericDataPacket::getInt() {
    if (!fits(4)) {
        fail();
        return 0;
    }
    u32 bits = 0;
    for (int i = 0; i < 4; ++i)
        bits = (bits << 8) | m_buffer[m_cursor++];
    return static_cast<s32>(bits);
}

f32 GenericDataPacket::getFloat() {
    if (!fits(4)) {
        fail();
        return 0.f;
    }
    u32 bits = 0;
    for (int shift = 0; shift <= 24; shift += 8)
        bits |= static_cast<u32>(m_buffer[m_cursor++]) << shift;
    f32 value = 0.f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool GenericDataPacket::getBytes(void* destination, s32 count) {
    if (!destination || !fits(count))
        return fail();
    if (count > 0)
        std::memcpy(destination, m_buffer + m_cursor, static_cast<size_t>(count));
    m_cursor += count;
    return m_error;
}

// Patches a byte in place without moving the cursor; the bound is m_size, not how far writing has
// got.
void GenericDataPacket::setByteAtIndex(s32 index, u8 value) {
    if (index < 0 || index >= m_size) {
        fail();
        return;
    }
    m_buffer[index] = value;
}

void GenericDataPacket::InitMessageType(u8 type) {
    if (!fits(3)) {
        fail();
        return;
    }
    // One type byte, then two size bytes left at zero until setMessageSize fills them.
    m_buffer[m_cursor] = type;
    m_buffer[m_cursor + 1] = 0;
    m_buffer[m_cursor + 2] = 0;
    m_sizeFieldPosition = m_cursor + 1;
    m_cursor += 3;
}

void GenericDataPacket::setMessageSize() {
    const s32 position = m_sizeFieldPosition;
    if (position < 0 || position + 2 > m_cursor) {
        fail();
        return;
    }
    // The length covers only the body. With the type at 0 and the size field at 1, a four-byte
    // body leaves the cursor at 7, giving 7 - 1 - 2 = 4.
    const s32 length = m_cursor - position - 2;
    m_buffer[position] = static_cast<u8>(length >> 8);
    m_buffer[position + 1] = static_cast<u8>(length);
    m_sizeFieldPosition = position + 2;
}

void GenericDataPacket::packMessage() {
    if (m_cursor > m_capacity) {
        fail();
        m_size = m_capacity;
        return;
    }
    // m_capacity keeps the full buffer size, so setMessageBody can still take a body longer than
    // the packed size.
    m_size = m_cursor;
}

void GenericDataPacket::setMessageBody(const void* bytes, s32 count) {
    if (!bytes || count < 0 || count > mp::MAX_DATAGRAM_SIZE || count > m_capacity) {
        fail();
        return;
    }
    if (count > 0)
        std::memcpy(m_buffer, bytes, static_cast<size_t>(count));
    m_size = count;
    // Rewinding lets the next get call read the copied bytes from the start.
    m_cursor = 0;
}
