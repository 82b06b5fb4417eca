/*
 * Maps font numbers to sprite sheets and palette images, loads those sheets, and turns a packed
 * font code into a configured font. Load hands the sheets to the sprite manager, and GetFont later
 * looks them up there by the same file names. The font object is shared between draws, so GetFont
 * sets colour and palette anew on each call that finds a font.
 */
#include "FontHelper.h"

#include "CFont.h"
#include "CSpriteManager.h"

#include "Application/Log/CGameLog.h"

using namespace quarn;

namespace {

const struct {
    const char* file;
    const char* palettes[2];
} GAME_FONTS[] = {
    {"new_font_small.bsprite", {"new_font_small.tga", 0}},
    {"new_font_medium.bsprite", {"new_font_medium.tga", "new_font_medium_red.tga"}},
    {"new_big_font.bsprite", {"new_big_font.tga", 0}},
    {"jap_font.bsprite", {"jap_font.tga", 0}},
};
static_assert(sizeof(GAME_FONTS) / sizeof(GAME_FONTS[0]) == FontHelper::FONT_COUNT, "one row per font number");

const struct {
    s32 language;
    const char* small;
    const char* large;
} ASIAN_FONTS[] = {
    {CSpriteManager::LANGUAGE_JAPANESE, "font_jp_medium.bsprite", "font_jp_large.bsprite"},
    {CSpriteManager::LANGUAGE_KOREAN, "font_kr_medium.bsprite", "font_kr_large.bsprite"},
    {CSpriteManager::LANGUAGE_CHINESE, "font_ch_medium.bsprite", "font_ch_large.bsprite"},
};

// Fonts from this number on keep their own sheet in each language; only 0 to 2 have an Asian
// replacement.
const s32 OWN_FONT = 3;

} // namespace

const char* FontHelper::GetFontFileName(s32 fontNumber) {
    return fontNumber >= 0 && fontNumber < FONT_COUNT ? GAME_FONTS[fontNumber].file : 0;
}

std::vector<std::string> FontHelper::GetPaletteNames(s32 fontNumber) {
    std::vector<std::string> names;
    // The empty second slot is skipped, since a std::string must not be built from a null pointer.
    if (fontNumber >= 0 && fontNumber < FONT_COUNT)
        for (const char* palette : GAME_FONTS[fontNumber].palettes)
            if (palette)
                names.push_back(palette);
    return names;
}

const char* FontHelper::GetAsianFontFileName(s32 language, s32 fontNumber) {
    if (fontNumber < 0 || fontNumber >= OWN_FONT)
        return 0;
    // Font 0 takes the small sheet; 1 and 2 share the large one.
    for (const auto& asian : ASIAN_FONTS)
        if (asian.language == language)
            return fontNumber == 0 ? asian.small : asian.large;
    return 0;
}

int FontHelper::Load() {
    CSpriteManager* manager = CSpriteManager::Singleton;
    if (!manager) {
        CGameLog::error("fonts: no sprite manager");
        return CSpriteManager::ER_FILE_MISSING;
    }
    int result = CSpriteManager::ER_LOADED;
    for (s32 n = 0; n < FONT_COUNT; ++n) {
        const int loaded = manager->LoadSprite(GAME_FONTS[n].file, GetPaletteNames(n), true);
        // The first failure is kept, but the loop goes on so that the remaining fonts still load.
        if (loaded != CSpriteManager::ER_LOADED && result == CSpriteManager::ER_LOADED)
            result = loaded;
    }
    return result;
}

CFont* FontHelper::GetFont(u32 code, bool allowAsian) {
    CSpriteManager* manager = CSpriteManager::Singleton;
    if (!manager)
        return 0;
    // The mask drops the flag and spacing bits above the font number and keeps n within 0 to 3, so
    // GAME_FONTS needs no range check here.
    const s32 n = s32((code >> FONT_SHIFT) & 3);
    CFont* font = 0;
    if (allowAsian)
        if (const char* asian = GetAsianFontFileName(CSpriteManager::GetLanguage(), n))
            font = manager->GetFont(asian);
    const bool substituted = font != 0;
    if (!font)
        font = manager->GetFont(GAME_FONTS[n].file);
    if (!font)
        return 0;
    if (code & DIRECT_COLOR) {
        font->SetPalette(0);
        // For example 0x8FF8000 gives the small font in red 255, green 128, blue 0.
        font->SetColor(video::SColor((code >> 16) & 0xFF, (code >> 8) & 0xFF, code & 0xFF, 255));
    } else {
        // White clears the tint an earlier direct-colour draw may have left in the shared font.
        font->SetColor(video::SColor(255, 255, 255, 255));
        font->SetPalette(s32(code & VALUE_MASK));
    }
    if (!substituted) {
        // The signed cast comes before the shift so that the top bit carries down: 0xF0000000
        // gives -1, not 15.
        font->SetCharSpacing(s16(s32(code) >> SPACING_SHIFT));
        font->SetShadow((code & SHADOW) != 0);
    }
    return font;
}
