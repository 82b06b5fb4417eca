#pragma once

// The page both glyph benchmarks draw: 40 lines of 50 ASCII glyphs from a
// font sheet whose glyph g is cut from its own 16-texel cell, 16 cells a row
// in a 256 x 256 texture (square, so that drivers without non-square
// textures take it), and the quads the font makes of it, for the
// hand-written baselines.

#include "Interface/CFont.h"

#include "writers/SpriteSheet.h"

#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/ITexture.h"

#include <string>
#include <vector>

struct SGlyphPage {
    enum { LINES = 40, COLUMNS = 50, GLYPH_WIDTH = 10, GLYPH_HEIGHT = 12, CELL = 16, GLYPHS = 96, PER_ROW = 16, TEXTURE_SIZE = 256 };

    struct SQuad {
        quarn::core::rect<quarn::s32> destination;
        quarn::core::rect<quarn::s32> source;
    };

    static int cellX(int glyph) { return glyph % PER_ROW * CELL; }
    static int cellY(int glyph) { return glyph / PER_ROW * CELL; }

    static std::vector<unsigned char> fontSheet() {
        kvwriters::SSpriteSheet s;
        for (int g = 0; g < GLYPHS; ++g) {
            s.modules.push_back({0, 0, 0, int16_t(cellX(g)), int16_t(cellY(g)), GLYPH_WIDTH, GLYPH_HEIGHT});
            s.fmodules.push_back({uint16_t(g), 0, 0, 0});
        }
        s.frames = {{uint8_t(GLYPHS), 0, 0}};
        return kvwriters::writeSpriteSheet(s);
    }

    static std::string text() {
        std::string t;
        for (int line = 0; line < LINES; ++line) {
            for (int c = 0; c < COLUMNS; ++c)
                t += char('!' + (line * COLUMNS + c) % 90);
            t += '\n';
        }
        return t;
    }

    // The rectangles DrawString sends for text(): the glyph of '!' + k is k + 1.
    static std::vector<SQuad> quads() {
        std::vector<SQuad> out;
        for (int line = 0; line < LINES; ++line)
            for (int col = 0; col < COLUMNS; ++col) {
                const int g = 1 + (line * COLUMNS + col) % 90;
                const quarn::s32 x = col * GLYPH_WIDTH, y = line * GLYPH_HEIGHT;
                out.push_back({quarn::core::rect<quarn::s32>(x, y, x + GLYPH_WIDTH, y + GLYPH_HEIGHT),
                               quarn::core::rect<quarn::s32>(cellX(g), cellY(g), cellX(g) + GLYPH_WIDTH,
                                                             cellY(g) + GLYPH_HEIGHT)});
            }
        return out;
    }

    // The font over the sheet with a texture of the driver's; null when it
    // does not load.
    static CFont* loadFont(quarn::video::IVideoDriver* driver) {
        quarn::video::STextureDesc desc;
        desc.pixelFormat = quarn::video::EPF_R8G8B8A8;
        desc.width = desc.height = TEXTURE_SIZE;
        const std::vector<unsigned char> bytes = fontSheet();
        quarn::io::IReadFile* file =
            quarn::io::createMemoryReadFile(bytes.data(), long(bytes.size()), "bench_font.bsprite", false);
        CFont* font = new CFont(driver);
        const int status = font->LoadFont(file, {driver->createTexture("bench_font", desc)});
        file->drop();
        if (status != 0 || !font->GetImage(0)) {
            delete font;
            return 0;
        }
        return font;
    }
};
