/*
 * Runs arbitrary bytes through the DDS loader using the shared runLoader.
 */
#include "ImageLoaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quarn::video::IImageLoader* const loader = quarn::video::createImageLoaderDDS();
    return imageiofuzz::runLoader(loader, data, size);
}
