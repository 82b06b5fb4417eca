#pragma once

#include "fontsheet/FontGlyphMaps.h"
#include "writers/SpriteSheet.h"

#include <cstdint>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace kvwriters {

// A font rasterised into one sheet laid out as the game's bitmap fonts are:
// frame 0 holds one frame-module per glyph, frame-module i shows module i,
// and module 0 is the space, whose height is the glyph height of the font.
struct SFontSheet {
    SSpriteSheet sheet;
    uint16_t imageWidth = 0;
    uint16_t imageHeight = 0;
    // Coverage, one byte per texel, rows top first: the texture's alpha.
    std::vector<uint8_t> coverage;
    // Code points of the map the font file has no glyph for; their glyphs
    // are hidden modules of width 0.
    std::vector<int32_t> missing;
};

enum E_FONT_SHEET_STATUS {
    EFS_OK = 0,
    EFS_FREETYPE_UNAVAILABLE,
    EFS_FONT_UNREADABLE,
    EFS_PIXEL_SIZE_OUT_OF_RANGE,
    EFS_NOT_OPEN,
    EFS_UNKNOWN_MAP,
    EFS_GLYPH_UNREADABLE,
    EFS_IMAGE_TOO_LARGE,
    EFS_WRITE_FAILED,
    EFS_COUNT
};

// Rasterises a TrueType (or any FreeType-readable) font at one pixel size
// into font sheets. Glyph cells are the glyph's advance wide (widened where
// ink reaches past it; a negative left bearing becomes the frame-module's
// x offset) and ascender plus descender high, ink placed on one baseline.
class CFontSheetGenerator {
public:
    enum { MIN_PIXEL_SIZE = 4, MAX_PIXEL_SIZE = 160, MAX_IMAGE_SIZE = 4096 };

    CFontSheetGenerator();
    ~CFontSheetGenerator();
    CFontSheetGenerator(const CFontSheetGenerator&) = delete;
    CFontSheetGenerator& operator=(const CFontSheetGenerator&) = delete;

    // Opens the font file's first face at the pixel size (the em height).
    E_FONT_SHEET_STATUS Open(const std::string& fontFile, int pixelSize);
    E_FONT_SHEET_STATUS Generate(E_FONT_MAP map, SFontSheet& out) const;

    // Writes <base>.bsprite and its texture <base>.tga (32-bit, top row
    // first), the ink in colour 0xRRGGBB: a font's further palette images
    // (a red one, say) are the same sheet's texture in another colour.
    static E_FONT_SHEET_STATUS Write(const SFontSheet& font, const std::string& base, uint32_t colour = 0xFFFFFF);
    static std::vector<unsigned char> MakeTga(const SFontSheet& font, uint32_t colour = 0xFFFFFF);
    static const char* GetStatusName(E_FONT_SHEET_STATUS status);

private:
    void Close();

    FT_LibraryRec_* m_library;
    FT_FaceRec_* m_face;
};

} // namespace kvwriters
