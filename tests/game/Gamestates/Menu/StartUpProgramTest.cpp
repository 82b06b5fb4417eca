// The program on the sample content in a window of a private virtual X
// server: the logo, the menu load and the splash screen, a tap that opens
// the main menu, whose corner buttons are read back from the window where
// the menu sheet places them, and a tap on the information button, whose
// back button hands back to a main menu built anew; and the language
// changed to Japanese and back through the options menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "content/CContentBuilder.h"
#include "fontsheet/CFontSheetGenerator.h"
#include "support/TempDataDir.h"
#include "writers/SampleStrings.h"

// Last: it brings Xlib, whose macros (None, Bool, Status) clash with GoogleTest.
#include "support/ProgramProcess.h"

#ifdef KVGAME_PROGRAM

namespace {

using kvtest::CProgramUnderXvfb;

// The menu sheet's panels (their body, away from the bevels and the
// symbol), under the frame's grey veil of alpha 12: the portal button at
// the top-right corner and the information button 65 pixels lower.
const unsigned long PanelBody = 0x2E4A62;
const int CornerX = 1024 - 8 - 64 + 10, PortalY = 8 + 28, InfoY = PortalY + 65;
// The menu sheet's back button at the bottom-left corner.
const int BackX = 8 + 60, BackY = 600 - 64 + 28;

bool near(unsigned long pixel, unsigned long colour) { return CProgramUnderXvfb::NearVeiled(pixel, colour); }

// The column entries of the main menu (three buttons) and of the options
// menu (four), centred by their screens: options and language; the
// language screen's Japanese and English buttons and its OK button.
const int ColumnX = 160, OptionsEntryY = 378, LanguageEntryY = 417;
const int JapaneseX = 512, JapaneseY = 342, EnglishX = 257, EnglishY = 258, OkX = 914, OkY = 568;

// The bright pixels (a caption's ink) of a rectangle of the window, as a mask.
std::vector<bool> inkIn(Display* display, Window window, int x0, int y0, int w, int h) {
    std::vector<bool> ink(size_t(w * h), false);
    XImage* image = XGetImage(display, window, x0, y0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image)
        return ink;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const unsigned long r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            ink[size_t(y * w + x)] = r >= 200 || g >= 200 || b >= 200;
        }
    XDestroyImage(image);
    return ink;
}

// The title banner's ink.
const int TitleX0 = 252, TitleW = 520, TitleH = 56;
std::vector<bool> titleInk(Display* display, Window window) { return inkIn(display, window, TitleX0, 0, TitleW, TitleH); }

// The code points of a UTF-8 text (the sample strings are well formed).
std::vector<int32_t> codePoints(const std::string& text) {
    std::vector<int32_t> points;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        int32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (size_t k = 1; k < length && i + k < text.size(); ++k)
            point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        points.push_back(point);
        i += length;
    }
    return points;
}

// A sample text of the Japanese interface ("JP"), by its string id.
std::string japaneseText(int id) {
    static const char* const packs[] = {"menu", "MAIN", "Achievements", "Interface", "Help"};
    const std::vector<std::string> texts = kvwriters::sampleTexts(packs[id / 1024 - 1], "JP");
    return size_t(id % 1024) < texts.size() ? texts[size_t(id % 1024)] : std::string();
}

// Whether the glyphs of the text, as the sample Japanese font holds them at
// that pixel size (rasterised from the same font file as the content), stand
// in the ink mask (w wide) one after another from left to right on one line:
// each glyph's ink where it best matches covers the mask's ink there (both
// over either) by at least the share. why tells the matches.
bool glyphsDrawn(const std::vector<bool>& ink, int w, const std::string& text, int pixelSize, double share,
                 std::string& why) {
    kvwriters::CFontSheetGenerator generator;
    kvwriters::SFontSheet font;
    if (generator.Open(kvcontent::SContentOptions().cjkFontFile, pixelSize) != kvwriters::EFS_OK ||
        generator.Generate(kvwriters::EFM_JAPANESE, font) != kvwriters::EFS_OK) {
        why = "the Japanese font cannot be rasterised";
        return false;
    }
    const std::vector<int32_t> map = kvwriters::fontGlyphCodePoints(kvwriters::EFM_JAPANESE);
    const int h = int(ink.size()) / w;
    int left = 0, line = -1;
    why.clear();
    for (int32_t point : codePoints(text)) {
        const size_t glyph = size_t(std::find(map.begin(), map.end(), point) - map.begin());
        if (glyph >= map.size() || glyph >= font.sheet.modules.size()) {
            why += " a code point the font's map lacks";
            return false;
        }
        const kvwriters::SSpriteSheet::SModule& cell = font.sheet.modules[glyph];
        std::vector<bool> glyphInk(size_t(cell.width) * size_t(cell.height));
        for (int y = 0; y < cell.height; ++y)
            for (int x = 0; x < cell.width; ++x)
                glyphInk[size_t(y * cell.width + x)] =
                    font.coverage[size_t(cell.y + y) * font.imageWidth + size_t(cell.x + x)] >= 166;
        double best = 0.;
        int bestX = 0, bestY = 0;
        for (int y0 = line < 0 ? 0 : std::max(0, line - 1); y0 + cell.height <= h && (line < 0 || y0 <= line + 1); ++y0)
            for (int x0 = left; x0 + cell.width <= w; ++x0) {
                int both = 0, either = 0;
                for (int y = 0; y < cell.height; ++y)
                    for (int x = 0; x < cell.width; ++x) {
                        const bool a = glyphInk[size_t(y * cell.width + x)], b = ink[size_t((y0 + y) * w + x0 + x)];
                        both += a && b;
                        either += a || b;
                    }
                const double overlap = either ? double(both) / either : 0.;
                if (overlap > best)
                    best = overlap, bestX = x0, bestY = y0;
            }
        char name[16];
        std::snprintf(name, sizeof(name), " U+%04X ", unsigned(point));
        why += name + std::to_string(int(best * 100)) + "% at (" + std::to_string(bestX) + ", " +
               std::to_string(bestY) + ")";
        if (best < share)
            return false;
        left = bestX + cell.width / 2;
        line = bestY;
    }
    return true;
}

size_t inkCount(const std::vector<bool>& ink) { return size_t(std::count(ink.begin(), ink.end(), true)); }

// The window as a binary PPM, when KV_SCREENSHOT_DIR names a folder.
void keepScreenshot(Display* display, Window window, const char* name) {
    kvtest::keepScreenshot(kvtest::windowPixels(display, window, 1024, 600), name);
}

class StartUpProgramTest : public kvtest::TempDataDirTest {};

TEST_F(StartUpProgramTest, FromTheLogoThroughTheSplashToTheMainMenuWhichATapLeavesAndRebuilds) {
    kvcontent::SContentOptions options;
    options.root = "app/native/data";
    options.fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string error;
    ASSERT_TRUE(kvcontent::buildContent(options, error)) << error;

    CProgramUnderXvfb program;
    const CProgramUnderXvfb::E_START started = program.Start(KVGAME_PROGRAM, error);
    if (started == CProgramUnderXvfb::NO_XVFB)
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_EQ(CProgramUnderXvfb::STARTED, started) << error << program.ReadLog();
    Display* display = program.GetDisplay();
    const Window window = program.GetWindow();
    auto finish = [&] { program.Finish(); };
    auto readLog = [&] { return program.ReadLog(); };
    auto waitForLine = [&](const std::string& line, size_t count, int ms) { return program.WaitForLine(line, count, ms); };
    auto countOf = [](const std::string& text, const std::string& what) { return CProgramUnderXvfb::CountOf(text, what); };
    auto tap = [&](Display*, Window, int x, int y) { program.Tap(x, y); };

    // The logo, then the menus load behind their bar and the splash picture
    // fades in over the whole screen.
    auto splashShown = [&] {
        XImage* pixel = XGetImage(display, window, 100, 100, 1, 1, AllPlanes, ZPixmap);
        if (!pixel)
            return false;
        const unsigned long title = XGetPixel(pixel, 0, 0);
        XDestroyImage(pixel);
        return near(title, kvcontent::SplashColour & 0xFFFFFF);
    };
    bool loaded = false;
    for (int waited = 0; waited < 60000 && !loaded; waited += 100) {
        loaded = splashShown();
        if (!loaded)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!loaded) {
        finish();
        FAIL() << "the menus did not load:\n" << readLog();
    }
    // A lifted finger on the splash opens the main menu.
    bool menu = false;
    for (int tries = 0; tries < 5 && !menu; ++tries) {
        tap(display, window, 512, 300);
        menu = waitForLine("New state is: 4", 1, 3000);
    }
    if (!menu) {
        finish();
        FAIL() << "no main menu after the tap:\n" << readLog();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // The portal button and the information button are where the menu
    // sheet puts them, in their colours.
    XImage* image = XGetImage(display, window, 0, 0, 1024, 600, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long portal = XGetPixel(image, CornerX, PortalY);
    const unsigned long info = XGetPixel(image, CornerX, InfoY);
    const unsigned long outside = XGetPixel(image, 1000, 300);
    XDestroyImage(image);
    EXPECT_TRUE(near(portal, PanelBody)) << std::hex << portal;
    EXPECT_TRUE(near(info, PanelBody)) << std::hex << info;
    EXPECT_FALSE(near(outside, PanelBody)) << std::hex << outside;

    // A tap on the information button opens its screen (kind 17), which
    // hands back: the main menu is built again.
    bool opened = false;
    for (int tries = 0; tries < 5 && !opened; ++tries) {
        tap(display, window, CornerX, InfoY);
        opened = waitForLine("New state is: 17", 1, 3000);
    }
    EXPECT_TRUE(opened) << readLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    bool back = false;
    for (int tries = 0; tries < 5 && !back; ++tries) {
        tap(display, window, BackX, BackY);
        back = waitForLine("New state is: 4", 2, 3000);
    }
    EXPECT_TRUE(back) << readLog();

    // Options, then the language screen: Japanese, OK. The front end is
    // built again, the options menu on top, its title in Japanese.
    auto tapUntil = [&](int x, int y, const std::string& line, size_t count) {
        for (int tries = 0; tries < 5; ++tries) {
            tap(display, window, x, y);
            if (waitForLine(line, count, 3000))
                return true;
        }
        return false;
    };
    auto chooseLanguage = [&](int x, int y, int language, size_t optionsShown) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_TRUE(tapUntil(ColumnX, LanguageEntryY, "New state is: 19", optionsShown)) << readLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        tap(display, window, x, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        keepScreenshot(display, window, language == 5 ? "language_ja_marked" : "language_en_marked");
        EXPECT_TRUE(tapUntil(OkX, OkY, "language: " + std::to_string(language), 1)) << readLog();
        EXPECT_TRUE(waitForLine("New state is: 7", optionsShown + 1, 5000)) << readLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(tapUntil(ColumnX, OptionsEntryY, "New state is: 7", 1)) << readLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::vector<bool> english = titleInk(display, window);
    keepScreenshot(display, window, "options_en");
    chooseLanguage(JapaneseX, JapaneseY, 5, 1);
    const std::vector<bool> japanese = titleInk(display, window);
    keepScreenshot(display, window, "options_ja");
    EXPECT_GT(inkCount(english), 50u) << "the English title is drawn";
    EXPECT_GT(inkCount(japanese), 50u) << "the Japanese title is drawn";
    EXPECT_NE(english, japanese) << "another text in the title";
    // The title and the language entry are written in the glyphs of the
    // Japanese font (its large size: 80 % of the package's 16-pixel label
    // size), the English title in none of them.
    {
        const int JapaneseLarge = 12, EntryX0 = 0, EntryY0 = LanguageEntryY - 28, EntryW = 320, EntryH = 56;
        const std::string title = japaneseText(1051), entry = japaneseText(1078);
        ASSERT_FALSE(title.empty() || entry.empty());
        std::string why;
        EXPECT_TRUE(glyphsDrawn(japanese, TitleW, title, JapaneseLarge, 0.6, why)) << "the title:" << why;
        EXPECT_TRUE(glyphsDrawn(inkIn(display, window, EntryX0, EntryY0, EntryW, EntryH), EntryW, entry, JapaneseLarge,
                                0.6, why))
            << "the language entry:" << why;
        EXPECT_FALSE(glyphsDrawn(english, TitleW, title, JapaneseLarge, 0.6, why)) << "the English title:" << why;
    }
    chooseLanguage(EnglishX, EnglishY, 0, 2);
    EXPECT_EQ(english, titleInk(display, window)) << "back in English";
    const std::string log = readLog();
    EXPECT_EQ(countOf(log, "ERROR"), countOf(log, "ERROR: Level entity")) << log;
    // The player's log names the renderer, without the developers' details.
    EXPECT_NE(log.find("information:     Renderer "), std::string::npos) << log;
    for (const char* detail : {"44444444 device = NULL", "Wireless Netork", "Time is ", ">>>> Set player",
                               "Available OpenGL extensions", "GL_OES_"})
        EXPECT_EQ(log.find(detail), std::string::npos) << detail;
    finish();
}

} // namespace

#endif
