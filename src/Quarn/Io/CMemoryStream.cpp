/*
 * Moves a cursor through one byte array and lets an owning stream enlarge that array as it writes.
 * Bulk reads go through take, which hands over the whole request or fails as a unit; writes go
 * through put, which asks AssureAddSize for room first. Cursor and end point into the array, so
 * replacing the array means rebuilding both.
 */
#include "Quarn/Io/CMemoryStream.h"

#include <climits>
#include <cstring>
#include <new>

using quarn::s32;
using quarn::u32;
using quarn::u8;

CMemoryStream::CMemoryStream(void* data, unsigned int size, bool own)
    : m_data(static_cast<u8*>(data)),
      m_cursor(m_data),
      m_end(m_data),
      m_capacity(0),
      m_error(false),
      m_owned(own) {
    // Positions and sizes are handed out as int, hence the cut at INT_MAX; a null array counts as
    // empty whatever size is passed.
    const s32 length = !m_data ? 0 : size > unsigned(INT_MAX) ? INT_MAX : s32(size);
    m_end = m_data + length;
    if (own)
        m_capacity = length;
}

CMemoryStream::~CMemoryStream() {
    if (m_owned)
        delete[] m_data;
}

const u8* CMemoryStream::take(int n) {
    if (n < 0 || n > m_end - m_cursor) {
        failRead();
        return nullptr;
    }
    const u8* bytes = m_cursor;
    m_cursor += n;
    return bytes;
}

void CMemoryStream::ReadData(void* destination, int n) {
    if (n <= 0)
        return;
    const u8* bytes = take(n);
    if (bytes)
        std::memcpy(destination, bytes, size_t(n));
    else
        std::memset(destination, 0, size_t(n));
}

void CMemoryStream::ReadString(quarn::core::stringc& text) {
    text.clear();
    short length = ReadShort();
    if (length <= 0)
        return;
    const u8* bytes = take(length);
    if (bytes)
        text.assign(reinterpret_cast<const char*>(bytes), size_t(length));
}

bool CMemoryStream::SetPosition(int position) {
    if (position < 0 || position > GetSize()) {
        m_error = true;
        return false;
    }
    m_cursor = m_data + position;
    return true;
}

bool CMemoryStream::AssureAddSize(int n) {
    if (!m_owned)
        return false;
    const s32 position = GetPosition();
    if (n < 0 || position > INT_MAX / 2 - n)
        return false;
    s32 needed = position + n;
    if (needed <= m_capacity)
        return true;
    // At position 10 with a capacity of 12, adding 4 bytes needs 14 and allocates 28. The test
    // against INT_MAX / 2 above keeps this doubling from overflowing.
    s32 grown = 2 * needed;
    u8* bigger = new (std::nothrow) u8[size_t(grown)];
    if (!bigger)
        return false;
    std::memset(bigger, 0, size_t(grown));
    if (m_capacity > 0)
        std::memcpy(bigger, m_data, size_t(m_capacity));
    // Taken before the delete, while m_end still belongs to the old array.
    const s32 size = GetSize();
    delete[] m_data;
    m_data = bigger;
    m_cursor = m_data + position;
    m_end = m_data + size;
    m_capacity = grown;
    return true;
}

void CMemoryStream::put(const u8* bytes, int n) {
    if (!AssureAddSize(n))
        return;
    u8* at = m_data + GetPosition();
    std::memcpy(at, bytes, size_t(n));
    m_cursor = at + n;
    // Overwriting in the middle keeps the size; only a write past the end lengthens the stream.
    if (m_cursor > m_end)
        m_end = m_cursor;
}

void CMemoryStream::WriteChar(char value) {
    u8 byte = u8(value);
    put(&byte, 1);
}

void CMemoryStream::WriteInt(int value) {
    u32 bits = u32(value);
    u8 bytes[4] = {u8(bits >> 24), u8(bits >> 16), u8(bits >> 8), u8(bits)};
    put(bytes, 4);
}

void CMemoryStream::WriteFloat(float value) {
    u32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    WriteInt(s32(bits));
}
