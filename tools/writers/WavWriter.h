#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvwriters {

// Writes RIFF WAVE files chunk by chunk, in the order the test adds them,
// so that tests can build layouts tools never write: several data chunks,
// odd-sized chunks with their pad byte, unknown chunks, sizes that lie.
class WavWriter {
public:
    WavWriter& format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits);
    // Interleaved 16-bit PCM.
    WavWriter& format16(uint16_t channels, uint32_t rate);
    // IMA ADPCM (tag 0x11, 4 bits): the format's extra field holds the
    // frames of one block.
    WavWriter& formatImaAdpcm(uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t framesPerBlock);
    WavWriter& fact(uint32_t frames);
    WavWriter& data(const std::vector<unsigned char>& bytes);
    WavWriter& data16(const std::vector<int16_t>& samples);
    // A data chunk header whose size field claims `claimed` bytes over `bytes`.
    WavWriter& dataClaiming(uint32_t claimed, const std::vector<unsigned char>& bytes);
    WavWriter& chunk(const std::string& id, const std::vector<unsigned char>& body);

    // "RIFF", the size of what follows, "WAVE", then the chunks.
    std::vector<unsigned char> build() const;
    bool writeTo(const std::string& path) const;

private:
    void rawChunk(const std::string& id, uint32_t size, const std::vector<unsigned char>& body);
    std::vector<unsigned char> m_chunks;
};

} // namespace kvwriters
