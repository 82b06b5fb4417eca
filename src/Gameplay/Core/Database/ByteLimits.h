#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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
