#include "writers/HudAtlasWriter.h"

#include "writers/ImageFileWriters.h"

namespace kvwriters {

namespace {

const uint32_t RowColours[BAR_ROWS] = {
    0xE0D020, // health 50 to 70 %
    0xE08020, // health 30 to 50 %
    0xD02020, // health below 30 %
    0x20C030, // health 70 % and up
    0x202020, // health background
    0x2080E0, // worker fill
    0x102040, // worker background
    0x20C0C0, // production fill
    0x103030, // production background
};
const uint32_t StealthColour = 0xA040E0;
const uint32_t ArrowColours[] = {0xFFD000, 0x30E030, 0xFF3030, 0x30A0FF, 0xFFFFFF, 0xFF60FF, 0x60FFFF};

// BGRA rows, transparent where nothing is painted.
struct SCanvas {
    int width, height;
    std::vector<unsigned char> pixels;
    SCanvas(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4, 0) {}
    void fill(int x0, int y0, int x1, int y1, uint32_t colour) {
        for (int y = y0; y < y1 && y < height; ++y)
            for (int x = x0; x < x1 && x < width; ++x) {
                unsigned char* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
                p[0] = uint8_t(colour);
                p[1] = uint8_t(colour >> 8);
                p[2] = uint8_t(colour >> 16);
                p[3] = 0xFF;
            }
    }
    std::vector<unsigned char> tga() const {
        TgaFileFields fields;
        fields.width = uint16_t(width);
        fields.height = uint16_t(height);
        fields.pixels = pixels;
        return makeTga(fields);
    }
};

} // namespace

uint32_t BarRowColour(int row) { return row >= 0 && row < BAR_ROWS ? RowColours[row] : 0; }

uint32_t ArrowKindColour(int kind) { return ArrowColours[(kind % 7 + 7) % 7]; }

std::vector<unsigned char> WriteBarAtlas() {
    SCanvas canvas(128, 160);
    for (int row = 0; row < BAR_ROWS; ++row) {
        canvas.fill(0, 9 * row, 113, 9 * row + 9, RowColours[row]);
        canvas.fill(0, 83 + 6 * row, 85, 83 + 6 * row + 6, RowColours[row]);
    }
    canvas.fill(0, 142, 20, 149, StealthColour);
    canvas.fill(0, 153, 13, 159, StealthColour);
    return canvas.tga();
}

std::vector<unsigned char> WriteArrowAtlas(bool large) {
    const int w = large ? 66 : 33, h = large ? 80 : 40;
    SCanvas canvas(large ? 256 : 128, large ? 256 : 128);
    for (int kind = 0; kind < 7; ++kind) {
        const int x0 = (kind % 3) * w, y0 = (kind / 3) * h;
        // A shaft over a head whose tip is the cell's bottom edge: the
        // arrow stands above its place on the screen's edge and points
        // through it at the target, once turned.
        canvas.fill(x0 + w / 3, y0, x0 + w - w / 3, y0 + h / 2, ArrowColours[kind]);
        for (int y = h / 2; y < h; ++y) {
            const int half = ((h - 1 - y) * (w / 2 - 1)) / (h / 2);
            canvas.fill(x0 + w / 2 - half, y0 + y, x0 + w / 2 + half + 1, y0 + y + 1, ArrowColours[kind]);
        }
    }
    return canvas.tga();
}

std::vector<std::pair<std::string, std::vector<unsigned char>>> HudAtlases() {
    return {{"life_bar_units_nopvrtc.tga", WriteBarAtlas()},
            {"obj_arrow_nopvrtc.tga", WriteArrowAtlas(false)},
            {"obj_arrow_nopvrtc+200%.tga", WriteArrowAtlas(true)}};
}

} // namespace kvwriters
