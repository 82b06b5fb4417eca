#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Whether any of the bytes is limit or more. Eight bytes a step: a byte b
// exceeds t = limit - 1 exactly when adding 127 - t to its low seven bits
// reaches bit 7 (t below 128: or b has bit 7 already; t of 128 or more: and
// b has bit 7). Without bit 7 the low bits never carry into the next byte;
// with t below 128 a carry leaves only bytes that already count.
inline bool AnyByteAtLeast(const uint8_t* bytes, std::size_t count, unsigned limit) {
    if (limit == 0)
        return count != 0;
    if (limit > 0xFF)
        return false;
#if defined(__SSE2__)
    // Sixteen bytes a step: the largest byte of the run against the limit.
    if (count >= 16) {
        __m128i most = _mm_setzero_si128();
        std::size_t at = 0;
        for (; at + 16 <= count; at += 16)
            most = _mm_max_epu8(most, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)));
        // The last sixteen bytes again, overlapping the run: no byte loop for the rest.
        most = _mm_max_epu8(most, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + count - 16)));
        const __m128i below = _mm_set1_epi8(char(uint8_t(limit - 1)));
        // A byte is at least the limit when it exceeds limit - 1: max(b, limit - 1) differs from limit - 1.
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(most, below), below)) != 0xFFFF;
    }
#endif
    const uint64_t ones = 0x0101010101010101ull;
    const uint64_t highs = ones * 0x80;
    const unsigned t = limit - 1;
    const uint64_t add = ones * (t < 0x80 ? 0x7F - t : 0xFF - t);
    uint64_t found = 0;
    std::size_t i = 0;
    if (t < 0x80) {
        for (; i + 8 <= count; i += 8) {
            uint64_t x;
            std::memcpy(&x, bytes + i, 8);
            found |= (x + add) | x;
        }
    } else {
        for (; i + 8 <= count; i += 8) {
            uint64_t x;
            std::memcpy(&x, bytes + i, 8);
            found |= ((x & ~highs) + add) & x;
        }
    }
    if (found & highs)
        return true;
    for (; i < count; ++i)
        if (bytes[i] >= limit)
            return true;
    return false;
}
