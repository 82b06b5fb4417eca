#pragma once

#include "quarn/core/quarnTypes.h"

#include <string>
#include <vector>

class CFont;

// The four game fonts and the packed font code that configures one for a
// draw: the code picks the font, its palette image or direct colour, its
// character spacing and shadow; in Japanese, Korean and Chinese the small,
// medium and big fonts give way to the language's Asian font. The settings
// stay in the shared font object, so every draw asks for its font again.
// The fonts belong to the sprite manager (CSpriteManager::Singleton) and
// are looked up there on every call, so an unloaded font is never used.
class FontHelper {
public:
    // Bits of a font code. Bits 0-23: the palette image, or with
    // DIRECT_COLOR the colour 0xRRGGBB; bits 28-31: the character spacing,
    // signed (-8 to 7).
    enum E_FONT : quarn::u32 {
        FONT_SMALL = 0x0000000,
        FONT_MEDIUM = 0x1000000,
        FONT_BIG = 0x2000000,
        FONT_JAPANESE = 0x3000000,
        SHADOW = 0x4000000,
        DIRECT_COLOR = 0x8000000,
    };
    enum {
        FONT_COUNT = 4,
        FONT_SHIFT = 24,
        SPACING_SHIFT = 28,
        VALUE_MASK = 0xFFFFFF,
    };

    // Loads the four fonts with their palette images through the sprite
    // manager; ER_LOADED (1), or the first failing result code.
    static int Load();
    // The font of the code, configured; with allowAsian the language's Asian
    // font replaces fonts 0 to 2 (keeping its own spacing and shadow). Null
    // when the font is not loaded; an Asian font that is not loaded gives
    // the Latin one.
    static CFont* GetFont(quarn::u32 code, bool allowAsian = true);

    static const char* GetFontFileName(quarn::s32 fontNumber);
    static std::vector<std::string> GetPaletteNames(quarn::s32 fontNumber);
    // The Asian font file of a language for a font number, or null.
    static const char* GetAsianFontFileName(quarn::s32 language, quarn::s32 fontNumber);
};
