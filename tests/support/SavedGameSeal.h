#pragma once

// The seal that ends a saved game, computed here with zlib on its own: the
// CRC-32 of every byte before the seal (little endian), then the mark
// "KVS1". Tests that damage one field on purpose, and the save fuzz target,
// seal the file again so that the reader meets the field, not the checksum.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvtest {

// Whether the file ends with the seal's mark.
inline bool hasSavedGameSeal(const std::vector<unsigned char>& file) {
    const size_t n = file.size();
    return n >= 8 && n % 4 == 0 && file[n - 4] == 'K' && file[n - 3] == 'V' && file[n - 2] == 'S' &&
           file[n - 1] == '1';
}

// Rewrites the checksum of a sealed file for its bytes; false (unchanged)
// when the file has no seal.
inline bool resealSavedGame(std::vector<unsigned char>& file) {
    if (!hasSavedGameSeal(file))
        return false;
    const size_t at = file.size() - 8;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), file.data(), uInt(at));
    for (int i = 0; i < 4; ++i)
        file[at + size_t(i)] = (unsigned char)(crc >> (8 * i));
    return true;
}

} // namespace kvtest
