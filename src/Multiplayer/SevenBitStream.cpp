/*
 * Buffers one 7-byte group and calls the callback at group boundaries. m_count is the position
 * within the group; -1 makes a reader fetch a group before it takes a value.
 */
#include "Multiplayer/SevenBitStream.h"

#include <cstring>

SevenBitStream::SevenBitStream(TCallback callback, void* userData, bool reading)
    : m_count(reading ? -1 : 0), m_reading(reading), m_callback(callback), m_userData(userData) {
    std::memset(m_buffer, 0, sizeof(m_buffer));
}

void SevenBitStream::Write(quarn::u32 value) {
    if (m_reading)
        return;
    if (m_count < GROUP_BYTES) {
        m_buffer[m_count++] = quarn::u8(value & 0x7F);
        return;
    }
    // The eighth value needs no byte of its own: 0x41 sets the top bits of bytes 0 and 6 only, and
    // the full group then goes out.
    for (int i = 0; i < GROUP_BYTES; ++i)
        m_buffer[i] = quarn::u8((m_buffer[i] & 0x7F) | (((value >> (6 - i)) & 1u) << 7));
    if (m_callback)
        m_callback(m_buffer, m_userData);
    m_count = 0;
    std::memset(m_buffer, 0, sizeof(m_buffer));
}

int SevenBitStream::Read() {
    if (!m_reading)
        return -1;
    if (m_count < 0) {
        if (!m_callback || !m_callback(m_buffer, m_userData))
            return -1;
        m_count = 0;
    }
    if (m_count < GROUP_BYTES)
        return m_buffer[m_count++] & 0x7F;
    int value = 0;
    // The eighth value is assembled before the callback below refills the same buffer.
    for (int i = 0; i < GROUP_BYTES; ++i)
        value |= ((m_buffer[i] >> 7) & 1) << (6 - i);
    if (!m_callback || !m_callback(m_buffer, m_userData)) {
        m_count = -1;
        m_callback = nullptr;
        return -1;
    }
    m_count = 0;
    return value;
}

void SevenBitStream::Flush() {
    if (m_callback && !m_reading)
        m_callback(m_buffer, m_userData);
    m_callback = nullptr;
}
