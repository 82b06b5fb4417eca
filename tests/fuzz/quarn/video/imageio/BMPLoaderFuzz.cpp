#include "ImageLoaderFuzz.h"

namespace {

uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A run-length picture may end early and leave the rest of its rows empty, so
// a few header bytes can ask for a decode buffer and image of gigabytes; such
// loads are correct but take seconds each and would starve the search.
bool isHugeRunLengthPicture(const uint8_t* data, size_t size) {
    if (size < 54)
        return false;
    const uint32_t compression = readLE32(data + 30);
    if (compression != 1 && compression != 2)
        return false;
    const int32_t width = static_cast<int32_t>(readLE32(data + 18));
    const int32_t height = static_cast<int32_t>(readLE32(data + 22));
    return width > 0 && height > 0 && uint64_t(width) * uint64_t(height) > (uint64_t(1) << 24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quarn::video::IImageLoader* const loader = quarn::video::createImageLoaderBMP();
    if (isHugeRunLengthPicture(data, size))
        return 0;
    return imageiofuzz::runLoader(loader, data, size);
}
