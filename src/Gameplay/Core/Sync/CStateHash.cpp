/*
 * Folds the values given to the sink's own functions into one running 64-bit digest, in the order
 * they arrive.
 */
#include "Gameplay/Core/Sync/CStateHash.h"

#include <cstring>

void CStateHash::OnBegin(const char*, int64_t index) {
    if (index != NO_INDEX)
        Add((uint64_t)index);
}

void CStateHash::OnInt(const char*, int64_t value) { Add((uint64_t)value); }

void CStateHash::OnFloat(const char*, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    Add(bits);
}

void CStateHash::OnText(const char*, const std::string& text) {
    // The length goes first, so that "ab" then "c" folds another sequence than "a" then "bc".
    Add(text.size());
    for (char c : text)
        Add((uint8_t)c);
}

// The index follows from the walk's order; only the value varies.
void CStateHash::OnElement(const char*, int64_t, int64_t value) { Add((uint64_t)value); }
