#pragma once

#include <cstdint>

// Small records that carry a name from the global string table and a few
// words that only their readers elsewhere interpret.

struct SelectionCapabilityProps {
    const char* name = nullptr;
    int32_t bitNumber = 0; // its low byte is the capability's bit
};

struct CursorProps {
    const char* name = nullptr;
    int32_t value = 0;
};

struct RaceProps {
    const char* name = nullptr; // used in sound names
    int32_t kept[3] = {0, 0, 0}; // record offsets 4, 8 and 12
};

struct BuffProps {
    const char* name = nullptr;
    int32_t kept[3] = {0, 0, 0}; // record offsets 4, 8 and 12
};

struct EffectProps {
    int32_t kept[2] = {0, 0}; // record offsets 0 and 4
    int32_t poolIndex = 0;    // the level's pool for the record's scene object
};
