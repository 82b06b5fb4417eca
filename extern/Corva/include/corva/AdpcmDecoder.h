#pragma once

#include <cstdint>

namespace corva {

struct AdpcmState {
    int16_t predicted = -1;
    uint8_t stepIndex = 0;
};

// IMA ADPCM nibble expansion with the standard step and index tables.
class AdpcmDecoder {
public:
    static const int STEP_COUNT = 89;
    static const uint8_t MAX_STEP_INDEX = 88;
    static const int16_t cAdpcmStepSizeTable[STEP_COUNT];
    static const int8_t cAdpcmIndexTable[16];

    // Expands one nibble (0..15), updating the state; returns the sample.
    static int16_t ExpandNibble(AdpcmState& state, unsigned nibble);

    // Blocks in the WAVE layout: per channel a 4-byte header (first sample,
    // step index, reserved), then words of 4 bytes per channel taking turns,
    // each 8 samples of its channel, low nibble first.
    // Frames that `bytes` of a block hold: the header frame and 8 per whole
    // round of words (0 when the headers do not fit).
    static int FramesInBlock(int bytes, int channels);
    // Loads the headers into states[0..channels) and writes the first
    // `frames` frames of the block interleaved to out; frames must not
    // exceed FramesInBlock of the block's bytes.
    static void ExpandBlock(const unsigned char* block, int frames, int channels, AdpcmState* states, int16_t* out);
};

} // namespace corva
