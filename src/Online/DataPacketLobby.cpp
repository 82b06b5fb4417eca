/*
 * Writes and reads binary lobby frames in one growing byte buffer with a single cursor. On the
 * writing side the fields go through put, which asks reserve for room first, so the cursor doubles
 * as the count of bytes used; packMessage must come last because it takes the frame's length from
 * that cursor. On the reading side setMessageBody replaces the contents and rewinds the cursor,
 * and the getters are limited by Remaining, which counts up to the message length and not to the
 * end of the larger buffer.
 */
#include "Online/DataPacketLobby.h"

#include <algorithm>
#include <cstring>

DataPacketLobby::DataPacketLobby() : m_buffer(INITIAL_CAPACITY, 0), m_cursor(2) {}

bool DataPacketLobby::reserve(size_t more) {
    // The cursor never passes the end of the buffer, so the subtraction cannot wrap. With capacity
    // 4096, cursor 4090 and 10 bytes to add, only 6 are free, and one doubling to 8192 is enough.
    size_t capacity = m_buffer.size();
    if (capacity - m_cursor >= more)
        return true;
    while (capacity - m_cursor < more) {
        // Doubling beyond this point would wrap size_t, so the growth is given up with the buffer
        // unchanged.
        if (capacity > (SIZE_MAX >> 1))
            return false;
        capacity *= 2;
    }
    m_buffer.resize(capacity, 0);
    return true;
}

bool DataPacketLobby::put(const void* bytes, size_t count) {
    if (!reserve(count))
        return false;
    std::memcpy(m_buffer.data() + m_cursor, bytes, count);
    m_cursor += count;
    return true;
}

bool DataPacketLobby::take(void* bytes, size_t count) {
    if (Remaining() < count)
        return false;
    std::memcpy(bytes, m_buffer.data() + m_cursor, count);
    m_cursor += count;
    return true;
}

void DataPacketLobby::InitMessage(int32_t type) {
    addByte(0x01);
    addByte(0x02);
    addInt(type);
}

bool DataPacketLobby::addByte(uint8_t value) { return put(&value, 1); }

bool DataPacketLobby::addShort(int16_t value) {
    // The shifts work on the unsigned bits, which keeps negative values well defined: -2 is 0xFFFE
    // and goes out as FF FE.
    const uint16_t bits = static_cast<uint16_t>(value);
    const uint8_t bytes[2] = {static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
    return put(bytes, 2);
}

bool DataPacketLobby::addInt(int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16),
                              static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
    return put(bytes, 4);
}

bool DataPacketLobby::addFloat(float value) {
    uint32_t bits = 0;
    // The copy takes the float's bit pattern without a pointer cast. 1.0f is 0x3F800000 and goes
    // out as 00 00 80 3F.
    std::memcpy(&bits, &value, 4);
    const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                              static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    return put(bytes, 4);
}

bool DataPacketLobby::addShortLenString(const char* text, int length) {
    if (!text || length <= 0)
        return true;
    if (length > 0xFFFF)
        return false;
    // Room for the length and the text is reserved together, so a failed growth cannot leave a
    // length in the frame without its text.
    if (!reserve(2 + static_cast<size_t>(length)))
        return false;
    addShort(static_cast<int16_t>(static_cast<uint16_t>(length)));
    return put(text, static_cast<size_t>(length));
}

bool DataPacketLobby::addShortLenString(const char* text) {
    return addShortLenString(text, text ? static_cast<int>(std::strlen(text)) : 0);
}

bool DataPacketLobby::addBlob(const void* bytes, int length) {
    if (!bytes || length < 0)
        return addShort(0);
    if (length > 0xFFFF)
        return false;
    if (!reserve(2 + static_cast<size_t>(length)))
        return false;
    addShort(static_cast<int16_t>(static_cast<uint16_t>(length)));
    return put(bytes, static_cast<size_t>(length));
}

bool DataPacketLobby::addQueryString(const void* bytes, int length) {
    if (!bytes || length <= 0)
        return true;
    return put(bytes, static_cast<size_t>(length));
}

void DataPacketLobby::packMessage() {
    m_length = m_cursor;
    // The length field does not count itself. After InitMessage alone the cursor is 8, so m_length
    // is 8 and the field holds 6, written as 00 06.
    const size_t rest = m_cursor - 2;
    m_buffer[0] = static_cast<uint8_t>(rest >> 8);
    m_buffer[1] = static_cast<uint8_t>(rest);
}

bool DataPacketLobby::getByte(uint8_t& value) {
    value = 0;
    return take(&value, 1);
}

bool DataPacketLobby::getShort(int16_t& value) {
    uint8_t bytes[2];
    value = 0;
    if (!take(bytes, 2))
        return false;
    value = static_cast<int16_t>(static_cast<uint16_t>((bytes[0] << 8) | bytes[1]));
    return true;
}

bool DataPacketLobby::getInt(int32_t& value) {
    uint8_t bytes[4];
    value = 0;
    if (!take(bytes, 4))
        return false;
    value = static_cast<int32_t>((uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                                 (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]));
    return true;
}

bool DataPacketLobby::getFloat(float& value) {
    uint8_t bytes[4];
    value = 0.0f;
    if (!take(bytes, 4))
        return false;
    const uint32_t bits = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                          (uint32_t(bytes[3]) << 24);
    std::memcpy(&value, &bits, 4);
    return true;
}

bool DataPacketLobby::getShortLenString(std::string& text) {
    text.clear();
    int16_t length = 0;
    if (!getShort(length) || length <= 0 || static_cast<size_t>(length) > Remaining())
        return false;
    text.assign(reinterpret_cast<const char*>(m_buffer.data() + m_cursor), static_cast<size_t>(length));
    m_cursor += static_cast<size_t>(length);
    return true;
}

bool DataPacketLobby::getBlob(std::string& bytes) {
    bytes.clear();
    // The start is kept because getShort has already moved the cursor when the length proves bad;
    // getShortLenString does not go back in that case.
    const size_t start = m_cursor;
    int16_t length = 0;
    if (!getShort(length))
        return false;
    if (length < 0 || static_cast<size_t>(length) > Remaining()) {
        m_cursor = start;
        return false;
    }
    bytes.assign(reinterpret_cast<const char*>(m_buffer.data() + m_cursor), static_cast<size_t>(length));
    m_cursor += static_cast<size_t>(length);
    return true;
}

bool DataPacketLobby::readHeader(int32_t& type) {
    uint8_t marker = 0;
    type = 0;
    return getByte(marker) && getByte(marker) && getInt(type);
}

void DataPacketLobby::setMessageBody(const void* bytes, size_t count) {
    m_buffer.assign(std::max(count, INITIAL_CAPACITY), 0);
    if (count)
        std::memcpy(m_buffer.data(), bytes, count);
    m_length = count;
    m_cursor = 0;
}
