#pragma once

// One lobby frame: a 16-bit big-endian length of the rest, the marker bytes
// 0x01 0x02, a 32-bit message type, then the message's fields. Integers are
// big-endian, floats little-endian. An outgoing packet is written from the
// cursor 2 (the length goes in front when it is packed); a received packet
// holds the bytes after the length field and is read from its first marker.
// Every read is bounded by the received message: a field that does not fit
// fails, stores 0 (or nothing) and leaves the cursor where the field began
// (a string's cursor stays after its length field).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DataPacketLobby {
public:
    static constexpr size_t INITIAL_CAPACITY = 4096;

    DataPacketLobby();

    // ---- Writing; false when the buffer cannot grow (the field is not written).
    void InitMessage(int32_t type);
    bool addByte(uint8_t value);
    bool addShort(int16_t value);
    bool addInt(int32_t value);
    bool addFloat(float value);
    // Nothing at all (not even the length) for a null text or length 0.
    bool addShortLenString(const char* text, int length);
    bool addShortLenString(const char* text);
    // The length 0 and no bytes for null bytes or a negative length.
    bool addBlob(const void* bytes, int length);
    // The bytes as they are, without a length; nothing for null or 0.
    bool addQueryString(const void* bytes, int length);
    // The length field in front; once, after the last field.
    void packMessage();

    // ---- Reading.
    bool getByte(uint8_t& value);
    bool getShort(int16_t& value);
    bool getInt(int32_t& value);
    bool getFloat(float& value);
    // A length of 0 is no text and fails, as does a length that is
    // negative or runs past the message.
    bool getShortLenString(std::string& text);
    // An empty blob succeeds with an empty text.
    bool getBlob(std::string& bytes);
    // The marker bytes, then the type. False when either is missing.
    bool readHeader(int32_t& type);

    // ---- The message bytes: the whole frame for an outgoing packet.
    const uint8_t* getMessageBody() const { return m_buffer.data(); }
    int getMessageLen() const { return static_cast<int>(m_length); }
    // A received message; the cursor goes to its start.
    void setMessageBody(const void* bytes, size_t count);
    size_t GetCursor() const { return m_cursor; }
    size_t Remaining() const { return m_length > m_cursor ? m_length - m_cursor : 0; }
    size_t GetCapacity() const { return m_buffer.size(); }

private:
    bool reserve(size_t more);
    bool put(const void* bytes, size_t count);
    bool take(void* bytes, size_t count);

    std::vector<uint8_t> m_buffer;
    size_t m_cursor = 0;
    size_t m_length = 0;
};
