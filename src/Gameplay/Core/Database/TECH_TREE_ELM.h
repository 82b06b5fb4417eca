#pragma once

#include <cstdint>
#include <vector>

// What one template requires; entries equal to 0 are ignored by every reader.
struct TECH_TREE_ELM {
    std::vector<int16_t> units;
    std::vector<int16_t> researches;
};
