// Font sheets from FreeType. Each glyph of the map gets a cell of its own in
// one image: as wide as the pen moves after it, so that the font's advance
// (module width plus frame-module x offset) is FreeType's, and as high as the
// face's ascender plus descender, with every glyph's ink on the same
// baseline, so that glyphs painted at one y line up. Ink left of the pen
// (a negative bearing) widens the cell to the left and moves the glyph by a
// negative frame-module offset, which the advance takes back; ink right of
// the advance widens the cell and, slightly, the advance. Space is glyph 0
// and stays empty; its module sets the space width and the line's height.
// Cells are packed in rows, one texel apart so that filtering never bleeds
// a neighbour in, into a power-of-two image.
#include "fontsheet/CFontSheetGenerator.h"

#include "writers/ByteWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

namespace kvwriters {

namespace {

const int CELL_GAP = 1;
// Module types of the sheet format.
const uint8_t MODULE_IMAGE = 0;
const uint8_t MODULE_HIDDEN = 255;
const int MIN_IMAGE_SIZE = 64;

struct SGlyphCell {
    bool hidden = true;
    int offsetX = 0; // where the cell starts, from the pen
    int width = 0;
    // The ink, width x rows coverage bytes, placed at (inkX, inkY) in the cell.
    std::vector<uint8_t> ink;
    int inkX = 0, inkY = 0, inkWidth = 0, inkRows = 0;
    int x = 0, y = 0; // the cell's place in the image
};

int roundUp26(FT_Pos v) { return int((v + 63) >> 6); }

// The glyph's ink as one coverage byte per pixel.
std::vector<uint8_t> inkOf(const FT_Bitmap& bitmap) {
    std::vector<uint8_t> ink(size_t(bitmap.width) * bitmap.rows);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const unsigned char* line = bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch;
        for (unsigned col = 0; col < bitmap.width; ++col) {
            uint8_t value = 0;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                value = (line[col / 8] >> (7 - col % 8)) & 1 ? 255 : 0;
            else
                value = line[col];
            ink[size_t(row) * bitmap.width + col] = value;
        }
    }
    return ink;
}

// Places the cells in rows across an image of the given width; the height
// the rows take, or -1 when a cell is wider than the image.
int packRows(std::vector<SGlyphCell>& cells, int imageWidth, int cellHeight) {
    int x = CELL_GAP, y = CELL_GAP;
    for (SGlyphCell& cell : cells) {
        if (cell.hidden)
            continue;
        if (cell.width + 2 * CELL_GAP > imageWidth)
            return -1;
        if (x + cell.width + CELL_GAP > imageWidth) {
            x = CELL_GAP;
            y += cellHeight + CELL_GAP;
        }
        cell.x = x;
        cell.y = y;
        x += cell.width + CELL_GAP;
    }
    return y + cellHeight + CELL_GAP;
}

int powerOfTwoAtLeast(int value) {
    int p = 1;
    while (p < value)
        p *= 2;
    return p;
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

CFontSheetGenerator::CFontSheetGenerator() : m_library(nullptr), m_face(nullptr) {}

CFontSheetGenerator::~CFontSheetGenerator() { Close(); }

void CFontSheetGenerator::Close() {
    if (m_face)
        FT_Done_Face(m_face);
    if (m_library)
        FT_Done_FreeType(m_library);
    m_face = nullptr;
    m_library = nullptr;
}

E_FONT_SHEET_STATUS CFontSheetGenerator::Open(const std::string& fontFile, int pixelSize) {
    Close();
    if (pixelSize < MIN_PIXEL_SIZE || pixelSize > MAX_PIXEL_SIZE)
        return EFS_PIXEL_SIZE_OUT_OF_RANGE;
    if (FT_Init_FreeType(&m_library) != 0) {
        m_library = nullptr;
        return EFS_FREETYPE_UNAVAILABLE;
    }
    if (FT_New_Face(m_library, fontFile.c_str(), 0, &m_face) != 0) {
        m_face = nullptr;
        Close();
        return EFS_FONT_UNREADABLE;
    }
    if (FT_Set_Pixel_Sizes(m_face, 0, FT_UInt(pixelSize)) != 0) {
        Close();
        return EFS_PIXEL_SIZE_OUT_OF_RANGE;
    }
    return EFS_OK;
}

E_FONT_SHEET_STATUS CFontSheetGenerator::Generate(E_FONT_MAP map, SFontSheet& out) const {
    if (!m_face)
        return EFS_NOT_OPEN;
    const std::vector<int32_t> codePoints = fontGlyphCodePoints(map);
    if (codePoints.empty())
        return EFS_UNKNOWN_MAP;
    const FT_Size_Metrics& metrics = m_face->size->metrics;
    const int ascender = roundUp26(metrics.ascender);
    const int cellHeight = std::max(1, ascender + roundUp26(-metrics.descender));

    // Rasterise every glyph the map names.
    SFontSheet font;
    std::vector<SGlyphCell> cells(codePoints.size());
    for (size_t g = 0; g < codePoints.size(); ++g) {
        const int32_t codePoint = codePoints[g];
        SGlyphCell& cell = cells[g];
        if (codePoint < 0)
            continue;
        const FT_UInt index = FT_Get_Char_Index(m_face, FT_ULong(codePoint));
        if (index == 0 && g != 0) {
            font.missing.push_back(codePoint);
            continue;
        }
        if (index != 0 && FT_Load_Glyph(m_face, index, FT_LOAD_RENDER) != 0)
            return EFS_GLYPH_UNREADABLE;
        cell.hidden = false;
        const int advance = index != 0 ? roundUp26(m_face->glyph->advance.x) : std::max(1, int(metrics.x_ppem) / 3);
        if (g == 0) {
            // The space: no ink, and an offset of 0, since frame-module 0's
            // offset is added after every character.
            cell.width = advance;
            continue;
        }
        const FT_Bitmap& bitmap = m_face->glyph->bitmap;
        // Packed grey levels, colour and bottom-up bitmaps only come from
        // embedded strikes; inkOf reads one byte or one bit per pixel, top
        // row first.
        if (bitmap.rows > 0 && (bitmap.pitch < 0 || (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY &&
                                                     bitmap.pixel_mode != FT_PIXEL_MODE_MONO)))
            return EFS_GLYPH_UNREADABLE;
        const int left = m_face->glyph->bitmap_left;
        cell.offsetX = std::min(0, left);
        cell.width = std::max(advance, left + int(bitmap.width)) - cell.offsetX;
        cell.ink = inkOf(bitmap);
        cell.inkX = left - cell.offsetX;
        cell.inkY = ascender - m_face->glyph->bitmap_top;
        cell.inkWidth = int(bitmap.width);
        cell.inkRows = int(bitmap.rows);
    }

    // The narrowest power-of-two width whose rows fit in a square.
    int imageWidth = MIN_IMAGE_SIZE, rowsHeight = -1;
    for (; imageWidth <= MAX_IMAGE_SIZE; imageWidth *= 2) {
        rowsHeight = packRows(cells, imageWidth, cellHeight);
        if (rowsHeight > 0 && rowsHeight <= imageWidth)
            break;
    }
    if (imageWidth > MAX_IMAGE_SIZE)
        return EFS_IMAGE_TOO_LARGE;
    font.imageWidth = uint16_t(imageWidth);
    font.imageHeight = uint16_t(std::max(MIN_IMAGE_SIZE, powerOfTwoAtLeast(rowsHeight)));
    font.coverage.assign(size_t(font.imageWidth) * font.imageHeight, 0);

    // Tables and ink; ink outside the cell's rows is cut off.
    SSpriteSheet& sheet = font.sheet;
    for (size_t g = 0; g < cells.size(); ++g) {
        const SGlyphCell& cell = cells[g];
        const uint16_t glyph = uint16_t(g);
        if (cell.hidden) {
            sheet.modules.push_back({MODULE_HIDDEN, 0, 0, 0, 0, 0, 0});
        } else {
            sheet.modules.push_back({MODULE_IMAGE, 0, 0xFFFFFFFFu, int16_t(cell.x), int16_t(cell.y), int16_t(cell.width),
                                     int16_t(cellHeight)});
        }
        sheet.fmodules.push_back({glyph, 0, int16_t(cell.offsetX), 0});
        for (int row = 0; row < cell.inkRows; ++row) {
            const int y = cell.inkY + row;
            if (y < 0 || y >= cellHeight)
                continue;
            for (int col = 0; col < cell.inkWidth; ++col) {
                const size_t texel = size_t(cell.y + y) * font.imageWidth + size_t(cell.x + cell.inkX + col);
                font.coverage[texel] = cell.ink[size_t(row) * cell.inkWidth + col];
            }
        }
    }
    sheet.frames.push_back({uint8_t(cells.size()), 0, 0});
    sheet.imageCount = 1;
    out = std::move(font);
    return EFS_OK;
}

std::vector<unsigned char> CFontSheetGenerator::MakeTga(const SFontSheet& font, uint32_t colour) {
    ByteWriter w;
    // Uncompressed true colour, 32 bits, 8 of them alpha, top row first.
    w.u8(0).u8(0).u8(2).u16le(0).u16le(0).u8(0).u16le(0).u16le(0);
    w.u16le(font.imageWidth).u16le(font.imageHeight).u8(32).u8(0x28);
    for (uint8_t alpha : font.coverage)
        w.u8(colour).u8(colour >> 8).u8(colour >> 16).u8(alpha);
    w.u32le(0).u32le(0).text("TRUEVISION-XFILE.").u8(0);
    return w.bytes;
}

E_FONT_SHEET_STATUS CFontSheetGenerator::Write(const SFontSheet& font, const std::string& base, uint32_t colour) {
    if (!writeFile(base + ".bsprite", writeSpriteSheet(font.sheet)) ||
        !writeFile(base + ".tga", MakeTga(font, colour)))
        return EFS_WRITE_FAILED;
    return EFS_OK;
}

const char* CFontSheetGenerator::GetStatusName(E_FONT_SHEET_STATUS status) {
    static const char* const NAMES[] = {
        "ok",                                      // EFS_OK
        "FreeType cannot start",                   // EFS_FREETYPE_UNAVAILABLE
        "the font file cannot be read",            // EFS_FONT_UNREADABLE
        "the pixel size is out of range",          // EFS_PIXEL_SIZE_OUT_OF_RANGE
        "no font is open",                         // EFS_NOT_OPEN
        "unknown glyph map",                       // EFS_UNKNOWN_MAP
        "a glyph cannot be rasterised",            // EFS_GLYPH_UNREADABLE
        "the glyphs do not fit a 4096 x 4096 image", // EFS_IMAGE_TOO_LARGE
        "the output files cannot be written",      // EFS_WRITE_FAILED
    };
    static_assert(sizeof(NAMES) / sizeof(NAMES[0]) == EFS_COUNT, "one name per status");
    return status >= 0 && status < EFS_COUNT ? NAMES[status] : "unknown status";
}

} // namespace kvwriters
