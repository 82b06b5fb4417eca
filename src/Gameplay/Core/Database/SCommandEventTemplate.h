#pragma once

#include <cstdint>

struct SCommandTemplate;

// A command bound to an event key and to the frames of its button.
struct SCommandEventTemplate {
    int32_t eventId = 0; // the buttons use its low 16 bits
    uint32_t key = 0;    // its bits 0x300 follow the alternate attack-move option
    int32_t commandIndex = 0;
    SCommandTemplate* command = nullptr;
    int32_t readyFrames[2] = {0, 0};
    int32_t waitingFrame = 0; // waiting or disabled button
    int32_t kept = 0;         // record offset 28
};
