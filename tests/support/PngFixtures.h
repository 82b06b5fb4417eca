#pragma once

#include <cstdint>
#include <vector>

// PNG fixtures written and read with plain libpng, independent of the
// engine's PNG code.
namespace kvtest {

struct PngFileFields {
    uint32_t width = 0;
    uint32_t height = 0;
    int colorType = 0; // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    std::vector<unsigned char> rows;    // packed rows, top first, big-endian samples
    std::vector<unsigned char> palette; // r, g, b triples
    std::vector<unsigned char> trns;    // transparency chunk bytes
};
std::vector<unsigned char> makePng(const PngFileFields& fields);

struct PngDecoded {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    int colorType = -1;
    int bitDepth = 0;
    std::vector<unsigned char> rows; // as stored (samples big-endian)
};
PngDecoded readPng(const std::vector<unsigned char>& bytes);

} // namespace kvtest
