/*
 * Makes interleaved 16-bit samples, either computed as sine tones or decoded from a raw byte
 * stream; both functions need a channel count of at least one.
 */
#include "writers/PcmSource.h"

#include <cmath>

namespace kvwriters {

std::vector<int16_t> sineTone(int channels, int rate, double hz, double seconds, double amplitude) {
    const std::size_t frames = static_cast<std::size_t>(std::llround(seconds * rate));
    std::vector<int16_t> samples(frames * static_cast<std::size_t>(channels));
    const double pi = 3.14159265358979323846;
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            // Each channel has 1.5 times the frequency of the one before: 440 Hz gives 440, 660,
            // 990.
            const double channelHz = hz * std::pow(1.5, c);
            const double s = amplitude * 32767.0 * std::sin(2.0 * pi * channelHz * static_cast<double>(f) / rate);
            samples[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<int16_t>(std::lround(s));
        }
    return samples;
}

bool readRawPcm(std::FILE* in, int channels, std::vector<int16_t>& samples) {
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), in)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    // fread returns 0 both at the end and on an error, so ferror has to decide; on failure samples
    // keeps its old contents.
    if (std::ferror(in) != 0)
        return false;
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
    // Integer division drops the partial frame: 11 stereo bytes hold 11 / 4 = 2 frames, so 4
    // samples.
    samples.resize(bytes.size() / frameBytes * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return true;
}

} // namespace kvwriters
