// The sprite and text buttons drawn through the sprite painter and the
// game fonts onto the recording driver: pressed and highlighted looks,
// the customise wobble, captions that are owned and cut at a character
// boundary, the nine-piece frame and the button that widens to its caption.
#include "WidgetFixture.h"

#include "Interface/CFont.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CButtonText.h"
#include "Interface/Widgets/CFrameButton.h"
#include "Interface/Widgets/CScalableButton.h"

using namespace kvwidgets;

namespace {

// Each test builds a button over a small made-up sprite, hands it to the fixture with drive, sends
// touches and then reads back what one frame painted. These values index Frames. The normal and
// pressed boxes have the same size, so only the frame number in a paint tells the two looks apart.
// The overlay's box starts at (-5, -5), so it is painted centred on the point it is placed at.
// Some buttons replace this sprite with one of their own, whose box sizes set the expected
// numbers.
enum { NORMAL = 0, PRESSED = 1, OVERLAY = 2 };
const std::vector<SBox> Frames = {{0, 0, 100, 40}, {0, 0, 100, 40}, {-5, -5, 10, 10}};

// Whether the text is whole UTF-8 characters.
bool wholeCharacters(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = (unsigned char)text[i];
        // The lead byte alone gives the length. If 127 bytes of two-byte characters were kept, i
        // would reach 126 and 126 + 2 would pass the end, which shows a cut character.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + length > text.size())
            return false;
        i += length;
    }
    return true;
}

class ButtonSprTest : public WidgetTest {
protected:
    // The base set-up runs first, then the fonts are loaded, because captions are measured and
    // drawn with them.
    void SetUp() override {
        WidgetTest::SetUp();
        loadFonts();
        sprite = makeSprite(Frames);
    }
    CSprite* sprite = nullptr;
};

TEST_F(ButtonSprTest, ThePressedFrameShowsFromTouchDownToReleaseAndWhileHighlighted) {
    CButtonSpr button(200, 100, sprite, NORMAL, PRESSED, -1, CButton::TYPE_MENU, 0, 0, 0);
    button.StackSprite(sprite, OVERLAY, -1);
    drive(&button);
    EXPECT_EQ(quarn::core::rect<short>(200, 100, 300, 140), button.GetRect());
    EXPECT_EQ(-1, button.GetId()) << "the caption's string id";
    // The button's box is 100 x 40 at (200, 100), so its centre is (250, 120) and the overlay
    // lands at (245, 115). The vector also fixes the order: the overlay is painted after the
    // button.
    EXPECT_EQ((std::vector<SPaint>{{NORMAL, 200, 100}, {OVERLAY, 245, 115}}), paintsOfFrame());
    down(250, 120);
    EXPECT_EQ(PRESSED, paintsOfFrame()[0].frame);
    up(250, 120);
    EXPECT_EQ(NORMAL, paintsOfFrame()[0].frame);
    // No finger is down here, so the pressed frame can only come from the highlight.
    button.SetHighlighted(true);
    EXPECT_EQ(PRESSED, paintsOfFrame()[0].frame);
    EXPECT_TRUE(glyphsDrawn().empty()) << "caption id -1 draws no text";
}

TEST_F(ButtonSprTest, InCustomiseModeTheNormalFrameWobblesOnePixelOnOddFrames) {
    CButtonSpr button(200, 100, sprite, NORMAL, PRESSED, -1, CButton::TYPE_MENU, 0, 0, 0);
    button.EnableCustomizeMode(true);
    drive(&button);
    // Every paintsOfFrame call runs a frame of its own, so these are three frames in a row.
    const int first = paintsOfFrame()[0].y, second = paintsOfFrame()[0].y, third = paintsOfFrame()[0].y;
    // The sum does not depend on which frame the wobble starts with: 100 + 101 or 101 + 100. The
    // next check shows that it repeats every two frames.
    EXPECT_EQ(201, first + second);
    EXPECT_EQ(first, third);
    button.EnableCustomizeMode(false);
    // Two frames are read because a single 100 could also be the still half of a wobble.
    EXPECT_EQ(100, paintsOfFrame()[0].y);
    EXPECT_EQ(100, paintsOfFrame()[0].y);

}

TEST_F(ButtonSprTest, CaptionsAreCentredFromTheStringPacksAndCopiedTextsAreOwnedByEachButton) {
    loadStrings(1, {{"STR_MENU_PLAY", "AB"}, {"STR_MENU_QUIT", "C"}});
    // Id 1024 reaches the first string of pack 1, "AB".
    CButtonSpr fromPack(200, 100, sprite, NORMAL, PRESSED, 1024, CButton::TYPE_MENU,
                        CFont::FLAG_CENTER | CFont::FLAG_MIDDLE, 0, 0);
    EXPECT_EQ(1024, fromPack.GetId());
    EXPECT_STREQ("AB", fromPack.GetCaption());
    drive(&fromPack);
    frame();
    // A glyph's number is its character code less 32, so 'A' is 33.
    EXPECT_EQ((std::vector<int>{'A' - 32, 'B' - 32}), glyphsDrawn());

    // The same constructor twice: each button keeps its own caption.
    std::string text = "FIRST";
    CButtonSpr first(0, 0, sprite, NORMAL, PRESSED, text.c_str(), CButton::TYPE_MENU, 0, 0, 0);
    // Both buttons were given a pointer into this same string. Changing it after each construction
    // would show up in a button that had kept the pointer instead of the text.
    text = "SECOND";
    CButtonSpr second(0, 0, sprite, NORMAL, PRESSED, text.c_str(), CButton::TYPE_MENU, 0, 0, 0);
    text.clear();
    EXPECT_STREQ("FIRST", first.GetCaption());
    EXPECT_STREQ("SECOND", second.GetCaption());
    // Changing one button must leave the other alone, which a buffer shared by the buttons would
    // not.
    second.SetText("THIRD");
    EXPECT_STREQ("FIRST", first.GetCaption());
}

TEST_F(ButtonSprTest, ALongCaptionIsCutAtACharacterBoundaryWithinItsBuffer) {
    struct SCase {
        const char* what;
        std::string caption;
        size_t length;
    };
    const std::string e = "\xC3\xA9";   // two bytes
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    // A colour code is the byte 1 and three more, four bytes that must stay together.
    const std::string colour = "\x01\x10\x20\x30";
    // The lengths are in bytes and follow from a limit of 127. Two-byte characters fit 63 times
    // and three-byte ones 42 times, both 126. The colour code would end at 125 + 4 = 129, so it is
    // dropped whole and 125 remain.
    const SCase cases[] = {
        {"two-byte characters", [&] { std::string s; for (int i = 0; i < 100; ++i) s += e; return s; }(), 126},
        {"three-byte characters", [&] { std::string s; for (int i = 0; i < 60; ++i) s += euro; return s; }(), 126},
        {"a colour code across the end", std::string(125, 'A') + colour + "B", 125},
        {"exactly 127", std::string(127, 'A'), 127},
        {"short", "AB", 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CButtonSpr button(0, 0, sprite, NORMAL, PRESSED, c.caption.c_str(), CButton::TYPE_MENU, 0, 0, 0);
        // Wide enough that wrapping breaks nothing.
        button.SetRect(quarn::core::rect<short>(0, 0, 30000, 40));
        const std::string wrapped = button.WrapCaption();
        EXPECT_EQ(c.length, wrapped.size());
        EXPECT_TRUE(wholeCharacters(wrapped));
        // The result must be an unchanged start of the caption, so nothing but the end may be
        // lost.
        EXPECT_EQ(c.caption.substr(0, c.length), wrapped);
        drive(&button);
        frame();
        // The button dies at the end of this pass, so its pointer must leave the list before the
        // next frame runs.
        m_widgets.clear();
    }
    // Copied texts keep at most 1023 bytes, whole characters too.
    std::string huge;
    for (int i = 0; i < 700; ++i)
        huge += e;
    CButtonSpr button(0, 0, sprite, NORMAL, PRESSED, huge.c_str(), CButton::TYPE_MENU, 0, 0, 0);
    // The text is 1400 bytes long. 511 whole characters make 1022, and one more would pass 1023.
    EXPECT_EQ(1022u, std::string(button.GetCaption()).size());
}

TEST_F(ButtonSprTest, ATextButtonMeasuresItsTextAndDrawsItsTranslucentBox) {
    CButtonText button(300, 200, "ABCD", true, CFont::FLAG_CENTER | CFont::FLAG_MIDDLE, 0);
    quarn::s32 width = 0, height = 0;
    button.GetFont()->GetStringSize("ABCD", &width, &height);
    // The given point is the text's centre, with 10 pixels of padding on each side. The right edge
    // is the left one plus the full width, so an odd width loses nothing to the halving: 41 would
    // run from 280 to 321 before padding.
    EXPECT_EQ(quarn::core::rect<short>(short(300 - width / 2 - 10), short(200 - height / 2 - 10),
                                       short(300 - width / 2 + width + 10), short(200 - height / 2 + height + 10)),
              button.GetRect());
    drive(&button);
    frame();
    // The two box colours are read by index below, so the test stops here if fewer rectangles were
    // drawn.
    ASSERT_GE(drawn().size(), 2u);
    EXPECT_EQ(quarn::video::SColor(0, 0, 0, 119), drawn()[0].color);
    EXPECT_EQ(quarn::video::SColor(183, 104, 0, 119), drawn()[1].color);
    EXPECT_EQ((std::vector<int>{'A' - 32, 'B' - 32, 'C' - 32, 'D' - 32}), glyphsDrawn());
    tap(300, 200);
    EXPECT_TRUE(button.Pressed());
    EXPECT_EQ(std::vector<std::string>{}, takeSounds()) << "silent";
}

// Nine pieces: corners 8 x 8, edges 8 x 8, the fill 16 x 16.
std::vector<SBox> ninePieces() {
    std::vector<SBox> boxes(9, SBox{0, 0, 8, 8});
    boxes[CFrameButton::CENTRE] = {0, 0, 16, 16};
    return boxes;
}

TEST_F(ButtonSprTest, TheNinePieceFrameTilesAroundItsTextAndALineBreakMakesATitle) {
    CSprite* pieces = makeSprite(ninePieces());
    // Ten glyphs of the small font: 100 wide (spacing 0), one line of 12.
    CFrameButton plain("ABCDEFGHIJ", 0, pieces, 0, CButton::TYPE_MENU);
    // The text's width is divided by the width of the fill and rounded down: 100 / 16 = 6. One
    // line of 12 is less than a fill's 16, yet still counts as one row.
    EXPECT_EQ(100 / 16, plain.GetColumns());
    EXPECT_EQ(1, plain.GetRows());
    EXPECT_EQ(8 + 6 * 8 + 8, plain.GetWidth());
    EXPECT_EQ(8 + 1 * 8 + 8, plain.GetHeight());
    plain.SetPos(512, 300, CFont::FLAG_CENTER | CFont::FLAG_MIDDLE);
    EXPECT_EQ(quarn::core::rect<short>(512 - 32, 300 - 12, 512 + 32, 300 + 12), plain.GetRect());
    drive(&plain);
    const std::vector<SPaint> paints = paintsOfFrame();
    // The top left corner of the rectangle just checked: 512 - 32 and 300 - 12.
    const int x0 = 480, y0 = 288;
    const std::vector<SPaint> corners = {{CFrameButton::TOP_LEFT, x0, y0},
                                         {CFrameButton::BOTTOM_LEFT, x0, y0 + 16},
                                         {CFrameButton::BOTTOM_RIGHT, x0 + 56, y0 + 16},
                                         {CFrameButton::TOP_RIGHT, x0 + 56, y0}};
    // The corners are searched for, so the order in which the pieces are painted is left open.
    for (const SPaint& corner : corners)
        EXPECT_NE(paints.end(), std::find(paints.begin(), paints.end(), corner)) << corner.frame;
    int tops = 0, fills = 0;
    for (const SPaint& p : paints) {
        tops += p.frame == CFrameButton::TOP;
        fills += p.frame == CFrameButton::CENTRE;
    }
    EXPECT_EQ(6, tops);
    EXPECT_EQ(6, fills);
    EXPECT_EQ(20u, glyphsDrawn().size()) << "the body's glyphs with their shadows";

    // With a line break the first line is the title, in the yellow shadowed small font.
    CFrameButton titled("AB\nCD", 0, pieces, 0, CButton::TYPE_MENU);
    titled.SetPos(512, 300, CFont::FLAG_CENTER | CFont::FLAG_MIDDLE);
    // This replaces the plain button, and clearing the recording drops its rectangles, so the next
    // frame holds the titled button alone.
    m_widgets = {&titled};
    drawn().clear();
    frame();
    std::vector<quarn::video::SColor> inks;
    for (const kvinterface::SRectangle& r : drawn())
        if (r.source.getWidth() == 10 && r.source.getHeight() == 12)
            inks.push_back(r.color);
    // Four letters with a shadow each make eight; the line break draws nothing.
    ASSERT_EQ(8u, inks.size()) << "each glyph and its shadow";
    EXPECT_NE(inks.end(), std::find(inks.begin(), inks.end(), quarn::video::SColor(0xFF, 0xEA, 0x00, 255)));
}

TEST_F(ButtonSprTest, AScalableButtonGrowsMiddlePiecesOnlyWhenItsCaptionNeedsThem) {
    // Caps 20 wide, middle 30.
    CSprite* parts = makeSprite({{0, 0, 20, 40}, {0, 0, 30, 40}, {0, 0, 20, 40}});
    const CScalableButton::SFrames frames = {0, 1, 2, 0, 1, 2};
    const CScalableButton::SLayout layout = {0, 0, 0, CFont::FLAG_CENTER | CFont::FLAG_MIDDLE};
    CScalableButton fits("AB", 0, parts, frames, layout, CButton::TYPE_MENU);
    EXPECT_EQ(0, fits.GetMiddleCount());
    // "AB" is 20 wide and fits within the two caps, 20 + 20.
    EXPECT_EQ(40, fits.GetButtonWidth());
    CScalableButton wide("ABCDEFGH", 0, parts, frames, layout, CButton::TYPE_MENU);
    EXPECT_EQ(2, wide.GetMiddleCount()) << "80 - 40 needs two middles of 30";
    wide.SetPos(100, 50);
    // Two caps and two middles give 40 + 60 = 100 in width, and the pieces are 40 high.
    EXPECT_EQ(quarn::core::rect<short>(100, 50, 200, 90), wide.GetRect());
    drive(&wide);
    const std::vector<SPaint> paints = paintsOfFrame();
    // Each piece starts where the one before it ends: 100 + 20, then 30 more for each middle.
    EXPECT_EQ((std::vector<SPaint>{{0, 100, 50}, {1, 120, 50}, {1, 150, 50}, {2, 180, 50}}), paints);
    EXPECT_EQ(8u, glyphsDrawn().size());
}

} // namespace
