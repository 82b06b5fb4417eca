// The reference for the library's Vorbis decoder: stb_vorbis built as it
// comes, decoding from memory through its own API.
#include "CorvaTestTools.h"

#pragma GCC diagnostic push
#ifdef __clang__
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#endif
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_vorbis.h>
#pragma GCC diagnostic pop

namespace corvatest {

// Decodes a complete in-memory Vorbis file to interleaved 16-bit samples and reports its channel
// count and rate. If the data cannot be opened, the result is empty and both outputs are 0.
std::vector<short> plainStbDecode(const std::vector<unsigned char>& file, int& channels, int& rate) {
    std::vector<short> samples;
    channels = 0;
    rate = 0;
    int error = 0;
    // The decoder reads straight from the caller's bytes, so file must stay unchanged until the
    // close below.
    stb_vorbis* v = stb_vorbis_open_memory(file.data(), static_cast<int>(file.size()), &error, nullptr);
    if (!v)
        return samples;
    const stb_vorbis_info info = stb_vorbis_get_info(v);
    channels = info.channels;
    rate = static_cast<int>(info.sample_rate);
    short buffer[4096];
    for (;;) {
        // The 4096 counts shorts in the buffer, while the return value counts frames per channel:
        // stereo yields at most 2048 frames a call, or 4096 values to append. Zero marks the end.
        const int frames = stb_vorbis_get_samples_short_interleaved(v, channels, buffer, 4096);
        if (frames <= 0)
            break;
        samples.insert(samples.end(), buffer, buffer + frames * channels);
    }
    stb_vorbis_close(v);
    return samples;
}

} // namespace corvatest
