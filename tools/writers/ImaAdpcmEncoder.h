#pragma once

#include <cstdint>
#include <vector>

namespace kvwriters {

// Encodes interleaved 16-bit PCM as IMA ADPCM blocks in the WAVE layout
// (format tag 0x11): per channel a header of the first sample (int16), the
// step index and a zero byte, then 4-bit codes, low nibble first, in words
// of four bytes (eight samples) per channel taking turns.
class ImaAdpcmEncoder {
public:
    // blockAlign is the block's size in bytes: at least 4 + 4 bytes per
    // channel and a multiple of 4 per channel.
    ImaAdpcmEncoder(uint16_t channels, uint16_t blockAlign);

    bool valid() const { return m_valid; }
    // Frames one block holds: its header sample and two per byte of codes.
    uint32_t framesPerBlock() const { return m_framesPerBlock; }
    // Whole blocks; the last one is padded with silence (the fact chunk
    // gives the true length).
    std::vector<unsigned char> encode(const std::vector<int16_t>& interleaved);

private:
    struct SChannel {
        int predictor = 0;
        int index = 0;
    };
    unsigned char code(SChannel& state, int sample) const;

    uint16_t m_channels;
    uint32_t m_framesPerBlock = 0;
    bool m_valid = false;
};

} // namespace kvwriters
