#pragma once

#include <cstdint>

// One production entry: a producer trains or builds a product in a button slot.
struct TrainingBuildProps {
    // The record's twelve words as loaded, for the production and interface
    // code that reads the ones not named below.
    int32_t words[12] = {};

    int32_t idWord = 0;    // handed to the button filter
    int16_t producer = 0;  // template index
    int16_t slot = 0;      // position in the producer's list
    int16_t shownSlot = 0; // written by the button refresh; -1 hidden
    int16_t homeSlot = 0;
    int16_t product = 0; // template index
};
