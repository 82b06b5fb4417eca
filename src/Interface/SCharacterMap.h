#pragma once

#include "quarn/core/quarnTypes.h"

// How a font finds the glyph of a code point: a byte table indexed by code
// point (Latin text and digits) or, for the Asian fonts, a strictly
// ascending table of the code points the font holds, the glyph being the
// position in it. Exactly one of the two is set. The maps are static data
// shared by every font that uses them.
struct SCharacterMap {
    const quarn::u8* bytes;
    quarn::u32 byteCount;
    const quarn::u32* codePoints;
    quarn::u32 codePointCount;

    bool isAsian() const { return codePoints != 0; }
    // Glyph 0 for a code point the map does not hold.
    quarn::s32 glyphOf(quarn::u32 codePoint) const;

    // Code point - 32 for ASCII, then the accented letters and marks the
    // font sheets hold (264 entries).
    static const SCharacterMap& latin();
    // '0' to '9' to glyphs 1 to 10 (59 entries).
    static const SCharacterMap& digits();
    // 1022, 752 and 1448 code points, each table starting 33, 34, 36, 37.
    static const SCharacterMap& japanese();
    static const SCharacterMap& korean();
    static const SCharacterMap& chinese();
    // The map of the font sheet with this file name: the digits map for
    // the interface sheet, the Asian tables for the Asian font files, the
    // Latin map for any other name (null included).
    static const SCharacterMap& forFileName(const char* fileName);
};
