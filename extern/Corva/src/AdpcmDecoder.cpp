/*
 * Turns IMA ADPCM blocks into interleaved 16-bit frames. FramesInBlock tells how many frames a
 * block's bytes yield; ExpandBlock seeds one state per channel from the block's header and passes
 * the nibbles to ExpandNibble, which moves that state on. Each block reseeds the states, so blocks
 * can be expanded in any order.
 */
#include "corva/AdpcmDecoder.h"

namespace corva {

const int16_t AdpcmDecoder::cAdpcmStepSizeTable[STEP_COUNT] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

const int8_t AdpcmDecoder::cAdpcmIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Bits 0 to 2 add quarter, half and whole steps to a base of an eighth, and bit 3 is the sign.
// From predictor 0 and index 0 (step 7), nibble 7 gives 0 + 7 + 3 + 1 = 11 and moves the index to
// 8, where the step is 16.
int16_t AdpcmDecoder::ExpandNibble(AdpcmState& state, unsigned nibble) {
    nibble &= 0xF;
    const int step = cAdpcmStepSizeTable[state.stepIndex > MAX_STEP_INDEX ? MAX_STEP_INDEX : state.stepIndex];
    int difference = step >> 3;
    if (nibble & 4)
        difference += step;
    if (nibble & 2)
        difference += step >> 1;
    if (nibble & 1)
        difference += step >> 2;
    int sample = state.predicted + ((nibble & 8) ? -difference : difference);
    if (sample > 32767)
        sample = 32767;
    if (sample < -32768)
        sample = -32768;
    state.predicted = static_cast<int16_t>(sample);
    int index = state.stepIndex + cAdpcmIndexTable[nibble];
    if (index < 0)
        index = 0;
    if (index > MAX_STEP_INDEX)
        index = MAX_STEP_INDEX;
    state.stepIndex = static_cast<uint8_t>(index);
    return state.predicted;
}

namespace {
const int HEADER_BYTES_PER_CHANNEL = 4;
const int WORD_BYTES = 4;
const int FRAMES_PER_WORD = 8;
} // namespace

int AdpcmDecoder::FramesInBlock(int bytes, int channels) {
    const int header = HEADER_BYTES_PER_CHANNEL * channels;
    if (channels < 1 || bytes < header)
        return 0;
    // The 1 is the frame held in the header itself. 1024 stereo bytes give 1 + 1016 / 8 * 8 = 1017
    // frames; bytes short of a word for every channel yield nothing.
    return 1 + (bytes - header) / (WORD_BYTES * channels) * FRAMES_PER_WORD;
}

void AdpcmDecoder::ExpandBlock(const unsigned char* block, int frames, int channels, AdpcmState* states,
                               int16_t* out) {
    for (int c = 0; c < channels; ++c) {
        const unsigned char* header = block + HEADER_BYTES_PER_CHANNEL * c;
        states[c].predicted = static_cast<int16_t>(header[0] | (header[1] << 8));
        states[c].stepIndex = header[2] > MAX_STEP_INDEX ? MAX_STEP_INDEX : header[2];
        if (frames > 0)
            out[c] = states[c].predicted;
    }
    const unsigned char* word = block + HEADER_BYTES_PER_CHANNEL * channels;
    for (int first = 1; first < frames; first += FRAMES_PER_WORD) {
        for (int c = 0; c < channels; ++c, word += WORD_BYTES) {
            for (int i = 0; i < FRAMES_PER_WORD; ++i) {
                // The low nibble of each byte comes first.
                const int16_t sample = ExpandNibble(states[c], (word[i / 2] >> ((i & 1) * 4)) & 0xF);
                const int frame = first + i;
                // Words are expanded whole, so samples past the requested count are dropped here
                // rather than written beyond out.
                if (frame < frames)
                    out[frame * channels + c] = sample;
            }
        }
    }
}

} // namespace corva
