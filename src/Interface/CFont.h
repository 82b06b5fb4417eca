#pragma once

#include "Interface/CSprite.h"
#include "Interface/SCharacterMap.h"

// A sprite sheet used as a bitmap font. Frame 0 holds one frame-module per
// glyph (the glyph number is its position in the frame); a glyph's module
// gives its width; module 0 is the reference glyph (its width is a space,
// its height the glyph height); frame-module 0's x offset is added after
// every character and its y offset lifts the whole text.
//
// Text is UTF-8 (sequences of up to four bytes) with control bytes: 0 ends
// it, 10 breaks the line, 1 r g b sets the colour (saving the old one), 2
// restores the saved colour, 3 saves it and sets the pulsing highlight,
// '|' is an invisible break opportunity. Glyphs take the sprite colour and
// palette image; a font code (FontHelper) sets them per draw. Frame 0
// counts its frame-modules in one byte, so the Asian fonts keep their
// glyphs from 255 on in the frame-modules after it: glyph g is frame-module
// first + g wherever that lies in the table. Code points the font does not
// hold, glyph numbers past the table and glyphs that name a frame draw
// glyph 0.
// Main thread only: the colour fields and the justification table are
// changed while drawing.
class CFont : public CSprite {
public:
    // DrawString layout bits.
    enum {
        FLAG_CENTER = 0x01,
        FLAG_RIGHT = 0x02,
        FLAG_MIDDLE = 0x10,
        FLAG_BOTTOM = 0x20,
        FLAG_JUSTIFY = 0x40,
    };
    // Lines a text may have for alignment and justification; lines past it
    // are drawn at the left without justification.
    enum { MAX_LINES = 256 };
    // Whole-text measuring stops here.
    enum { TEXT_END = 65536 };
    // A line holding '?', '!', '.' or ';' gets this space count: never justified.
    enum { NO_JUSTIFY = -3333 };
    // Why a font sheet was refused.
    enum E_FONT_STATUS {
        EFS_OK = 0,
        EFS_NOT_A_SHEET,
        EFS_NO_REFERENCE_GLYPH,
        EFS_GLYPH_NAMES_FRAME,
        EFS_COUNT
    };

    explicit CFont(quarn::video::IVideoDriver* driver = 0, const SCharacterMap& map = SCharacterMap::latin());
    ~CFont() override;

    // CSprite::LoadSprite, then the glyph layout is checked: a sheet with no
    // frame 0, no module 0, an empty frame 0 or a glyph that names a frame
    // is refused with a log line and left empty. 0 or -1.
    int LoadFont(quarn::io::IReadFile* file, const std::vector<TTexture>& textures);
    E_FONT_STATUS GetFontStatus() const { return m_fontStatus; }

    void SetCharacterMap(const SCharacterMap& map) { m_map = &map; }
    const SCharacterMap& GetCharacterMap() const { return *m_map; }

    // Decodes the sequence at text + position and moves position past it.
    // Stray continuation bytes and invalid lead bytes give 0xFFFD and move
    // one byte; a sequence cut by the terminator gives 0xFFFD and stops on
    // the terminator.
    static quarn::u32 NextChar(const char* text, quarn::u32& position);
    // The map's glyph for the code point (0 when the map lacks it).
    quarn::s32 GetCharacterFModule(quarn::u32 codePoint) const { return m_map->glyphOf(codePoint); }
    // The fixed glyph of a currency sign, or -1 (always -1 for Asian fonts).
    quarn::s32 GetSpecialCurrency(quarn::u32 codePoint) const;
    static bool IsCharacterSupported(quarn::u32 codePoint);

    quarn::s32 GetLineHeight() const { return GetModuleHeight(0) + m_lineSpacing; }
    void SetLineSpacing(quarn::s16 spacing) { m_lineSpacing = spacing; }
    quarn::s16 GetLineSpacing() const { return m_lineSpacing; }
    void SetCharSpacing(quarn::s16 spacing) { m_charSpacing = spacing; }
    quarn::s16 GetCharSpacing() const { return m_charSpacing; }
    void SetJustifyWidth(quarn::s16 width) { m_justifyWidth = width; }
    quarn::s16 GetJustifyWidth() const { return m_justifyWidth; }
    void SetShadow(bool shadow) { m_shadow = shadow; }
    bool GetShadow() const { return m_shadow; }

    // Measures the bytes [start, end) (or to the terminator): the widest
    // line into width, the block height into height; lineWidths and
    // lineSpaces, when given, hold MAX_LINES entries and receive each
    // line's width and space count. Returns the number of lines.
    quarn::s32 GetStringSize(const char* text, quarn::s32* width, quarn::s32* height, quarn::u32 start,
                             quarn::u32 end, quarn::s32* lineWidths, quarn::s32* lineSpaces) const;
    quarn::s32 GetStringSize(const char* text, quarn::s32* width, quarn::s32* height, quarn::s32* lineWidths = 0,
                             quarn::s32* lineSpaces = 0) const {
        return GetStringSize(text, width, height, 0, TEXT_END, lineWidths, lineSpaces);
    }

    // Draws the bytes [start, end) (or to the terminator) at (x, y) with the
    // layout flags; alpha 0 to 255; suffix, when given, is one more ASCII
    // character at the end. Returns the final pen as (y << 16) | (x & 0xFFFF),
    // or -1 for a null text.
    quarn::s32 DrawString(const char* text, quarn::s32 x, quarn::s32 y, quarn::u32 flags = 0, quarn::s32 alpha = 255,
                          quarn::u32 start = 0, quarn::u32 end = TEXT_END, const char* suffix = 0,
                          bool shadowPass = false);

    // Copies text into out (which holds strlen(text) + 1 bytes), turning
    // separators into line breaks so that lines fit width. A separator (or
    // '|') directly before one of "?!:;.," stays inside its word; a word
    // wider than a line stays alone on its line.
    void SplitText(const char* text, char* out, quarn::s32 width, char separator) const;

    // The pulsing highlight of colour code 3 runs between these.
    static void SetHighlightColors(quarn::video::SColor first, quarn::video::SColor second);
    // Space counts of the lines of the last justified draw.
    static const quarn::s32* GetNumSpaces() { return s_numSpaces; }

private:
    // The glyph drawn for a code point: the currency glyph, else the map's,
    // and glyph 0 for a number that is no glyph of the sheet.
    quarn::s32 glyphFor(quarn::u32 codePoint) const;
    void paintGlyph(quarn::s32 glyph, quarn::s32 x, quarn::s32 y, quarn::s32 alpha) const;
    // A glyph's width plus its own offset (the advance without the spacing).
    quarn::s32 glyphWidth(quarn::s32 glyph) const;
    quarn::s32 spaceWidth() const;
    quarn::s32 referenceOffsetX() const;
    quarn::s32 referenceOffsetY() const;
    // GetStringSize over a range known to start inside the text.
    quarn::s32 measureLines(const char* text, quarn::s32* width, quarn::s32* height, quarn::u32 start,
                            quarn::u32 end, quarn::s32* lineWidths, quarn::s32* lineSpaces) const;
    // Width of [start, end) as SplitText counts it.
    quarn::s32 measure(const char* text, quarn::u32 start, quarn::u32 end) const;
    quarn::video::SColor highlightColor() const;
    E_FONT_STATUS checkGlyphs() const;

    const SCharacterMap* m_map;
    quarn::s16 m_lineSpacing;
    quarn::s16 m_charSpacing;
    quarn::s16 m_justifyWidth;
    bool m_shadow;
    E_FONT_STATUS m_fontStatus;

    static quarn::video::SColor s_highlight1;
    static quarn::video::SColor s_highlight2;
    static quarn::s32 s_numSpaces[MAX_LINES];
};
