/*
 * Generates repeatable 16-bit signals and decodes IMA ADPCM blocks without calling the library
 * under test. Both functions are stateless and count frames per channel, so a result holds frames
 * * channels interleaved values. The decoder restarts from the header of each block, rebuilds the
 * channels separately and only then interleaves them.
 */
#pragma once

// Sample material shared by the interactive-music tests: distinct PCM and
// an IMA ADPCM decode of our own to check the library's against.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvatest {

inline std::vector<int16_t> ramp(int frames, int channels, int seed) {
    std::vector<int16_t> samples(static_cast<std::size_t>(frames * channels));
    // With a non-negative seed the remainder keeps values in -26000..25999. Seed 0 starts at
    // -26000, climbs by 611 a sample and wraps after sample 85 (25935) to -25454. The product is
    // computed in int, which bounds the usable length.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>((static_cast<int>(i) * (611 + seed * 37) + seed * 1009) % 52000 - 26000);
    return samples;
}

// IMA ADPCM as the published algorithm gives it, for blocks in the WAVE
// layout: the test's own decode of the nibbles the writer produced.
inline std::vector<int16_t> referenceImaDecode(const std::vector<unsigned char>& data, int channels, int blockSize,
                                        int frames) {
    static const int steps[89] = {
        7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
        31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
        130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
        544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
        2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
        9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    static const int moves[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
    std::vector<int16_t> out;
    for (std::size_t block = 0; block < data.size() && out.size() < std::size_t(frames * channels);
         block += std::size_t(blockSize)) {
        const unsigned char* b = data.data() + block;
        // A block gives 1 + 8 * wordsPerChannel frames: 256 stereo bytes hold 31 words per
        // channel, so 249 frames.
        const int wordsPerChannel = (blockSize - 4 * channels) / (4 * channels);
        std::vector<std::vector<int16_t>> perChannel(static_cast<std::size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            int predictor = int16_t(b[4 * c] | (b[4 * c + 1] << 8));
            int index = std::min<int>(b[4 * c + 2], 88);
            // The header's predictor is itself the first output sample, before any nibble is
            // decoded.
            perChannel[std::size_t(c)].push_back(int16_t(predictor));
            for (int w = 0; w < wordsPerChannel; ++w) {
                // Channels alternate in 4-byte words after the headers; in stereo, word 1 of
                // channel 1 starts at byte 20.
                const unsigned char* word = b + 4 * channels + (w * channels + c) * 4;
                for (int n = 0; n < 8; ++n) {
                    // The low nibble of a byte comes first.
                    const int code = (word[n / 2] >> (4 * (n % 2))) & 15;
                    const int step = steps[index];
                    // Shifting each term separately keeps the integer truncation: step 7 with code
                    // 7 gives 0 + 7 + 3 + 1 = 11, and code 15 gives -11.
                    int diff = step >> 3;
                    if (code & 4)
                        diff += step;
                    if (code & 2)
                        diff += step >> 1;
                    if (code & 1)
                        diff += step >> 2;
                    predictor = std::max(-32768, std::min(32767, predictor + ((code & 8) ? -diff : diff)));
                    index = std::max(0, std::min(88, index + moves[code]));
                    perChannel[std::size_t(c)].push_back(int16_t(predictor));
                }
            }
        }
        for (std::size_t f = 0; f < perChannel[0].size(); ++f)
            for (int c = 0; c < channels; ++c)
                out.push_back(perChannel[std::size_t(c)][f]);
    }
    // Drops the samples that pad out the last block; data that is too short is filled with zeros
    // instead.
    out.resize(std::size_t(frames * channels));
    return out;
}

} // namespace corvatest
