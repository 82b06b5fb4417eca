#pragma once

#include "quarn/core/byteOrder.h"
#include "quarn/core/quarnString.h"
#include "quarn/core/quarnTypes.h"

#include <cstring>

// Cursor over an in-memory copy of a game data file. Every multi-byte value is
// big-endian; strings are a signed 16-bit length followed by the bytes, with no
// terminator.
//
// Reads never leave the buffer: a read that needs more bytes than remain
// returns 0 (or an empty string), moves the cursor to the end and sets the
// sticky error flag, which only ClearError resets. Callers read a whole record
// and then test HasError once.
class CMemoryStream {
public:
    // own: the stream takes the array (from new[], null allowed for an empty
    // growable stream) and may replace it by a larger one when writing;
    // otherwise the bytes are only borrowed and never written, grown or freed.
    CMemoryStream(void* data, unsigned int size, bool own);
    ~CMemoryStream();
    CMemoryStream(const CMemoryStream&) = delete;
    CMemoryStream& operator=(const CMemoryStream&) = delete;

    // Inline: level and library loaders read millions of these.
    char ReadChar() {
        const quarn::u8* bytes = take(1);
        return bytes ? char(bytes[0]) : 0;
    }
    short ReadShort() {
        const quarn::u8* bytes = take(2);
        return bytes ? short(quarn::core::readBE16(bytes)) : 0;
    }
    int ReadInt() {
        const quarn::u8* bytes = take(4);
        return bytes ? quarn::s32(quarn::core::readBE32(bytes)) : 0;
    }
    float ReadFloat() {
        const quarn::u8* bytes = take(4);
        if (!bytes)
            return 0.0f;
        const quarn::u32 bits = quarn::core::readBE32(bytes);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    // Copies n bytes; on a short stream the destination is zero-filled.
    void ReadData(void* destination, int n);
    // Empties the string, then fills it unless the length is 0 or negative.
    void ReadString(quarn::core::stringc& text);

    // False for a borrowed buffer or when the size cannot be represented.
    bool AssureAddSize(int n);
    // Dropped without a report on a borrowed buffer (AssureAddSize fails).
    void WriteChar(char value);
    void WriteInt(int value);
    void WriteFloat(float value);

    bool HasError() const { return m_error; }
    void ClearError() { m_error = false; }

    const quarn::u8* GetData() const { return m_data; }
    int GetSize() const { return m_size; }
    int GetCapacity() const { return m_capacity; }
    int GetPosition() const { return m_position; }
    // Refuses (false, error set) a position outside 0..size.
    bool SetPosition(int position);
    int GetRemaining() const { return m_size - m_position; }

private:
    // Returns the n bytes at the cursor and advances, or null (error set,
    // cursor at the end) when fewer remain.
    const quarn::u8* take(int n) {
        if (n < 0 || n > m_size - m_position)
            return fail();
        const quarn::u8* bytes = m_data + m_position;
        m_position += n;
        return bytes;
    }
    const quarn::u8* fail();
    void put(const quarn::u8* bytes, int n);

    quarn::u8* m_data;
    quarn::s32 m_capacity;
    quarn::s32 m_size;
    quarn::s32 m_position;
    bool m_error;
    bool m_owned;
};
