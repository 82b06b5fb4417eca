// Measuring and drawing walk the same code points with the same advances:
// each character moves the pen by frame-module 0's x offset, the character
// spacing and its glyph's width plus its frame-module's own x offset; a
// space by its reference width (a third more in the Asian fonts, whose
// reference glyph is narrow). Measuring takes the trailing offset and
// spacing off each finished line, so right-aligned and centred lines end
// on their last glyph. Drawing measures the whole text first, so that the
// block can be placed vertically and each line aligned or justified.
//
// The control bytes of colour code 1 and the continuation bytes of UTF-8
// are never read past the terminator, whatever the text claims.
#include "CFont.h"

#include "Application/Log/CGameLog.h"

#include "quarn/core/Timer.h"
#include "quarn/io/file/IReadFile.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace quarn;

video::SColor CFont::s_highlight1(23, 137, 192, 255);
video::SColor CFont::s_highlight2(23, 175, 192, 255);
// Filled by GetStringSize when DrawString justifies, and read back line by line in the same call.
// A draw without FLAG_JUSTIFY leaves it alone, so it keeps the counts of the last justified text,
// whichever font drew it.
s32 CFont::s_numSpaces[CFont::MAX_LINES];

namespace {

const char* const FONT_STATUS_NAMES[] = {
    "ok",                            // EFS_OK
    "not a sprite sheet",            // EFS_NOT_A_SHEET
    "no frame 0 or module 0 glyphs", // EFS_NO_REFERENCE_GLYPH
    "a glyph names a frame",         // EFS_GLYPH_NAMES_FRAME
};
static_assert(sizeof(FONT_STATUS_NAMES) / sizeof(FONT_STATUS_NAMES[0]) == CFont::EFS_COUNT,
              "one name per font status");

const u32 REPLACEMENT = 0xFFFD;
const u32 NO_BREAK_SPACE = 160;

enum {
    CODE_END = 0,
    CODE_COLOR = 1,
    CODE_RESTORE = 2,
    CODE_HIGHLIGHT = 3,
    CODE_LINE = 10,
    CODE_SPACE = 32,
    CODE_BREAK = '|',
};

// In code-point order: a search stops at the first larger entry, so plain
// text (all below the pound sign) costs one comparison.
const struct SCurrency {
    u32 codePoint;
    s32 glyph;
} CURRENCY_GLYPHS[] = {
    {163, 204},  {165, 205},  {322, 207},  {3647, 208}, {8353, 209}, {8356, 210}, {8358, 211}, {8361, 213},
    {8362, 214}, {8363, 215}, {8364, 216}, {8366, 217}, {8369, 218}, {8370, 219}, {8372, 220}, {65509, 205},
};

bool endsSentence(u32 c) { return c == '?' || c == '!' || c == '.' || c == ';'; }
// strchr also finds the terminator of its own set, so the 0 test keeps the end of the text from
// counting as a mark; SplitText's isBreak looks one byte ahead and may meet it.
bool isMark(char c) { return c != 0 && std::strchr("?!:;.,", c) != 0; }

// The three bytes after colour code 1, stopping on the terminator.
void readColorBytes(const char* text, u32& position, u8 rgb[3]) {
    for (int i = 0; i < 3; ++i) {
        rgb[i] = u8(text[position]);
        if (rgb[i] != 0)
            ++position;
    }
}

} // namespace

CFont::CFont(video::IVideoDriver* driver, const SCharacterMap& map)
    : CSprite(driver), m_map(&map), m_lineSpacing(0), m_charSpacing(0), m_justifyWidth(0), m_shadow(false),
      m_fontStatus(EFS_OK) {}

CFont::~CFont() {}

int CFont::LoadFont(io::IReadFile* file, const std::vector<TTexture>& textures) {
    m_fontStatus = LoadSprite(file, textures) < 0 ? EFS_NOT_A_SHEET : checkGlyphs();
    if (m_fontStatus == EFS_OK)
        return 0;
    // A sheet the sprite reader refused is already empty and keeps its reason.
    if (m_fontStatus == EFS_NOT_A_SHEET)
        return -1;
    CGameLog::error("font %s refused: %s", file ? file->getFileName() : "(no file)", FONT_STATUS_NAMES[m_fontStatus]);
    clear(ELS_NOT_A_FONT);
    return -1;
}

CFont::E_FONT_STATUS CFont::checkGlyphs() const {
    if (GetFrameCount() < 1 || GetModuleCount() < 1 || GetFrameFModuleCount(0) < 1)
        return EFS_NO_REFERENCE_GLYPH;
    // Covers frame 0's own one-byte count, at most 255 glyphs. Glyphs that lie beyond it in the
    // table are not looked at here; glyphFor tests those one by one when they are used.
    const s32 first = GetFrameFirstFModule(0);
    for (s32 i = 0; i < GetFrameFModuleCount(0); ++i)
        if (GetFModuleFlags(first + i) & FLAG_NAMES_FRAME)
            return EFS_GLYPH_NAMES_FRAME;
    return EFS_OK;
}

// Takes the sequence length from the lead byte's high bits, then appends six bits per further
// byte. The bytes C2 A3 give 2, then (2 << 6) | 0x23 = 163, the pound sign. The terminator is
// consumed like other ASCII bytes, leaving position one past it, so a caller must stop as soon as
// it gets 0.
u32 CFont::NextChar(const char* text, u32& position) {
    const u8 lead = u8(text[position]);
    u32 extra = 0, value = 0;
    if (lead < 0x80) {
        ++position;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
    } else {
        ++position;
        return REPLACEMENT;
    }
    ++position;
    for (u32 i = 0; i < extra; ++i) {
        const u8 next = u8(text[position]);
        if (next == 0)
            return REPLACEMENT;
        value = (value << 6) | (next & 0x3F);
        ++position;
    }
    return value;
}

s32 CFont::GetSpecialCurrency(u32 codePoint) const {
    if (m_map->isAsian())
        return -1;
    for (const SCurrency& currency : CURRENCY_GLYPHS) {
        if (currency.codePoint > codePoint)
            break;
        if (currency.codePoint == codePoint)
            return currency.glyph;
    }
    return -1;
}

bool CFont::IsCharacterSupported(u32 c) {
    if (c >= 256)
        return false;
    return c == ' ' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '@' ||
           c == '.' || c == '_' || c == '-' || c == '\'';
}

// Currency signs win over the map. The range test uses the whole frame-module table instead of
// frame 0's count, because glyphs may lie beyond that count. Whatever comes back can be handed to
// paintGlyph and glyphWidth; on an empty sheet it is 0.
s32 CFont::glyphFor(u32 codePoint) const {
    const s32 currency = GetSpecialCurrency(codePoint);
    const s32 glyph = currency >= 0 ? currency : GetCharacterFModule(codePoint);
    const s32 fm = GetFrameFirstFModule(0) + glyph;
    if (glyph < 0 || fm >= GetFModuleCount() || (GetFModuleFlags(fm) & FLAG_NAMES_FRAME))
        return 0;
    return glyph;
}

// Goes through PaintFModuleAt with an absolute index, since PaintFModule would refuse glyphs past
// frame 0's own count. The palette number replaces the image stored in the glyph's module.
void CFont::paintGlyph(s32 glyph, s32 x, s32 y, s32 alpha) const {
    PaintFModuleAt(GetFrameFirstFModule(0) + glyph, x, y, 0, 0, 0, alpha, GetPalette());
}

s32 CFont::glyphWidth(s32 glyph) const {
    const s32 fm = GetFrameFirstFModule(0) + glyph;
    return GetModuleWidth(GetFModuleIndex(fm)) + GetFModuleOffsetX(fm);
}

s32 CFont::spaceWidth() const {
    const s32 width = GetModuleWidth(0);
    return m_map->isAsian() ? width + width / 3 : width;
}

s32 CFont::referenceOffsetX() const { return GetFModuleOffsetX(GetFrameFirstFModule(0)); }
s32 CFont::referenceOffsetY() const { return GetFModuleOffsetY(GetFrameFirstFModule(0)); }

s32 CFont::GetStringSize(const char* text, s32* width, s32* height, u32 start, u32 end, s32* lineWidths,
                         s32* lineSpaces) const {
    // A start past the terminator has nothing to read.
    if (text && start > 0 && start > std::strlen(text))
        start = end;
    return measureLines(text, width, height, start, end, lineWidths, lineSpaces);
}

s32 CFont::measureLines(const char* text, s32* width, s32* height, u32 start, u32 end, s32* lineWidths,
                        s32* lineSpaces) const {
    s32 widest = 0, lines = 0, w = 0;
    bool pending = true;
    const s32 trailing = referenceOffsetX() + m_charSpacing;
    const auto spacesOf = [&lines, lineSpaces]() -> s32* {
        return lineSpaces && lines < MAX_LINES ? &lineSpaces[lines] : 0;
    };
    const auto finishLine = [&](s32 lineWidth) {
        if (lineWidths && lines < MAX_LINES)
            lineWidths[lines] = lineWidth;
        widest = std::max(widest, lineWidth);
        ++lines;
    };
    if (s32* spaces = spacesOf())
        *spaces = 0;
    u32 position = start;
    while (text && position < end) {
        const u32 c = NextChar(text, position);
        if (c == CODE_END || c == CODE_LINE) {
            // Each character has added the trailing gap, so the last one's is taken off: with a
            // gap of 2, glyph widths 10 and 8 give 22 and a line of 20. An empty line would give
            // -2, hence the floor at 0.
            finishLine(std::max(0, w - trailing));
            if (s32* spaces = spacesOf())
                *spaces = 0;
            if (c == CODE_END) {
                pending = false;
                break;
            }
            w = 0;
            pending = false;
            continue;
        }
        if (c == CODE_COLOR) {
            u8 rgb[3];
            readColorBytes(text, position, rgb);
            continue;
        }
        if (c == CODE_RESTORE || c == CODE_HIGHLIGHT || c == CODE_BREAK)
            continue;
        // The count becomes a large negative number and later spaces raise it by one each, so a
        // line would need over 3333 more of them to pass DrawString's test for a positive count.
        // Spaces counted earlier on the line are overwritten.
        if (endsSentence(c))
            if (s32* spaces = spacesOf())
                *spaces = NO_JUSTIFY;
        if (c == CODE_SPACE || c == NO_BREAK_SPACE) {
            w += trailing + spaceWidth();
            if (c == CODE_SPACE)
                if (s32* spaces = spacesOf())
                    ++*spaces;
            continue;
        }
        w += trailing + glyphWidth(glyphFor(c));
    }
    // A range cut before a terminator or line break keeps its last trailing gap. Widths of
    // neighbouring pieces can then simply be added, which SplitText relies on; its limit allows
    // for the one gap too many. A null text also ends here, as one line of width 0.
    if (pending)
        finishLine(w);
    if (width)
        *width = widest;
    // Spacing goes between lines, not after the last: three lines of height 20 and spacing 4 give
    // 3 * 24 - 4 = 68.
    if (height)
        *height = lines * GetLineHeight() - m_lineSpacing;
    return lines;
}

// A triangle wave with a period of 1000 ms: the second colour at 0 ms, the first at 500, halfway
// at 250 and 750. With the default colours, green at 250 ms is 137 + 0.5 * 38 = 156.
video::SColor CFont::highlightColor() const {
    float f = float(os::Timer::getTime() % 1000) / 500.0f;
    if (f > 1.0f)
        f = 2.0f - f;
    f = std::min(1.0f, std::max(0.0f, f));
    const float e = 1.0f - f;
    const auto channel = [e](u32 from, u32 to) {
        const float value = float(from) + e * (float(to) - float(from));
        return u32(std::min(255.0f, std::max(0.0f, value)));
    };
    return video::SColor(channel(s_highlight1.getRed(), s_highlight2.getRed()),
                         channel(s_highlight1.getGreen(), s_highlight2.getGreen()),
                         channel(s_highlight1.getBlue(), s_highlight2.getBlue()),
                         channel(s_highlight1.getAlpha(), s_highlight2.getAlpha()));
}

s32 CFont::DrawString(const char* text, s32 x, s32 y, u32 flags, s32 alpha, u32 start, u32 end, const char* suffix,
                      bool shadowPass) {
    if (!text)
        return -1;
    // The shadow is the same text drawn first, black and two pixels right and down. shadowPass
    // stops a second recursion and makes colour codes leave the colours alone, so the saved colour
    // is still the caller's when the real pass starts.
    if (m_shadow && !shadowPass) {
        const video::SColor color = GetColor();
        SetColor(video::SColor(0, 0, 0, 255));
        DrawString(text, x + 2, y + 2, flags, alpha, start, end, suffix, true);
        SetColor(color);
    }

    if (start > 0 && start > std::strlen(text))
        start = end;
    y -= referenceOffsetY();
    const bool justify = (flags & FLAG_JUSTIFY) != 0;
    s32 lineWidths[MAX_LINES];
    s32 width = 0, height = 0;
    const s32 lines = GetStringSize(text, &width, &height, 0, TEXT_END, lineWidths, justify ? s_numSpaces : 0);
    if (flags & FLAG_BOTTOM)
        y -= height;
    if (flags & FLAG_MIDDLE)
        y -= height / 2;

    s32 line = 0, penX = x, extra = 0;
    // Places the pen for the current line and spreads the missing width over its spaces: a justify
    // width of 300, a line of 260 and 5 spaces give 8 extra pixels each, any remainder being
    // dropped. lineWidths is filled only up to the measured lines, so a later index uses 0 instead
    // of an unset entry.
    const auto startLine = [&]() {
        const s32 lineWidth = line < std::min<s32>(lines, MAX_LINES) ? lineWidths[line] : 0;
        penX = x;
        if (flags & FLAG_RIGHT)
            penX -= lineWidth;
        if (flags & FLAG_CENTER)
            penX -= lineWidth / 2;
        const s32 spaces = justify && line < MAX_LINES ? s_numSpaces[line] : 0;
        extra = spaces > 0 ? (m_justifyWidth - lineWidth) / spaces : 0;
    };
    startLine();

    const s32 trailing = referenceOffsetX() + m_charSpacing;
    u32 position = start;
    while (position < end) {
        const u32 c = NextChar(text, position);
        if (c == CODE_END)
            break;
        if (c == CODE_LINE) {
            ++line;
            startLine();
            y += GetLineHeight();
        } else if (c == CODE_BREAK) {
        } else if (c == CODE_SPACE) {
            penX += trailing + extra + spaceWidth();
        } else if (c == NO_BREAK_SPACE) {
            penX += trailing + spaceWidth();
        } else if (c == CODE_COLOR) {
            u8 rgb[3];
            // The shadow pass must read the three bytes as well; left in place they would be taken
            // for characters or control codes.
            readColorBytes(text, position, rgb);
            if (!shadowPass) {
                // There is one saved colour, not a stack: after two colour codes in a row, code 2
                // returns to the first code's colour, and a further code 2 gives that same colour
                // again.
                SetSavedColor(GetColor());
                SetColor(video::SColor(rgb[0], rgb[1], rgb[2], 255));
            }
        } else if (c == CODE_RESTORE) {
            if (!shadowPass)
                SetColor(GetSavedColor());
        } else if (c == CODE_HIGHLIGHT) {
            if (!shadowPass) {
                SetSavedColor(GetColor());
                SetColor(highlightColor());
            }
        } else {
            const s32 glyph = glyphFor(c);
            paintGlyph(glyph, penX, y, alpha);
            penX += trailing + glyphWidth(glyph);
        }
    }
    if (suffix && *suffix)
        paintGlyph(glyphFor(u8(*suffix)), penX, y, alpha);
    // A pen at x 250, y 100 gives 100 * 65536 + 250 = 6553850. The mask stops a negative x from
    // spilling into the y half. The suffix does not move the pen, and y is the shifted one used
    // for painting.
    return s32((u32(y) << 16) | (u32(penX) & 0xFFFF));
}

s32 CFont::measure(const char* text, u32 start, u32 end) const {
    s32 width = 0;
    measureLines(text, &width, 0, start, end, 0, 0);
    return width;
}

void CFont::SplitText(const char* text, char* out, s32 width, char separator) const {
    if (!out)
        return;
    *out = 0;
    if (!text)
        return;
    const auto isBreak = [text, separator](u32 at) {
        const char c = text[at];
        return c != 0 && (c == separator || c == CODE_BREAK) && !isMark(text[at + 1]);
    };
    const auto trimBreaks = [out, separator](u32& length) {
        while (length > 0 && (out[length - 1] == separator || out[length - 1] == CODE_BREAK))
            --length;
    };
    // Measured pieces include the gap after their last character, so the limit is widened by one
    // gap. For width 100 and a gap of 2 the limit is 102: pieces of 60 and 41 share a line, 60 and
    // 42 do not, as the comparison is strict.
    const s32 limit = width + m_charSpacing + referenceOffsetX();
    s32 lineWidth = 0;
    u32 in = 0, length = 0;
    while (text[in] != 0) {
        if (text[in] == CODE_LINE) {
            while (text[in] == CODE_LINE)
                out[length++] = text[in++];
            lineWidth = 0;
            continue;
        }
        if (isBreak(in)) {
            while (isBreak(in)) {
                lineWidth += measure(text, in, in + 1);
                out[length++] = text[in++];
            }
            continue;
        }
        u32 wordEnd = in;
        while (text[wordEnd] != 0 && text[wordEnd] != CODE_LINE && !isBreak(wordEnd))
            ++wordEnd;
        const s32 wordWidth = measure(text, in, wordEnd);
        // A word at line width 0 is accepted whatever its size. Without that, a word wider than
        // the line would be broken off again and again and the loop would not end.
        if (lineWidth == 0 || lineWidth + wordWidth < limit) {
            std::memcpy(out + length, text + in, wordEnd - in);
            length += wordEnd - in;
            lineWidth += wordWidth;
            in = wordEnd;
            continue;
        }
        // A break opportunity precedes every word after the first on a
        // line, so the break replaces at least one byte: out stays within
        // the length of text.
        trimBreaks(length);
        out[length++] = CODE_LINE;
        lineWidth = 0;
    }
    trimBreaks(length);
    out[length] = 0;
}

void CFont::SetHighlightColors(video::SColor first, video::SColor second) {
    s_highlight1 = first;
    s_highlight2 = second;
}
