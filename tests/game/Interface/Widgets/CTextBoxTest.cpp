// The message box's whole tiles and the dialogue box's lines, typed with
// the match's tick and advanced by taps through the touch dispatch or by
// their hold time, with the blinking cursor in what reaches the driver.
#include "WidgetFixture.h"

#include "Interface/CFont.h"
#include "Interface/Widgets/CDialogTextBox.h"
#include "Interface/Widgets/CMessageBox.h"

using namespace kvwidgets;

namespace {

// Runs box widgets through whole application frames on the recording driver and checks their
// geometry, text state, sounds and drawn glyphs. The message box test places its own box and
// paints it through the fixture's onRender hook. The dialogue tests share one box that the
// fixture's state updates and draws, so each frame() types a further piece of text and a tap()
// costs two frames. Typing follows m_lastTickLength, not the milliseconds passed to frame(), so
// the frame counts below hold only for the tick set beforehand.
class TextBoxTest : public WidgetTest {};

// Frames 97 to 105 of the interface sheet: corners 12 x 10 (the right ones
// 14 x 11), edge tiles 16 x 8, the fill 16 x 8.
std::vector<SBox> interfaceSheet() {
    // 106 entries make index 105 valid; frames not set below stay 1 x 1.
    std::vector<SBox> boxes(106, SBox{0, 0, 1, 1});
    boxes[CMessageBox::FRAME_TOP_LEFT] = {0, 0, 12, 10};
    boxes[CMessageBox::FRAME_BOTTOM_LEFT] = {0, 0, 12, 10};
    boxes[CMessageBox::FRAME_BOTTOM_RIGHT] = {0, 0, 14, 11};
    boxes[CMessageBox::FRAME_TOP_RIGHT] = {0, 0, 14, 11};
    for (int f : {CMessageBox::FRAME_TOP, CMessageBox::FRAME_BOTTOM, CMessageBox::FRAME_LEFT, CMessageBox::FRAME_RIGHT,
                  CMessageBox::FRAME_FILL})
        boxes[size_t(f)] = {0, 0, 16, 8};
    return boxes;
}

TEST_F(TextBoxTest, TheMessageBoxUsesOnlyWholeTiles) {
    CMessageBox box;
    box.Init(makeSprite(interfaceSheet()));
    EXPECT_FALSE(box.IsVisible());
    // Columns and rows are the tiles left after the corners, rounded up: 49 pixels need 4 columns
    // of 16, so the box grows to 26 + 64 = 90 wide. The flags choose which side takes the growth:
    // centred, the extra 90 - 75 = 15 moves the left edge by 15 / 2 = 7.
    struct SCase {
        const char* what;
        quarn::core::rect<short> area;
        quarn::u32 flags;
        int columns, rows;
        quarn::core::rect<short> expected;
    };
    // Corners: 26 across, 21 down.
    const SCase cases[] = {
        {"smaller than the corners", {100, 100, 110, 105}, 0, 0, 0, {100, 100, 126, 121}},
        {"exactly three tiles", {100, 100, 100 + 26 + 48, 100 + 21 + 16}, 0, 3, 2, {100, 100, 174, 137}},
        {"one pixel wider than three tiles", {100, 100, 100 + 26 + 49, 100 + 21 + 16}, 0, 4, 2,
         {100, 100, 190, 137}},
        {"centred", {100, 100, 100 + 26 + 49, 100 + 21 + 17}, CFont::FLAG_CENTER | CFont::FLAG_MIDDLE, 4, 3,
         {100 - 7, 100 - 3, 100 - 7 + 90, 100 - 3 + 45}},
        {"right and bottom edges stay", {100, 100, 100 + 26 + 49, 100 + 21 + 17}, CFont::FLAG_RIGHT | CFont::FLAG_BOTTOM,
         4, 3, {175 - 90, 138 - 45, 175, 138}},
    };
    // One box takes all the cases in turn, so a result must not depend on the rectangle set before
    // it.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        box.SetRect(c.area, c.flags);
        EXPECT_EQ(c.columns, box.GetColumns());
        EXPECT_EQ(c.rows, box.GetRows());
        EXPECT_EQ(c.expected, box.GetRect());
    }

    // Exactly 2 columns and 1 row: 58 x 29. The sheet's offsets are all 0, so the paints below are
    // bare anchors, with right and bottom pieces at 100 + 58 = 158 and 100 + 29 = 129.
    box.SetRect({100, 100, 100 + 26 + 32, 100 + 21 + 8}, 0);
    box.SetVisible(true);
    // Holds the local box by reference, so frames that render may run only while this test body
    // does.
    onRender = [&] { box.Draw(); };
    const std::vector<SPaint> paints = paintsOfFrame();
    const std::vector<SPaint> expected = {
        {CMessageBox::FRAME_TOP_LEFT, 100, 100},     {CMessageBox::FRAME_BOTTOM_LEFT, 100, 129},
        {CMessageBox::FRAME_BOTTOM_RIGHT, 158, 129}, {CMessageBox::FRAME_TOP_RIGHT, 158, 100},
        {CMessageBox::FRAME_TOP, 112, 100},          {CMessageBox::FRAME_BOTTOM, 112, 129},
        {CMessageBox::FRAME_TOP, 128, 100},          {CMessageBox::FRAME_BOTTOM, 128, 129},
        {CMessageBox::FRAME_LEFT, 100, 110},         {CMessageBox::FRAME_RIGHT, 158, 110},
        {CMessageBox::FRAME_FILL, 112, 110},         {CMessageBox::FRAME_FILL, 128, 110},
    };
    EXPECT_EQ(expected, paints);
    // onRender still calls Draw after this, yet no frame of the sheet may be painted.
    box.SetRect(false, nullptr, nullptr, 0, 0, 0, 0, 0);
    EXPECT_TRUE(paintsOfFrame().empty());
}

class DialogTest : public WidgetTest {
protected:
    // The base set-up must come first, as it creates the Game whose tick length is set here.
    void SetUp() override {
        WidgetTest::SetUp();
        loadFonts();
        // Pack 1 holds the cursor (1347 = 1024 + 323); pack 2 the lines.
        kvtest::StringPackCompiler::Strings interfacePack;
        for (int i = 0; i < 324; ++i)
            interfacePack.emplace_back("STR_I_" + std::to_string(i), i == 323 ? "_" : "x");
        loadStrings(1, interfacePack);
        // The first name without "STR_" is also a label in the sound pack, which lets takeSounds()
        // hear the line's voice.
        loadStrings(2, {{"STR_sfx_menu_open", "ABCDEFGHIJ ABCDEFGHIJ ABCDEFGH"}, {"STR_LINE_TWO", "GHI"}, {"STR_LINE_THREE", "JK"}});
        Game::s_game->m_lastTickLength = 50; // 3 characters a tick
        box.reset(new CDialogTextBox(100, 400, 400, 100));
        drive(box.get());
    }
    void TearDown() override {
        // Freed before the base tears down the application, fonts and strings; left to the
        // member's destructor, the box would outlive them.
        box.reset();
        WidgetTest::TearDown();
    }
    // An id is slot * 1024 + index, so 2048 is the first string of pack 2.
    const std::vector<int> lines = {2048, 2049, 2050};
    std::unique_ptr<CDialogTextBox> box;
};

TEST_F(DialogTest, WithHoldMinusOneEveryShownLineWaitsForATap) {
    EXPECT_FALSE(box->IsEnabled());
    EXPECT_TRUE(box->Init(lines, CDialogTextBox::WAIT_FOR_TAP));
    EXPECT_TRUE(box->IsEnabled());
    // The appearing sound and the first line's voice ("STR_" cut off its name).
    EXPECT_EQ((std::vector<std::string>{"sfx_menu_open", "sfx_menu_appear"}), takeSounds());
    frame();
    EXPECT_EQ(3u, box->GetShownBytes());
    // The first line has 30 characters, 10 ticks at 3 each; 13 frames in all leave spare ones in
    // which it must not advance.
    for (int i = 0; i < 12; ++i)
        frame();
    EXPECT_TRUE(box->IsFullyShown());
    EXPECT_EQ(0, box->GetCurrentLine()) << "waits";
    tap(300, 450);
    EXPECT_EQ(1, box->GetCurrentLine());
    EXPECT_EQ("GHI", box->GetText());
    EXPECT_EQ(CDialogTextBox::WAIT_FOR_TAP, box->GetHold());
}

TEST_F(DialogTest, WithHoldZeroTheFirstLineGoesOnByItselfAndTheRestWaitForATap) {
    box->Init(lines, 0);
    EXPECT_EQ(0, box->GetHold());
    // Ten ticks of 3 just cover the 30 characters, and the line must not have changed yet.
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(0, box->GetCurrentLine()) << "still typing";
    frame();
    frame();
    EXPECT_EQ(1, box->GetCurrentLine());
    EXPECT_EQ(CDialogTextBox::WAIT_FOR_TAP, box->GetHold()) << "a recomputed hold of 0 waits";
    // "GHI" takes a single tick, so the other frames show that the box really waits.
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(1, box->GetCurrentLine());
}

TEST_F(DialogTest, ATapWhileTypingShowsTheLineAndTheNextTapGoesOnUntilTheLastEnds) {
    box->Init(lines, CDialogTextBox::WAIT_FOR_TAP);
    frame();
    EXPECT_FALSE(box->IsFullyShown());
    // At most 9 of the 30 characters could be typed by now, so only the tap can have completed the
    // line.
    tap(300, 450);
    EXPECT_TRUE(box->IsFullyShown());
    EXPECT_TRUE(box->IsAdvanced());
    EXPECT_EQ(0, box->GetCurrentLine());
    tap(300, 450);
    EXPECT_EQ(1, box->GetCurrentLine());
    // The short lines are typed before the finger lifts: one tap each.
    tap(300, 450);
    EXPECT_EQ(2, box->GetCurrentLine());
    tap(300, 450);
    EXPECT_FALSE(box->IsEnabled()) << "past the last line";
}

TEST_F(DialogTest, TheCursorShowsInFiveOfEveryTenFrames) {
    box->Init(lines, CDialogTextBox::WAIT_FOR_TAP);
    int withCursor = 0;
    // Ten frames in a row meet each value of the counter modulo 10 once, wherever it starts.
    for (int i = 0; i < 10; ++i) {
        // The driver's list keeps earlier rectangles, so it is emptied to leave this frame's
        // glyphs alone.
        drawn().clear();
        frame();
        const std::vector<int> glyphs = glyphsDrawn();
        // Glyphs count from the space, character 32, and the cursor is drawn after the text, so it
        // can only be the last one.
        const bool cursor = !glyphs.empty() && glyphs.back() == '_' - 32;
        EXPECT_EQ(m_app->GetFrameCounter() % 10 < 5, cursor) << m_app->GetFrameCounter();
        withCursor += cursor;
    }
    EXPECT_EQ(5, withCursor);
}

TEST_F(DialogTest, TypingNeverShowsPartOfACharacter) {
    // Three characters of two bytes each in UTF-8. After two ticks 3 bytes are due, but the third
    // is half a character, so 2 are shown.
    loadStrings(3, {{"STR_E", "\xC3\xA9\xC3\xA9\xC3\xA9"}});
    Game::s_game->m_lastTickLength = 25; // 1.5 characters a tick
    box->Init({3072}, CDialogTextBox::WAIT_FOR_TAP);
    frame();
    EXPECT_EQ(0u, box->GetShownBytes()) << "1.5 bytes are not a whole character";
    frame();
    EXPECT_EQ(2u, box->GetShownBytes());
}

TEST_F(DialogTest, FourWrappedLinesOutsideEnglishSwitchToTheSmallFont) {
    // The box wraps at 400 - 10: 39 glyphs of 10 less one of spacing; each
    // word here is 20 glyphs, so two words never share a line.
    const std::string word(20, 'A');
    loadStrings(3, {{"STR_LONG", word + " " + word + " " + word + " " + word}});
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        // Set before Init, since the font code is read straight after it with no frame between;
        // TearDown puts the language back to -1.
        CSpriteManager::SetLanguage(language);
        box->Init({3072}, CDialogTextBox::WAIT_FOR_TAP);
        EXPECT_EQ(language == 0 ? CDialogTextBox::MEDIUM_FONT : CDialogTextBox::SMALL_FONT, box->GetFontCode());
    }
}

} // namespace
