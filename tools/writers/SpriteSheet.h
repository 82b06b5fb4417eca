#pragma once

#include <cstdint>
#include <vector>

namespace kvwriters {

// A ".bsprite" sheet as plain tables, in the order the file stores them.
// The writer lays them out column by column (all module types, then all
// module images, ...); it checks nothing, so tests can write bad sheets.
struct SSpriteSheet {
    struct SModule {
        uint8_t type;
        uint8_t image;
        uint32_t color;
        int16_t x, y, width, height;
    };
    struct SFModule {
        uint16_t index;
        uint8_t flags;
        int16_t offsetX, offsetY;
    };
    struct SFrame {
        uint8_t fmoduleCount;
        uint16_t firstFModule;
        uint8_t rectCount;
    };
    struct SRect {
        uint16_t a, b, c, d;
    };
    struct SAFrame {
        uint16_t frame;
        uint8_t duration;
        uint8_t flags;
        int16_t offsetX, offsetY;
    };
    struct SAnim {
        uint8_t aframeCount;
        uint16_t firstAFrame;
    };

    uint16_t unused = 0;
    uint16_t word2 = 0;
    std::vector<SModule> modules;
    std::vector<SFModule> fmodules;
    std::vector<SFrame> frames;
    std::vector<SRect> rects;
    std::vector<SAFrame> aframes;
    std::vector<SAnim> anims;
    // The trailing image count; left out when writeImageCount is false.
    bool writeImageCount = true;
    uint16_t imageCount = 1;
};

std::vector<unsigned char> writeSpriteSheet(const SSpriteSheet& sheet);

// What the format cannot hold. The writer above stores what it is given
// (narrowed to the field's width); the tools build through the checks
// below so that a sample file never holds a wrapped value.
enum E_SHEET_STATUS {
    ESS_OK = 0,
    ESS_NO_CELLS,
    ESS_TOO_MANY_CELLS,
    ESS_CELL_TOO_LARGE,
    ESS_COORDINATE_PAST_16_BITS,
    ESS_TICKS_PAST_8_BITS,
    ESS_TABLE_TOO_LONG,
    ESS_COUNT
};
const char* sheetStatusName(E_SHEET_STATUS status);

// Every table's row count fits its 16-bit count in the header.
E_SHEET_STATUS checkSheetFits(const SSpriteSheet& sheet);

// An image cut into a grid of equal cells, left to right, top to bottom:
// one image module, one frame and one anim-frame per cell, and one
// animation that shows the frames in turn, each for ticks (0 holds).
struct SGridSheet {
    long columns = 1;
    long rows = 1;
    long cellWidth = 32;
    long cellHeight = 32;
    long ticks = 1;
};
// Fills out, or refuses with the first thing the format cannot hold: a
// cell's left or top edge past 32767, a cell wider or higher than 32767,
// more cells than one animation shows (255), ticks past 255.
E_SHEET_STATUS makeGridSheet(const SGridSheet& grid, SSpriteSheet& out);

} // namespace kvwriters
