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

    // Inline with one bounds check each: level and library loaders read
    // millions of these, and a failure path without a call lets a loop keep
    // the cursor in a register.
    char ReadChar() {
        if (m_end - m_cursor < 1)
            return char(failRead());
        return char(*m_cursor++);
    }
    short ReadShort() {
        if (m_end - m_cursor < 2)
            return short(failRead());
        const quarn::u16 value = quarn::core::readBE16(m_cursor);
        m_cursor += 2;
        return short(value);
    }
    // Both paths end in one store of the cursor, so that a loop of reads
    // can keep it in a register.
    int ReadInt() {
        const quarn::u8* next = m_cursor + 4;
        quarn::u32 value = 0;
        if (__builtin_expect(m_end - m_cursor >= 4, 1)) {
            value = quarn::core::readBE32(m_cursor);
        } else {
            m_error = true;
            next = m_end;
        }
        m_cursor = next;
        return quarn::s32(value);
    }
    float ReadFloat() {
        const quarn::u32 bits = quarn::u32(ReadInt());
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
    int GetSize() const { return int(m_end - m_data); }
    int GetCapacity() const { return m_capacity; }
    int GetPosition() const { return int(m_cursor - m_data); }
    // Refuses (false, error set) a position outside 0..size.
    bool SetPosition(int position);
    int GetRemaining() const { return int(m_end - m_cursor); }

private:
    // Records a read beyond the data: error set, cursor at the end; the
    // value read is 0.
    int failRead() {
        m_error = true;
        m_cursor = m_end;
        return 0;
    }
    // Returns the n bytes at the cursor and advances, or null (as failRead)
    // when fewer remain.
    const quarn::u8* take(int n);
    void put(const quarn::u8* bytes, int n);

    // The size and position are kept as pointers so that a read compares
    // two members and moves one.
    quarn::u8* m_data;
    const quarn::u8* m_cursor;
    const quarn::u8* m_end;
    quarn::s32 m_capacity;
    bool m_error;
    bool m_owned;
};
