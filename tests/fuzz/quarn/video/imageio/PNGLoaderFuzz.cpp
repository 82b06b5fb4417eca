#include "ImageLoaderFuzz.h"

#include <zlib.h>

#include <vector>

namespace {

u_long readBE32(const uint8_t* p) {
    return (u_long(p[0]) << 24) | (u_long(p[1]) << 16) | (u_long(p[2]) << 8) | u_long(p[3]);
}

// Mutated chunks almost never keep a valid CRC and libpng rejects them
// before any decoding, so the CRCs are made right before the bytes are read.
std::vector<uint8_t> withValidCrcs(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    size_t pos = 8;
    while (pos + 12 <= bytes.size()) {
        const u_long length = readBE32(&bytes[pos]);
        if (length > bytes.size() - pos - 12)
            break;
        const u_long crc = crc32(0, &bytes[pos + 4], static_cast<uInt>(length + 4));
        uint8_t* out = &bytes[pos + 8 + length];
        out[0] = static_cast<uint8_t>(crc >> 24);
        out[1] = static_cast<uint8_t>(crc >> 16);
        out[2] = static_cast<uint8_t>(crc >> 8);
        out[3] = static_cast<uint8_t>(crc);
        pos += 12 + length;
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quarn::video::IImageLoader* const loader = quarn::video::createImageLoaderPNG();
    const std::vector<uint8_t> bytes = withValidCrcs(data, size);
    return imageiofuzz::runLoader(loader, bytes.data(), bytes.size());
}
