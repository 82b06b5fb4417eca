#pragma once

#include "Gameplay/Core/Database/CEventsByKey.h"

#include <cstdint>

// A unit category: a bit of the templates' category mask, with the interface
// events its members offer, filed by event key.
struct SCategoryTemplate {
    int32_t number = 0;
    const char* name = nullptr;
    int32_t kept[2] = {0, 0}; // record offsets 16 and 20
    CEventsByKey events;
};
