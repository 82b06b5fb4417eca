// Bitmap fonts from arbitrary bytes: the sheet is loaded as a font under
// the character map the first byte picks, then texts with every control
// code, UTF-8 cut short, glyphs past frame 0 and the input's own bytes
// (as text) are measured, drawn with each layout and wrapped.
#include "SheetFuzzRig.h"

#include "Interface/CFont.h"

#include "driver/FuzzSeeds.h"
#include "writers/SpriteSheet.h"

#include <cstring>
#include <string>

using namespace quarn;

namespace {

const size_t MAX_SHEET = 1 << 16;

const SCharacterMap& mapOf(u8 options) {
    switch (options % 5) {
    case 0: return SCharacterMap::latin();
    case 1: return SCharacterMap::digits();
    case 2: return SCharacterMap::japanese();
    case 3: return SCharacterMap::korean();
    default: return SCharacterMap::chinese();
    }
}

const char* const TEXTS[] = {
    "Plain text, with spaces.\nA second line\n\n",
    "\x01\xFF\x10\x20red\x02 back \x03pulse\x02|break|here",
    "\xE2\x82\xAC \xC2\xA3 \xC2\xA0nbsp \xF0\x9F\x98\x80 \xED\x9E\x98 \xEA\xB0\x80",
    "cut \xE2\x82",
    "\x01\xFF",
    "a b c d e f g h i j k l m n o p q r s t u v w x y z ? ! , ; : .",
};

void exercise(CFont& font, const char* text) {
    s32 width = 0, height = 0, widths[CFont::MAX_LINES], spaces[CFont::MAX_LINES];
    font.GetStringSize(text, &width, &height, widths, spaces);
    font.GetStringSize(text, &width, &height, 2, 9, widths, spaces);
    for (u32 flags : {0u, 0x01u, 0x02u | 0x10u, 0x20u | 0x40u})
        font.DrawString(text, 100, 50, flags, 200);
    font.DrawString(text, 0, 0, 0, 255, 3, 11, "!");
    std::string out(std::strlen(text) + 1, '\0');
    font.SplitText(text, &out[0], 40, ' ');
    font.SplitText(text, &out[0], 1, ',');
}

// A font sheet as the game's are cut: glyph g is module g, frame 0 holds
// the first 255 and the rest follow it in the frame-module table.
kvwriters::SSpriteSheet glyphSheet(int glyphs, int offsetX0, int offsetY0) {
    kvwriters::SSpriteSheet s;
    for (int g = 0; g < glyphs; ++g) {
        s.modules.push_back({0, 0, 0, int16_t(g % 16 * 8), int16_t(g / 16 * 12), int16_t(2 + g % 7), 12});
        s.fmodules.push_back({uint16_t(g), 0, int16_t(g == 0 ? offsetX0 : 0), int16_t(g == 0 ? offsetY0 : 0)});
    }
    s.frames = {{uint8_t(glyphs > 255 ? 255 : glyphs), 0, 0}};
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvfuzz::writeSeed("latin", 0x00, kvwriters::writeSpriteSheet(glyphSheet(221, 1, 2)));
    kvfuzz::writeSeed("digits-shadow", 0x01 | 0x10, kvwriters::writeSpriteSheet(glyphSheet(11, 0, 0)));
    kvfuzz::writeSeed("korean", 0x03, kvwriters::writeSpriteSheet(glyphSheet(752, 0, -1)));
    kvfuzz::writeSeed("chinese-spaced", 0x04 | 0x20, kvwriters::writeSpriteSheet(glyphSheet(300, 2, 0)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > MAX_SHEET)
        return 0;
    static sheetfuzz::SRig rig;
    const u8 options = data[0];
    CFont font(rig.driver, mapOf(options));
    io::IReadFile* file = sheetfuzz::memoryFile(data + 1, size - 1, "fuzz_font.bsprite");
    const bool loaded = font.LoadFont(file, rig.first(1)) == 0;
    file->drop();
    if (!loaded && font.GetLoadStatus() == CSprite::ELS_OK)
        __builtin_trap();
    font.SetShadow(options & 0x10);
    font.SetCharSpacing((options & 0x20) ? 2 : -1);
    font.SetLineSpacing((options & 0x40) ? 3 : 0);
    font.SetJustifyWidth(300);
    for (const char* text : TEXTS)
        exercise(font, text);
    // The input itself as text, ending where its first zero does.
    const std::string own(reinterpret_cast<const char*>(data + 1), size - 1);
    exercise(font, own.c_str());
    return 0;
}
