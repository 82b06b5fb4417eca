#pragma once

#include "quarn/core/quarnTypes.h"

// The packing cursor of every multiplayer message body. Integers and shorts
// travel most significant byte first; floats as their IEEE single bytes,
// least significant first. Nothing here faults on a short buffer: every
// write or read that does not fit sets a sticky error flag, leaves the
// cursor and the bytes alone and (for reads) yields 0, so a caller builds or
// reads a whole message and tests isPacketError once at the end. Writes and
// getBytes return that flag. Main thread; not copyable.
class GenericDataPacket {
public:
    virtual ~GenericDataPacket();
    GenericDataPacket(const GenericDataPacket&) = delete;
    GenericDataPacket& operator=(const GenericDataPacket&) = delete;

    bool addByte(quarn::u8 value);
    bool addShort(quarn::u16 value);
    bool addInt(quarn::s32 value);
    bool addFloat(quarn::f32 value);
    // A null pointer or a count of 0 (or less) is an error.
    bool addBytes(const void* bytes, quarn::s32 count);

    quarn::u8 getByte();
    quarn::u16 getShort();
    quarn::s32 getInt();
    quarn::f32 getFloat();
    bool getBytes(void* destination, quarn::s32 count);

    // One byte at 0 .. size - 1 without moving the cursor.
    void setByteAtIndex(quarn::s32 index, quarn::u8 value);
    // The type byte and a zero u16 for the length of a variable message.
    void InitMessageType(quarn::u8 type);
    // The number of bytes written behind the length field, as a big-endian
    // u16 into it; an error when no length field was started.
    void setMessageSize();
    // The message is complete: its length is the cursor.
    void packMessage();

    quarn::s32 getMessageLen() const { return m_size; }
    quarn::u8* getMessageBody() { return m_buffer; }
    const quarn::u8* getMessageBody() const { return m_buffer; }
    bool isPacketError() const { return m_error; }
    bool isPacketFinished() const { return m_cursor >= m_size; }
    quarn::s32 getCursor() const { return m_cursor; }
    // Copies count bytes to the start of the buffer to be read from there;
    // more than the buffer holds (or than a datagram) copies nothing.
    void setMessageBody(const void* bytes, quarn::s32 count);

protected:
    // An owned, zero-filled buffer of size bytes; a size outside 0 .. limit
    // allocates nothing and starts in error.
    GenericDataPacket(quarn::s32 size, quarn::s32 start, quarn::s32 limit);
    // The caller's buffer of size bytes, which must outlive the packet.
    GenericDataPacket(quarn::u8* buffer, quarn::s32 size, quarn::s32 start, quarn::s32 limit);

private:
    bool fits(quarn::s32 count) const { return count >= 0 && count <= m_size - m_cursor; }
    bool fail();

    quarn::u8* m_buffer = nullptr;
    quarn::s32 m_cursor = 0;
    // The capacity while building; the message length once packed or read.
    quarn::s32 m_size = 0;
    // What the buffer really holds; m_size never passes it.
    quarn::s32 m_capacity = 0;
    bool m_owned = false;
    bool m_error = false;
    quarn::s32 m_sizeFieldPosition = -1;
};
