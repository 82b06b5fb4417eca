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
};

} // namespace corva
