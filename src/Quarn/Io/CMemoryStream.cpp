#include "Quarn/Io/CMemoryStream.h"

#include <climits>
#include <cstring>
#include <new>

using quarn::s32;
using quarn::u32;
using quarn::u8;

CMemoryStream::CMemoryStream(void* data, unsigned int size, bool own)
    : m_data(static_cast<u8*>(data)),
      m_capacity(0),
      m_size(size > unsigned(INT_MAX) ? INT_MAX : s32(size)),
      m_position(0),
      m_error(false),
      m_owned(own) {
    if (!m_data)
        m_size = 0;
    if (own)
        m_capacity = m_size;
}

CMemoryStream::~CMemoryStream() {
    if (m_owned)
        delete[] m_data;
}

const u8* CMemoryStream::fail() {
    m_error = true;
    m_position = m_size;
    return nullptr;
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
    if (position < 0 || position > m_size) {
        m_error = true;
        return false;
    }
    m_position = position;
    return true;
}

bool CMemoryStream::AssureAddSize(int n) {
    if (!m_owned)
        return false;
    if (n < 0 || m_position > INT_MAX / 2 - n)
        return false;
    s32 needed = m_position + n;
    if (needed <= m_capacity)
        return true;
    s32 grown = 2 * needed;
    u8* bigger = new (std::nothrow) u8[size_t(grown)];
    if (!bigger)
        return false;
    std::memset(bigger, 0, size_t(grown));
    if (m_capacity > 0)
        std::memcpy(bigger, m_data, size_t(m_capacity));
    delete[] m_data;
    m_data = bigger;
    m_capacity = grown;
    return true;
}

void CMemoryStream::put(const u8* bytes, int n) {
    if (!AssureAddSize(n))
        return;
    std::memcpy(m_data + m_position, bytes, size_t(n));
    m_position += n;
    if (m_position > m_size)
        m_size = m_position;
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
