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

} // namespace kvwriters
