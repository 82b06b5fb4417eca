#pragma once

#include <cstdint>
#include <vector>

namespace kvwriters {

// The glyph sets the game's bitmap fonts are read with: the Latin map (with
// its fixed currency glyphs), the digits map, and the code-point tables of
// the Japanese, Korean and Chinese fonts (glyph = position in the table;
// glyph 0 is '!', since the tables hold no space).
enum E_FONT_MAP {
    EFM_LATIN = 0,
    EFM_DIGITS,
    EFM_JAPANESE,
    EFM_KOREAN,
    EFM_CHINESE,
    EFM_COUNT
};

const char* fontMapName(E_FONT_MAP map);
// The map named "latin", "digits", "japanese", "korean" or "chinese"; false
// for any other name.
bool fontMapFromName(const char* name, E_FONT_MAP& map);

// The code point each glyph of the map shows, by glyph number; -1 for a
// glyph number no code point reaches. Glyph 0 is the space of the Latin and
// digits maps.
std::vector<int32_t> fontGlyphCodePoints(E_FONT_MAP map);

} // namespace kvwriters
