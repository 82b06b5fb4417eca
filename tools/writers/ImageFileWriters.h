#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Writers of image-file fixtures. Every header field can be set, so tests can
// build valid files and hostile ones (wrong sizes, offsets past the end, ...).
// Pixel data is given exactly as it is stored in the file.
namespace kvwriters {

struct TgaFileFields {
    std::vector<unsigned char> imageId;
    uint8_t colorMapType = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapEntryBits = 0;
    std::vector<unsigned char> colorMap; // colorMapLength * entry bytes
    uint8_t imageType = 2;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 32;
    uint8_t descriptor = 0x20;
    std::vector<unsigned char> pixels; // raw rows or run-length packets
    bool footer = true;                // the version-2 footer
};
std::vector<unsigned char> makeTga(const TgaFileFields& fields);

struct BmpFileFields {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitsPerPixel = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> paletteOrMasks; // 32-bit words between header and data
    std::vector<unsigned char> pixelData; // rows as stored (padded) or RLE bytes
    bool zeroDataSizeField = false;       // write 0 as the pixel-data size
    int32_t dataOffsetAdjust = 0;         // moves the data-offset field
    std::string signature = "BM";
};
std::vector<unsigned char> makeBmp(const BmpFileFields& fields);
// Bytes of one stored BMP row: ceil(width * bits / 8), padded to 4.
uint32_t bmpPitch(uint32_t width, uint32_t bitsPerPixel);

struct DdsFileFields {
    uint32_t headerSize = 124;
    uint32_t flags = 0x1 | 0x1000 | 0x2 | 0x4;
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t pitchOrLinearSize = 0;
    uint32_t depth = 0;
    uint32_t mipMapCount = 0;
    uint32_t pixelFormatSize = 32;
    uint32_t pixelFormatFlags = 0x4;
    std::string fourCC = "DXT1";
    uint32_t bitsPerPixel = 0;
    std::array<uint32_t, 4> masks{{0, 0, 0, 0}}; // red, green, blue, alpha
    uint32_t caps = 0x1000;
    uint32_t caps2 = 0;
    std::vector<unsigned char> data;
    std::string signature = "DDS ";
};
std::vector<unsigned char> makeDds(const DdsFileFields& fields);

struct PvrFileFields {
    uint32_t headerSize = 52;
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t mipMapCount = 0;
    uint32_t flags = 0;          // pixel type in bits 0-7 plus flag bits
    int64_t dataSize = -1;       // -1: the size of data
    uint32_t bitsPerPixel = 0;
    std::array<uint32_t, 4> masks{{0, 0, 0, 0}};
    std::string magic = "PVR!";
    uint32_t surfaces = 1;
    std::vector<unsigned char> data;
    bool btex = false;           // prefix with the "BTEXpvr\0" tag
};
std::vector<unsigned char> makePvr(const PvrFileFields& fields);

} // namespace kvwriters
