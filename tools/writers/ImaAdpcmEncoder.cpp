/*
 * Compresses PCM into self-contained-looking blocks of 4-bit codes while mirroring the decoder's
 * state. The constructor checks the block geometry and derives the frames per block; encode()
 * walks the input block by block, and code() turns each sample into a nibble and updates that
 * channel's predictor and step index. Samples must reach code() in playing order, since each
 * result depends on the state left by the previous one.
 */
#include "writers/ImaAdpcmEncoder.h"

#include <algorithm>

namespace kvwriters {

namespace {

// The IMA ADPCM step sizes and index moves, from the published algorithm.
const int STEPS[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the code without its sign bit: small codes shrink the step, large ones grow it.
const int INDEX_MOVES[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

} // namespace

ImaAdpcmEncoder::ImaAdpcmEncoder(uint16_t channels, uint16_t blockAlign)
    : m_channels(channels) {
    const uint32_t header = 4u * channels;
    // Testing channels first keeps the modulo from dividing by zero. For stereo with blockAlign 24
    // the header is 8, the remaining 16 bytes divide evenly, and a block holds 1 + 16 * 2 / 2 = 17
    // frames.
    m_valid = channels > 0 && blockAlign > header && (blockAlign - header) % header == 0;
    if (m_valid)
        m_framesPerBlock = 1 + (blockAlign - header) * 2 / channels;
}

// Chooses the code whose reconstruction lands nearest, then moves the
// predictor exactly as a decoder will, so that errors never accumulate.
unsigned char ImaAdpcmEncoder::code(SChannel& state, int sample) const {
    const int step = STEPS[state.index];
    int diff = sample - state.predictor;
    unsigned char nibble = 0;
    if (diff < 0) {
        nibble = 8;
        diff = -diff;
    }
    // Builds the same sum a decoder derives from the nibble. With step 7, predictor 0 and sample
    // 10, delta starts at 0, gains 7 and then 3, and the nibble is 6; the predictor becomes 10 and
    // the index rises by 6.
    int delta = step >> 3;
    if (diff >= step) {
        nibble |= 4;
        diff -= step;
        delta += step;
    }
    if (diff >= step >> 1) {
        nibble |= 2;
        diff -= step >> 1;
        delta += step >> 1;
    }
    if (diff >= step >> 2) {
        nibble |= 1;
        delta += step >> 2;
    }
    state.predictor += (nibble & 8) ? -delta : delta;
    state.predictor = std::clamp(state.predictor, -32768, 32767);
    // The clamp keeps the next STEPS lookup inside its 89 entries.
    state.index = std::clamp(state.index + INDEX_MOVES[nibble & 7], 0, 88);
    return nibble;
}

std::vector<unsigned char> ImaAdpcmEncoder::encode(const std::vector<int16_t>& interleaved) {
    std::vector<unsigned char> out;
    // Also protects the block loop, which would never advance with zero frames per block.
    if (!m_valid)
        return out;
    const std::size_t frames = interleaved.size() / m_channels;
    auto sampleAt = [&](std::size_t frame, std::size_t channel) -> int {
        // Frames past the end read as silence, which fills up the last block.
        return frame < frames ? interleaved[frame * m_channels + channel] : 0;
    };
    // Lives across blocks, so the step index carries over while the predictor restarts from an
    // exact sample in each block.
    std::vector<SChannel> states(m_channels);
    for (std::size_t first = 0; first < frames; first += m_framesPerBlock) {
        for (std::size_t c = 0; c < m_channels; ++c) {
            states[c].predictor = sampleAt(first, c);
            const uint16_t head = static_cast<uint16_t>(static_cast<int16_t>(states[c].predictor));
            out.push_back(static_cast<unsigned char>(head));
            out.push_back(static_cast<unsigned char>(head >> 8));
            out.push_back(static_cast<unsigned char>(states[c].index));
            out.push_back(0);
        }
        // Words of eight codes per channel, channel after channel.
        for (std::size_t word = first + 1; word < first + m_framesPerBlock; word += 8)
            for (std::size_t c = 0; c < m_channels; ++c)
                for (std::size_t pair = 0; pair < 8; pair += 2) {
                    // The low nibble is the earlier sample, so it must be coded first.
                    const unsigned char low = code(states[c], sampleAt(word + pair, c));
                    const unsigned char high = code(states[c], sampleAt(word + pair + 1, c));
                    out.push_back(static_cast<unsigned char>(low | (high << 4)));
                }
    }
    return out;
}

} // namespace kvwriters
