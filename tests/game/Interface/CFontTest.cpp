// Bitmap fonts over font sheets from the writer, painted through the
// recording 2D layer: measuring, alignment, justification, colour codes
// and the shadow pass, UTF-8, the character maps, word wrapping and
// refused sheets.
#include "InterfaceFixtures.h"

#include "Interface/CFont.h"

#include "support/CGameLogCapture.h"

#include "quarn/core/Timer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quarn;
using namespace kvinterface;

namespace {

const int CELL = 16;
const int GLYPHS = 221;
// Latin glyph numbers.
const int G_A = 'A' - 32, G_B = 'B' - 32, G_C = 'C' - 32;

struct SDrawn {
    int glyph;
    int x, y;
    video::SColor color;
};

class Font : public ::testing::Test {
protected:
    Font() : font(rig.driver.get()) {}
    ~Font() override { os::Timer::setTime(0); }

    void load(const kvwriters::SSpriteSheet& sheet) {
        bytes = kvwriters::writeSpriteSheet(sheet);
        io::IReadFile* file = memoryFile(bytes, "font.bsprite");
        video::STextureDesc desc;
        desc.width = desc.height = 64;
        ASSERT_EQ(0, font.LoadFont(file, {rig.driver->createTexture("glyphs", desc)}));
        file->drop();
    }
    void loadPlain(int offsetX0 = 0, int offsetY0 = 0) {
        load(fontSheet(GLYPHS, [](int) { return 10; }, CELL, offsetX0, offsetY0));
    }
    std::vector<SDrawn> drawn() const {
        std::vector<SDrawn> out;
        for (const SRectangle& r : rig.driver->rectangles)
            out.push_back({r.source.UpperLeftCorner.X / CELL, r.destination.UpperLeftCorner.X,
                           r.destination.UpperLeftCorner.Y, r.color});
        return out;
    }
    void clearDrawn() { rig.driver->rectangles.clear(); }

    SPaintRig<> rig;
    CFont font;
    std::vector<unsigned char> bytes;
};

TEST_F(Font, MeasuresLinesWithoutTheirTrailingSpacing) {
    loadPlain();
    font.SetCharSpacing(1);
    font.SetLineSpacing(3);
    s32 width = -1, height = -1, widths[CFont::MAX_LINES], spaces[CFont::MAX_LINES];
    EXPECT_EQ(2, font.GetStringSize("A\nBC", &width, &height, widths, spaces));
    EXPECT_EQ(10, widths[0]);
    EXPECT_EQ(21, widths[1]);
    EXPECT_EQ(21, width);
    EXPECT_EQ(2 * (12 + 3) - 3, height);

    // Spaces are counted per line; a line with a sentence mark never justifies.
    EXPECT_EQ(3, font.GetStringSize("a b c\nd e.\n", &width, &height, widths, spaces));
    EXPECT_EQ(2, spaces[0]);
    EXPECT_GT(0, spaces[1]);
    EXPECT_EQ(0, spaces[2]);
    EXPECT_EQ(0, widths[2]);

    // Control bytes take no room; a no-break space is a space but not a
    // justification point; colour code 1 swallows its three bytes.
    const struct {
        const char* text;
        s32 width;
    } cases[] = {
        {"A|B", 21},
        {"\x01\x41\x42\x43" "A\x02\x03", 10},
        {"A\xC2\xA0" "B", 32},
        {"", 0},
    };
    font.SetCharSpacing(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        font.GetStringSize(c.text, &width, &height, widths, spaces);
        EXPECT_EQ(c.width, width);
    }
    font.GetStringSize("A\xC2\xA0" "B", &width, &height, widths, spaces);
    EXPECT_EQ(0, spaces[0]);

    // A range without a line break keeps its trailing spacing (word widths).
    EXPECT_EQ(1, font.GetStringSize("AB CD", &width, &height, 0, 2, 0, 0));
    EXPECT_EQ(22, width);
    // A start past the terminator reads nothing beyond it.
    char shortText[] = {'A', 0, 'B', 'B', 'B'};
    font.GetStringSize(shortText, &width, &height, 3, 5, 0, 0);
    EXPECT_EQ(0, width);
    font.DrawString(shortText, 0, 0, 0, 255, 3, 5);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(Font, AlignsEachLineAndTheBlock) {
    loadPlain(0, 4);
    const struct {
        u32 flags;
        int firstX, secondX, topY;
    } cases[] = {
        {0, 100, 100, 50 - 4},
        {CFont::FLAG_RIGHT, 100 - 10, 100 - 30, 50 - 4},
        {CFont::FLAG_CENTER, 100 - 5, 100 - 15, 50 - 4},
        {CFont::FLAG_BOTTOM, 100, 100, 50 - 4 - 24},
        {CFont::FLAG_MIDDLE, 100, 100, 50 - 4 - 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        clearDrawn();
        const s32 pen = font.DrawString("A\nBCA", 100, 50, c.flags);
        const std::vector<SDrawn> d = drawn();
        ASSERT_EQ(4u, d.size());
        EXPECT_EQ(G_A, d[0].glyph);
        EXPECT_EQ(c.firstX, d[0].x);
        EXPECT_EQ(c.topY, d[0].y);
        EXPECT_EQ(c.secondX, d[1].x);
        EXPECT_EQ(c.topY + 12, d[1].y);
        EXPECT_EQ(c.secondX + 20, d[3].x);
        EXPECT_EQ(s32((u32(c.topY + 12) << 16) | u32(c.secondX + 30)), pen);
    }
    // Right-aligned lines end on x whatever their length.
    clearDrawn();
    font.DrawString("AB\nC", 100, 0, CFont::FLAG_RIGHT);
    EXPECT_EQ(90, drawn()[1].x);
    EXPECT_EQ(90, drawn()[2].x);
    EXPECT_EQ(-1, font.DrawString(0, 0, 0));
}

TEST_F(Font, JustifiesOnlyLinesWithoutSentenceMarks) {
    loadPlain();
    font.SetJustifyWidth(100);
    // 'a b c' measures 50: the 50 missing pixels go to its two spaces.
    font.DrawString("a b c", 0, 0, CFont::FLAG_JUSTIFY);
    std::vector<SDrawn> d = drawn();
    ASSERT_EQ(3u, d.size());
    EXPECT_EQ(0, d[0].x);
    EXPECT_EQ(20 + 25, d[1].x);
    EXPECT_EQ(40 + 50, d[2].x);
    EXPECT_EQ(2, CFont::GetNumSpaces()[0]);

    clearDrawn();
    font.DrawString("a b c.", 0, 0, CFont::FLAG_JUSTIFY);
    d = drawn();
    ASSERT_EQ(4u, d.size());
    EXPECT_EQ(40, d[2].x);
    // Without the flag the width is ignored.
    clearDrawn();
    font.DrawString("a b c", 0, 0);
    EXPECT_EQ(40, drawn()[2].x);
}

TEST_F(Font, ColourCodesChangeTheNormalPassOnly) {
    loadPlain();
    font.SetColor(video::SColor(10, 20, 30, 255));
    font.DrawString("\x01\xFF\x01\x01" "A\x02" "B", 0, 0, 0, 200);
    std::vector<SDrawn> d = drawn();
    ASSERT_EQ(2u, d.size());
    EXPECT_EQ(video::SColor(255, 1, 1, 200), d[0].color);
    EXPECT_EQ(video::SColor(10, 20, 30, 200), d[1].color);

    // The shadow pass draws everything black two pixels down and right,
    // then the text in its colours; the font's colour is left as it was.
    clearDrawn();
    font.SetShadow(true);
    font.SetColor(video::SColor(10, 20, 30, 255));
    font.DrawString("\x01\xFF\x01\x01" "A\x02" "B", 5, 5);
    d = drawn();
    ASSERT_EQ(4u, d.size());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(video::SColor(0, 0, 0, 255), d[i].color) << i;
        EXPECT_EQ(7, d[i].y);
    }
    EXPECT_EQ(7, d[0].x);
    EXPECT_EQ(video::SColor(255, 1, 1, 255), d[2].color);
    EXPECT_EQ(video::SColor(10, 20, 30, 255), d[3].color);
    EXPECT_EQ(video::SColor(10, 20, 30, 255), font.GetColor());

    // Colour code 1 cut by the terminator reads no further.
    clearDrawn();
    font.SetShadow(false);
    char cut[] = {'A', 1, 'x', 0, 'B', 0};
    font.DrawString(cut, 0, 0);
    EXPECT_EQ(1u, drawn().size());
}

TEST_F(Font, HighlightPulsesBetweenItsTwoColours) {
    loadPlain();
    const struct {
        u32 time;
        video::SColor color;
    } cases[] = {
        {0, video::SColor(23, 175, 192, 255)},
        {500, video::SColor(23, 137, 192, 255)},
        {250, video::SColor(23, 156, 192, 255)},
        {1000, video::SColor(23, 175, 192, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        os::Timer::setTime(c.time);
        clearDrawn();
        font.SetColor(video::SColor(1, 2, 3, 255));
        font.DrawString("\x03" "A\x02" "B", 0, 0);
        const std::vector<SDrawn> d = drawn();
        ASSERT_EQ(2u, d.size());
        EXPECT_EQ(c.color, d[0].color);
        EXPECT_EQ(video::SColor(1, 2, 3, 255), d[1].color);
    }
}

TEST_F(Font, DecodesUtf8UpToFourBytes) {
    const struct {
        const char* text;
        u32 codePoint;
        u32 advance;
    } cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\x80" "A", 0xFFFD, 1},  // stray continuation byte
        {"\xF8\x80", 0xFFFD, 1},  // no such lead byte
        {"\xE2\x82", 0xFFFD, 2},  // cut by the terminator: stops on it
        {"\xF0", 0xFFFD, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        u32 position = 0;
        EXPECT_EQ(c.codePoint, CFont::NextChar(c.text, position));
        EXPECT_EQ(c.advance, position);
    }

    // A four-byte character draws glyph 0 with a Latin font and moves on.
    loadPlain();
    font.DrawString("\xF0\x9F\x98\x80" "A", 0, 0);
    const std::vector<SDrawn> d = drawn();
    ASSERT_EQ(2u, d.size());
    EXPECT_EQ(0, d[0].glyph);
    EXPECT_EQ(G_A, d[1].glyph);
    EXPECT_EQ(10, d[1].x);
}

TEST_F(Font, CharacterMapsAndCurrencyGlyphs) {
    loadPlain();
    const struct {
        u32 codePoint;
        int glyph;
    } latin[] = {
        {' ', 0}, {'A', G_A}, {127, 95}, {140, 128}, {146, 7}, {192, 96}, {223, 127}, {224, 144},
        {228, 147}, {230, 150}, {248, 168}, {255, 175}, {263, 189}, {264, 0}, {0x4E00, 0},
        {163, 204}, {165, 205}, {65509, 205}, {8364, 216}, {8372, 220},
    };
    for (const auto& c : latin) {
        SCOPED_TRACE(c.codePoint);
        clearDrawn();
        char text[8] = {0};
        // Encode as UTF-8.
        const u32 cp = c.codePoint;
        if (cp < 0x80) {
            text[0] = char(cp);
        } else if (cp < 0x800) {
            text[0] = char(0xC0 | (cp >> 6));
            text[1] = char(0x80 | (cp & 0x3F));
        } else {
            text[0] = char(0xE0 | (cp >> 12));
            text[1] = char(0x80 | ((cp >> 6) & 0x3F));
            text[2] = char(0x80 | (cp & 0x3F));
        }
        font.DrawString(text, 0, 0);
        if (c.codePoint == ' ') {
            EXPECT_TRUE(drawn().empty());
            continue;
        }
        ASSERT_EQ(1u, drawn().size());
        EXPECT_EQ(c.glyph, drawn()[0].glyph);
    }

    const SCharacterMap& digits = SCharacterMap::digits();
    EXPECT_EQ(59u, digits.byteCount);
    EXPECT_EQ(1, digits.glyphOf('0'));
    EXPECT_EQ(10, digits.glyphOf('9'));
    EXPECT_EQ(0, digits.glyphOf('A'));
    EXPECT_EQ(264u, SCharacterMap::latin().byteCount);

    const struct {
        const SCharacterMap& map;
        u32 count, last;
    } asian[] = {
        {SCharacterMap::japanese(), 1022, 65381},
        {SCharacterMap::korean(), 752, 55192},
        {SCharacterMap::chinese(), 1448, 65311},
    };
    for (const auto& a : asian) {
        SCOPED_TRACE(a.count);
        ASSERT_EQ(a.count, a.map.codePointCount);
        EXPECT_EQ((std::vector<u32>{33, 34, 36, 37}), std::vector<u32>(a.map.codePoints, a.map.codePoints + 4));
        EXPECT_EQ(a.last, a.map.codePoints[a.count - 1]);
        for (u32 i = 1; i < a.count; ++i)
            ASSERT_LT(a.map.codePoints[i - 1], a.map.codePoints[i]) << i;
        EXPECT_EQ(s32(a.count - 1), a.map.glyphOf(a.last));
        EXPECT_EQ(0, a.map.glyphOf(' '));
    }

    // The Asian fonts have no currency glyphs; the Japanese table has no
    // euro sign, so it draws glyph 0.
    font.SetCharacterMap(SCharacterMap::japanese());
    EXPECT_EQ(-1, font.GetSpecialCurrency(8364));
    clearDrawn();
    font.DrawString("\xE2\x82\xAC" "\xEF\xBD\xA5", 0, 0);
    ASSERT_EQ(2u, drawn().size());
    EXPECT_EQ(0, drawn()[0].glyph);
    EXPECT_EQ(1021, SCharacterMap::japanese().glyphOf(0xFF65));
    // An Asian space is a third wider.
    s32 width = 0, height = 0;
    font.GetStringSize("  ", &width, &height);
    EXPECT_EQ(26, width);
}

TEST_F(Font, GlyphNumbersPastTheSheetDrawGlyphZero) {
    // A font cut with 100 glyphs: the euro's fixed glyph 216 and the
    // accented letters above 100 are not in it.
    load(fontSheet(100, [](int g) { return g == 0 ? 6 : 10; }));
    font.DrawString("\xE2\x82\xAC" "\xC3\xA0" "A", 0, 0);
    const std::vector<SDrawn> d = drawn();
    ASSERT_EQ(3u, d.size());
    EXPECT_EQ(0, d[0].glyph);
    EXPECT_EQ(0, d[1].glyph);
    EXPECT_EQ(6, d[1].x) << "the advance is glyph 0's too";
    EXPECT_EQ(G_A, d[2].glyph);
}

TEST_F(Font, GlyphsPastFrameZerosCountDrawAsThemselves) {
    // Frame 0 counts its frame-modules in one byte: the Asian fonts hold
    // their glyphs from 255 on in the frame-modules that follow it, either
    // in no frame or in frames that continue the run.
    const int glyphs = 300;
    const auto width = [](int g) { return 2 + g % 7; };
    kvwriters::SSpriteSheet loose = fontSheet(glyphs, width);
    kvwriters::SSpriteSheet continued = fontSheet(glyphs, width);
    continued.frames.push_back({uint8_t(glyphs - 255), 255, 0});
    const SCharacterMap& korean = SCharacterMap::korean();
    const int probes[] = {254, 255, 256, glyphs - 1};
    for (const kvwriters::SSpriteSheet* sheet : {&loose, &continued}) {
        SCOPED_TRACE(sheet->frames.size());
        load(*sheet);
        font.SetCharacterMap(korean);
        for (int g : probes) {
            SCOPED_TRACE(g);
            const u32 cp = korean.codePoints[g];
            const char text[] = {char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F)),
                                 'A', 0};
            clearDrawn();
            font.DrawString(text, 0, 0);
            const std::vector<SDrawn> d = drawn();
            ASSERT_EQ(2u, d.size());
            EXPECT_EQ(g, d[0].glyph);
            EXPECT_EQ(width(g), d[1].x) << "the advance is its own glyph's";
            s32 w = 0, h = 0;
            font.GetStringSize(text, &w, &h);
            EXPECT_EQ(width(g) + width(d[1].glyph), w);
        }
        // Past the frame-module table a code point still draws glyph 0.
        EXPECT_EQ(s32(korean.codePointCount - 1), korean.glyphOf(korean.codePoints[korean.codePointCount - 1]));
        clearDrawn();
        font.DrawString("\xED\x9E\x98", 0, 0);
        ASSERT_EQ(1u, drawn().size());
        EXPECT_EQ(0, drawn()[0].glyph);
    }
    // A glyph there that names a frame is no glyph: it draws glyph 0, not
    // the frame.
    loose.fmodules[280] = {0, CSprite::FLAG_NAMES_FRAME, 0, 0};
    load(loose);
    font.SetCharacterMap(korean);
    const u32 cp = korean.codePoints[280];
    const char text[] = {char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F)), 0};
    clearDrawn();
    font.DrawString(text, 0, 0);
    ASSERT_EQ(1u, drawn().size());
    EXPECT_EQ(0, drawn()[0].glyph);
}

TEST_F(Font, SplitTextBreaksAtSeparatorsThatFit) {
    loadPlain();
    const struct {
        const char* text;
        s32 width;
        char separator;
        const char* expected;
    } cases[] = {
        {"one two three", 80, ' ', "one two\nthree"},
        {"one two three", 200, ' ', "one two three"},
        // A separator before a mark belongs to its word.
        {"aaaaaaa ?", 80, ' ', "aaaaaaa ?"},
        {"aaaaaa bb", 80, ' ', "aaaaaa\nbb"},
        // Too wide for any line: alone on its line.
        {"abcdefghijkl xy", 50, ' ', "abcdefghijkl\nxy"},
        // Existing breaks restart the line; trailing separators go.
        {"aaaa\nbbbb cc  ", 80, ' ', "aaaa\nbbbb cc"},
        // '|' is a break opportunity that is never drawn.
        {"aaaa|bbbbb", 80, ' ', "aaaa\nbbbbb"},
        {"aa,bb,cc", 60, ',', "aa,bb\ncc"},
        {"", 10, ' ', ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<char> out(std::strlen(c.text) + 1, '#');
        font.SplitText(c.text, out.data(), c.width, c.separator);
        EXPECT_STREQ(c.expected, out.data());
    }
}

TEST_F(Font, SheetsWithoutAGlyphLayoutAreRefused) {
    kvwriters::SSpriteSheet noFrames = fontSheet(4, [](int) { return 10; });
    noFrames.frames.clear();
    kvwriters::SSpriteSheet emptyFrame = fontSheet(4, [](int) { return 10; });
    emptyFrame.frames[0].fmoduleCount = 0;
    kvwriters::SSpriteSheet namesFrame = fontSheet(4, [](int) { return 10; });
    namesFrame.frames.push_back({1, 3, 0});
    namesFrame.fmodules[2] = {1, 0x10, 0, 0};
    kvwriters::SSpriteSheet badIndex = fontSheet(4, [](int) { return 10; });
    badIndex.fmodules[3].index = 9;
    const struct {
        const char* what;
        kvwriters::SSpriteSheet sheet;
        CFont::E_FONT_STATUS status;
        CSprite::E_LOAD_STATUS loadStatus;
        const char* log;
    } cases[] = {
        {"no frames", noFrames, CFont::EFS_NO_REFERENCE_GLYPH, CSprite::ELS_NOT_A_FONT, "font font.bsprite refused"},
        {"empty frame 0", emptyFrame, CFont::EFS_NO_REFERENCE_GLYPH, CSprite::ELS_NOT_A_FONT,
         "font font.bsprite refused"},
        {"glyph names a frame", namesFrame, CFont::EFS_GLYPH_NAMES_FRAME, CSprite::ELS_NOT_A_FONT,
         "a glyph names a frame"},
        {"glyph past the modules", badIndex, CFont::EFS_NOT_A_SHEET, CSprite::ELS_FMODULE_MODULE_OUT_OF_RANGE,
         "sprite sheet font.bsprite refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char> data = kvwriters::writeSpriteSheet(c.sheet);
        io::IReadFile* file = memoryFile(data, "font.bsprite");
        CFont refused(rig.driver.get());
        CGameLogCapture log;
        EXPECT_EQ(-1, refused.LoadFont(file, {}));
        file->drop();
        EXPECT_EQ(c.status, refused.GetFontStatus());
        EXPECT_EQ(c.loadStatus, refused.GetLoadStatus()) << "a refused font reports its failure";
        EXPECT_TRUE(log.contains(c.log, ELL_ERROR));
        EXPECT_EQ(0, refused.GetFrameCount());
        s32 width = -1, height = -1;
        refused.GetStringSize("AB", &width, &height);
        refused.DrawString("AB", 0, 0);
    }
    EXPECT_TRUE(drawn().empty());
}

} // namespace
