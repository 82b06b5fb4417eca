#pragma once

#include "quarn/core/byteOrder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// One record payload read as little-endian fields at their offsets. Bytes
// past the payload read as zero, which is how a shorter research record
// leaves its later fields empty; the other kinds check their size first.
class CRecordBytes {
public:
    CRecordBytes(const uint8_t* data, int size) : m_data(data), m_size(data && size > 0 ? size : 0) {}

    int Size() const { return int(m_size); }
    // The count bytes at the offset, or null when they are not all inside.
    const uint8_t* Bytes(int offset, int count) const {
        return offset >= 0 && count >= 0 && offset <= m_size - count ? m_data + offset : nullptr;
    }

    uint8_t U8(int offset) const { return offset >= 0 && offset < m_size ? m_data[offset] : 0; }
    uint16_t U16(int offset) const {
        if (offset >= 0 && offset <= m_size - 2)
            return quarn::core::readLE16(m_data + offset);
        return uint16_t(U8(offset) | (U8(offset + 1) << 8));
    }
    int16_t I16(int offset) const { return int16_t(U16(offset)); }
    uint32_t U32(int offset) const {
        if (offset >= 0 && offset <= m_size - 4)
            return quarn::core::readLE32(m_data + offset);
        return uint32_t(U16(offset)) | (uint32_t(U16(offset + 2)) << 16);
    }
    int32_t I32(int offset) const { return int32_t(U32(offset)); }
    // count little-endian words from the offset into out; words past the
    // payload read as zero, as I32 reads them.
    void I32s(int offset, int32_t* out, int count) const {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        if (const uint8_t* bytes = count > 0 ? Bytes(offset, 4 * count) : nullptr) {
            std::memcpy(out, bytes, 4 * std::size_t(count));
            return;
        }
#endif
        for (int i = 0; i < count; ++i)
            out[i] = I32(offset + 4 * i);
    }
    float F32(int offset) const {
        uint32_t bits = U32(offset);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

private:
    const uint8_t* m_data;
    // A full word: a view passed by value travels in two registers, and one
    // spilled and read back as a word must have been written as one, or the
    // read waits for the store to reach the cache.
    std::ptrdiff_t m_size;
};
