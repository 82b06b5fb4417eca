#pragma once

#include <cstdint>
#include <vector>

namespace kvwriters {

// The player's button layout file "interface.dat": a little-endian s32
// version (11), then the skip, menu and follow buttons' positions as s16
// x, y pairs, the control schemes' (empty) customisation blocks and, in a
// campaign game only, the objectives button's position.
struct SInterfaceLayout {
    int32_t version = 11;
    int16_t skip[2] = {0, 0};
    int16_t menu[2] = {0, 0};
    int16_t follow[2] = {0, 0};
    bool campaign = false;
    int16_t objectives[2] = {0, 0};
};

std::vector<unsigned char> WriteInterfaceLayout(const SInterfaceLayout& layout);

// The sample content's layout at a screen size: the places the level gives
// its buttons when nobody moved them and the interface sheet does not
// place them (skip and objectives at the top right, menu at the top left,
// follow at the bottom left). With campaign, 20 bytes: a skirmish reads
// the first 16 of them.
SInterfaceLayout DefaultInterfaceLayout(int screenWidth, int screenHeight, bool campaign);

} // namespace kvwriters
