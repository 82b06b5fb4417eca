// Team-colour recolouring of PVR files held in memory: the input is split
// into a texture and a mask (the first byte says where), each recoloured
// in place, alone and with the other as its mask, in buffers exactly as
// long as they are.
#include "Quarn/CAlterTextureColor.h"
#include "writers/ImageFileWriters.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<unsigned char> pvrtcSeed(uint32_t format, uint32_t bits, uint32_t side, uint32_t levels, size_t bytes) {
    kvwriters::PvrFileFields pvr;
    pvr.width = pvr.height = side;
    pvr.flags = format;
    pvr.bitsPerPixel = bits;
    pvr.mipMapCount = levels;
    for (size_t i = 0; i < bytes; ++i)
        pvr.data.push_back(static_cast<unsigned char>(i * 37 + 11));
    return kvwriters::makePvr(pvr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::getenv("KV_FUZZ_SEED_DIR")) {
        // One split byte, then a 4 bpp file of three levels and a 2 bpp one.
        std::vector<unsigned char> seed(1, 0);
        const std::vector<unsigned char> texture = pvrtcSeed(25, 4, 4, 2, 96);
        const std::vector<unsigned char> mask = pvrtcSeed(24, 2, 8, 1, 64);
        seed[0] = static_cast<unsigned char>(texture.size());
        seed.insert(seed.end(), texture.begin(), texture.end());
        seed.insert(seed.end(), mask.begin(), mask.end());
        kvfuzz::writeSeed("pvrtc_pair.bin", seed);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const size_t rest = size - 1;
    const size_t split = rest ? size_t(data[0]) % (rest + 1) : 0;
    std::vector<uint8_t> texture(data + 1, data + 1 + split), mask(data + 1 + split, data + size);
    const uint32_t colour = 0xFF20A0E0;
    CAlterTextureColor::ApplyColorPVR(texture.data(), texture.size(), nullptr, 0, colour);
    CAlterTextureColor::ApplyColorPVR(texture.data(), texture.size(), mask.data(), mask.size(), colour);
    CAlterTextureColor::ApplyColorPVR(mask.data(), mask.size(), texture.data(), texture.size(), colour);
    return 0;
}
