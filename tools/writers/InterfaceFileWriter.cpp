/*
 * Produces a default button layout for a screen size and turns any layout into its file bytes, low
 * byte first. The two steps are separate, so a caller can change positions in between.
 */
#include "writers/InterfaceFileWriter.h"

namespace kvwriters {

namespace {

void put16(std::vector<unsigned char>& out, int16_t value) {
    // The unsigned copy keeps sign bits out of the shift: -2 becomes 0xFFFE, stored as FE FF.
    const uint16_t v = uint16_t(value);
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}

void putPoint(std::vector<unsigned char>& out, const int16_t (&point)[2]) {
    put16(out, point[0]);
    put16(out, point[1]);
}

} // namespace

std::vector<unsigned char> WriteInterfaceLayout(const SInterfaceLayout& layout) {
    std::vector<unsigned char> out;
    const uint32_t version = uint32_t(layout.version);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t((version >> shift) & 0xFF));
    putPoint(out, layout.skip);
    putPoint(out, layout.menu);
    putPoint(out, layout.follow);
    // The optional pair comes last, so the offsets before it are the same in both kinds of game.
    if (layout.campaign)
        putPoint(out, layout.objectives);
    return out;
}

SInterfaceLayout DefaultInterfaceLayout(int screenWidth, int screenHeight, bool campaign) {
    SInterfaceLayout layout;
    layout.skip[0] = int16_t(screenWidth - 10);
    layout.skip[1] = 45;
    layout.menu[0] = 20;
    layout.menu[1] = 20;
    layout.follow[0] = 0;
    layout.follow[1] = int16_t(screenHeight);
    layout.campaign = campaign;
    // Filled in even without campaign; the flag alone decides whether it is written.
    layout.objectives[0] = int16_t(screenWidth - 20);
    layout.objectives[1] = 20;
    return layout;
}

} // namespace kvwriters
