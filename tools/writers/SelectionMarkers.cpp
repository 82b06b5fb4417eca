/*
 * Builds a run-length packed TGA of identical rings and the sprite sheet that cuts it into
 * modules, and returns both as name and bytes pairs. Both halves use the same side and module
 * constants, so the cut rectangles line up with the drawn cells.
 */
#include "writers/SelectionMarkers.h"

#include "writers/ImageFileWriters.h"
#include "writers/SpriteSheet.h"

#include <cstdint>

namespace kvwriters {

const char* const SELECTION_MARKER_TEXTURE = "Selections_white.tga";
const char* const SELECTION_MARKER_SHEET = "Selections.bsprite";

namespace {

// Opaque white on the ring between these radii of a module, clear elsewhere.
const int RING_INNER = 52;
const int RING_OUTER = 62;

// The remainders repeat one ring in every cell, and squared distances avoid a root. At (6, 64) dx
// is -58 and dy 0, so 3364 lies between 2704 and 3844 and the pixel is white.
bool onRing(int x, int y) {
    const int half = SELECTION_MARKER_MODULE / 2;
    const int dx = x % SELECTION_MARKER_MODULE - half, dy = y % SELECTION_MARKER_MODULE - half;
    const int d2 = dx * dx + dy * dy;
    return d2 >= RING_INNER * RING_INNER && d2 <= RING_OUTER * RING_OUTER;
}

// Type 10 packets over one row at a time: runs of equal pixels, up to 128.
std::vector<unsigned char> packedRings() {
    std::vector<unsigned char> out;
    for (int y = 0; y < SELECTION_MARKER_SIDE; ++y) {
        int x = 0;
        while (x < SELECTION_MARKER_SIDE) {
            const bool ring = onRing(x, y);
            int run = 1;
            while (x + run < SELECTION_MARKER_SIDE && run < 128 && onRing(x + run, y) == ring)
                ++run;
            const uint8_t alpha = ring ? 0xFF : 0x00;
            // The top bit marks a run packet and the low seven bits hold the length less one, so
            // 128 pixels give 0xFF.
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), {0xFF, 0xFF, 0xFF, alpha});
            x += run;
        }
    }
    return out;
}

} // namespace

std::vector<std::pair<std::string, std::vector<unsigned char> > > selectionMarkerFiles() {
    TgaFileFields tga;
    tga.imageType = 10;
    tga.width = tga.height = uint16_t(SELECTION_MARKER_SIDE);
    tga.pixels = packedRings();

    SSpriteSheet sheet;
    const int perRow = SELECTION_MARKER_SIDE / SELECTION_MARKER_MODULE;
    // Module 5 sits at x 128, y 128. The eight modules cover the upper two rows of the sheet's
    // four.
    for (int i = 0; i < SELECTION_MARKER_MODULES; ++i)
        sheet.modules.push_back({0, 0, 0xFFFFFFFF, int16_t(SELECTION_MARKER_MODULE * (i % perRow)),
                                 int16_t(SELECTION_MARKER_MODULE * (i / perRow)), int16_t(SELECTION_MARKER_MODULE),
                                 int16_t(SELECTION_MARKER_MODULE)});
    return {{SELECTION_MARKER_TEXTURE, makeTga(tga)}, {SELECTION_MARKER_SHEET, writeSpriteSheet(sheet)}};
}

} // namespace kvwriters
