// The program on the sample content under a private virtual X server, the
// player's road into a skirmish tapped on its window: the main menu's
// single player, the skirmish, the first map, a difficulty, the faction
// twice, the loading screen and a tap, then the match running with its
// computer player seated; its pause menu's every page (the debug page
// unlocked on the way) and its resume; then the pause menu's save, the
// surrender and the statistics back to the menus, and the save loaded from
// the single-player menu's saved games into a running match again. The log
// gives the time from the last choice to the match's first frame. With
// KV_SCREENSHOT_DIR set, the screens on the way are written there as PPM
// pictures.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "Gamestates/Game/GS_InGameMenu.h"
#include "ProgramRoad.h"
#include "content/CContentBuilder.h"
#include "support/TempDataDir.h"

// Last: it brings Xlib, whose macros clash with GoogleTest.
#include "support/ProgramProcess.h"

#ifdef KVGAME_PROGRAM

namespace {

using kvtest::CProgramUnderXvfb;

// The buttons of the road are in ProgramRoad.h.
using namespace programroad;

// The main menu's column of four once a replay is kept (single player,
// online, replays, options): its first button, half a row higher.
const int MainMenuFirstOfFourY = 190 - 39 + 32, MainMenuThirdOfFourY = 190 - 39 + 2 * 78 + 32;
// The replay's playback bar at the bottom middle: its track (320 wide, 16
// high, 76 above the bottom) and its pause, play and 4x buttons, of four of
// 44 a side 8 apart, 8 above the bottom.
const int BarTrackX = 512 - 160 + 4, BarTrackY = 600 - 76 + 8;
const int PauseX = 512 - 100 + 22, PlayButtonX = PauseX + 52, Speed4xX = PauseX + 3 * 52;
const int BarButtonY = 600 - 8 - 22;
// The pause menu's pages: their rows down the middle (the main page's
// options and help under restart and save; the options page's audio,
// controls and HUD), and the back button beside the quit button.
const int PageRowX = 512, OptionsRowY = 60 + 40 + 2 * 56 - 6 + 28, HelpRowY = 60 + 40 + 3 * 56 - 10 + 28;
const int AudioRowY = 60 + 40 + 28, ControlsRowY = AudioRowY + 56, HudRowY = AudioRowY + 2 * 56;
const int BackX = 220 + 60, BackY = 600 - 72 + 28;
// Once unlocked, the main page's debug row two rows below the options row;
// on the debug page (two columns of rows left and right of the middle) the
// left column's third row, the AI pattern print.
const int DebugRowY = 60 + 40 + 4 * 56 + 28, DebugPrintX = 512 - 5 - 120, DebugPrintY = 60 + 40 + 2 * 56 + 28;
// The options page's unlock zones at the left and right edges.
const int LeftZoneX = 60, RightZoneX = 1024 - 60, ZoneY = 300;

// The loading bar's first segment (the bar of 480 pixels is centred at the
// foot, 1.2 bar heights of 24 above the bottom) in its colour.
const int BarSegmentX = (1024 - 480) / 2 + 10, BarSegmentY = 600 - 28 + 12;
const unsigned long BarSegment = 0x3D9A52;
// The minimap's square at the top right (160 a side, 32 in from the edge,
// 74 down).
const int MinimapX0 = 1024 - 160 - 32, MinimapY0 = 74, MinimapSide = 160;
// The group panel's toggle and its row of group buttons (52 a side, 8
// apart, two buttons' height above the bottom).
const int HudSide = 52, HudGap = 8;
const int GroupToggleX = HudGap + HudSide / 2, GroupToggleY = 600 - 2 * (HudGap + HudSide) + HudSide / 2;
const int GroupRowX = HudGap + HudSide + HudGap, GroupRowY = 600 - 2 * (HudGap + HudSide);
// The zoom slider's bar right of the follow button (300 wide, 36 high, its
// point 4 above the bottom); its track is the bar less the knob's width (32)
// at each end, the knob first at the default zoom 0.33.
const int ZoomBarX = 2 * HudGap + HudSide, ZoomKnobY = 600 - 4 - 18;
const int ZoomKnobX = ZoomBarX + 32 + (300 - 64) * 33 / 100, ZoomTrackEndX = ZoomBarX + 300 - 32;

// Pixels of the screenshot inside the minimap that pass the test (on red,
// green, blue). The HUD draws at its own opacity over the fogged terrain,
// so colours are told apart by their shape, not by exact values.
template <typename Test>
int minimapPixels(const std::vector<unsigned long>& pixels, Test test) {
    int n = 0;
    if (pixels.size() != 1024u * 600u)
        return 0;
    for (int y = MinimapY0; y < MinimapY0 + MinimapSide; ++y)
        for (int x = MinimapX0; x < MinimapX0 + MinimapSide; ++x) {
            const unsigned long p = pixels[size_t(y) * 1024u + size_t(x)];
            n += test(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)) ? 1 : 0;
        }
    return n;
}

void keep(const std::vector<unsigned long>& pixels, const char* name) { kvtest::keepScreenshot(pixels, name); }

void keepLog(const std::string& log) {
    const char* folder = std::getenv("KV_SCREENSHOT_DIR");
    if (!folder)
        return;
    if (FILE* file = std::fopen((std::string(folder) + "/game.log").c_str(), "wb")) {
        std::fwrite(log.data(), 1, log.size(), file);
        std::fclose(file);
    }
}

class SkirmishProgramTest : public kvtest::TempDataDirTest {};

TEST_F(SkirmishProgramTest, TappedFromTheMainMenuIntoASkirmishWhoseComputerPlayerPlays) {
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

    // From the splash to the skirmish's loading screen. The faction choice's
    // carousel: the menu level's grey sample models stand in the middle of
    // the screen, the selected one at the front.
    size_t modelPixels = 0;
    ASSERT_TRUE(TapIntoSkirmishLoading(program, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const std::vector<unsigned long> faction = program.Screenshot();
        keep(faction, "faction");
        for (int y = 300; y < 480 && faction.size() == 1024u * 600u; ++y)
            for (int x = 300; x < 724; ++x) {
                const unsigned long p = faction[size_t(y) * 1024u + size_t(x)];
                const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
                modelPixels += r > 120 && std::abs(r - g) < 12 && std::abs(g - b) < 12 ? 1 : 0;
            }
    })) << program.ReadLog();
    EXPECT_GT(modelPixels, 2000u) << "no carousel model in the faction choice";

    // The loading screen's bar fills while the level loads; then the tap.
    bool barShown = false;
    for (int waited = 0; waited < 20000 && !barShown; waited += 20) {
        barShown = CProgramUnderXvfb::NearVeiled(program.Pixel(BarSegmentX, BarSegmentY), BarSegment);
        if (!barShown)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    keep(program.Screenshot(), "loading");
    EXPECT_TRUE(barShown) << "no progress on the loading screen";
    ASSERT_TRUE(program.WaitForLine(" loaded in ", 1, 60000)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(512, 300, "the match's first frame", 1)) << program.ReadLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::vector<unsigned long> match = program.Screenshot();
    keep(match, "match");
    // The minimap: the player's own units and buildings in green, the
    // camera's outline in white.
    EXPECT_GT(minimapPixels(match, [](int r, int g, int b) { return g > 2 * r + 60 && g > 2 * b + 60; }), 0)
        << "no own dot on the minimap";
    EXPECT_GT(minimapPixels(match,
                            [](int r, int g, int b) {
                                return r > 140 && g > 140 && b > 140 && std::abs(r - g) < 16 && std::abs(g - b) < 16;
                            }),
              20)
        << "no camera outline on the minimap";
    const std::string log = program.ReadLog();
    keepLog(log);
    EXPECT_NE(log.find("skirmish_1: 1 computer players seated"), std::string::npos) << log;
    EXPECT_NE(log.find("Init AI player 2"), std::string::npos) << log;
    const size_t first = log.find("the match's first frame");
    if (first != std::string::npos)
        std::printf("%s\n", log.substr(first, log.find('\n', first) - first).c_str());
    EXPECT_EQ(log.find("cannot be played"), std::string::npos) << log;
    // A group stored from the group panel brings the selection back: a unit
    // of the block in the middle of the first view is tapped until it
    // stands on its green marker, the panel's first group button takes it,
    // the deselect key lets it go, and the group button selects it again.
    std::vector<unsigned long> picked;
    for (int x = 482; x <= 546 && picked.empty(); x += 16)
        for (int y = 152; y <= 344 && picked.empty(); y += 12) {
            program.Tap(x, y);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            picked = program.Screenshot();
            if (markerGreenPixels(picked) <= 30)
                picked.clear();
        }
    ASSERT_FALSE(picked.empty()) << "no tap selected one of the player's units" << program.ReadLog();
    program.Tap(GroupToggleX, GroupToggleY);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    program.Tap(GroupRowX + HudSide / 2, GroupRowY + HudSide / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    program.Type("d", false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<unsigned long> letGo = program.Screenshot();
    keep(letGo, "group_stored_deselected");
    EXPECT_EQ(0u, markerGreenPixels(letGo)) << "the deselect key left the unit selected";
    program.Tap(GroupRowX + HudSide / 2, GroupRowY + HudSide / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<unsigned long> recalled = program.Screenshot();
    keep(recalled, "group_recalled");
    EXPECT_GT(markerGreenPixels(recalled), 30u) << "the group button did not bring the stored unit back";
    program.Type("d", false);
    program.Tap(GroupToggleX, GroupToggleY);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    // A drag across the battlefield scrolls the camera: the ground under
    // the screen is another part of the map afterwards.
    const std::vector<unsigned long> before = program.Screenshot();
    program.Drag(600, 400, 300, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::vector<unsigned long> after = program.Screenshot();
    keep(after, "scrolled");
    auto differs = [](unsigned long a, unsigned long b) {
        for (int shift = 0; shift <= 16; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 16)
                return true;
        return false;
    };
    size_t changed = 0;
    // The battlefield below the HUD's top row and left of its buttons.
    for (int y = 100; y < 500 && before.size() == after.size(); y += 4)
        for (int x = 100; x < 900; x += 4)
            if (differs(before[size_t(y) * 1024 + size_t(x)], after[size_t(y) * 1024 + size_t(x)]))
                ++changed;
    EXPECT_GT(changed, 500u) << "the drag did not scroll the battlefield";

    // The zoom slider along the bottom, right of the follow button: its knob
    // dragged to the track's right end zooms the camera in.
    const std::vector<unsigned long> unzoomed = program.Screenshot();
    program.Drag(ZoomKnobX, ZoomKnobY, ZoomTrackEndX, ZoomKnobY);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::vector<unsigned long> zoomed = program.Screenshot();
    keep(zoomed, "zoomed");
    size_t zoomChanged = 0;
    for (int y = 100; y < 500 && unzoomed.size() == zoomed.size(); y += 4)
        for (int x = 100; x < 900; x += 4)
            if (differs(unzoomed[size_t(y) * 1024 + size_t(x)], zoomed[size_t(y) * 1024 + size_t(x)]))
                ++zoomChanged;
    EXPECT_GT(zoomChanged, 500u) << "the zoom slider did not zoom the battlefield";

    // The group panel's toggle, above the follow button at the bottom left,
    // opens the panel: its three group buttons stand right of the toggle.
    const std::vector<unsigned long> closed = program.Screenshot();
    program.Tap(GroupToggleX, GroupToggleY);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::vector<unsigned long> opened = program.Screenshot();
    keep(opened, "groups");
    size_t groupPixels = 0;
    for (int y = GroupRowY; y < GroupRowY + HudSide && closed.size() == opened.size(); ++y)
        for (int x = GroupRowX; x < GroupRowX + 3 * (HudSide + HudGap); ++x)
            if (differs(closed[size_t(y) * 1024 + size_t(x)], opened[size_t(y) * 1024 + size_t(x)]))
                ++groupPixels;
    EXPECT_GT(groupPixels, 1000u) << "the group panel did not open";

    // The HUD's menu button, drawn from the interface sheet at the top left,
    // pauses the match under the pause menu.
    ASSERT_TRUE(program.TapUntil(MenuButtonX, MenuButtonY, "New state is: 3\n", 1)) << program.ReadLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keep(program.Screenshot(), "paused");

    // Every page of the settings tab, each left through the back button.
    const struct {
        int x, y;
        const char* page;
        size_t count;
        const char* name;
    } pages[] = {
        {PageRowX, OptionsRowY, "pause menu: page 1\n", 1, "pause_options"},
        {PageRowX, AudioRowY, "pause menu: page 2\n", 1, "pause_audio"},
        {BackX, BackY, "pause menu: page 1\n", 2, nullptr},
        {PageRowX, ControlsRowY, "pause menu: page 3\n", 1, "pause_controls"},
        {BackX, BackY, "pause menu: page 1\n", 3, nullptr},
        {PageRowX, HudRowY, "pause menu: page 4\n", 1, "pause_hud"},
        {BackX, BackY, "pause menu: page 1\n", 4, nullptr},
        {BackX, BackY, "pause menu: page 0\n", 1, nullptr},
        {PageRowX, HelpRowY, "pause menu: page 5\n", 1, "pause_help"},
        {BackX, BackY, "pause menu: page 0\n", 2, nullptr},
    };
    // Then the debug page, unlocked by the options page's zones, and its
    // print page.
    const std::remove_reference_t<decltype(pages[0])> debugPages[] = {
        {BackX, BackY, "pause menu: page 0\n", 3, nullptr},
        {PageRowX, DebugRowY, "pause menu: page 6\n", 1, "pause_debug"},
        {DebugPrintX, DebugPrintY, "pause menu: page 7\n", 1, "pause_debug_print"},
        {BackX, BackY, "pause menu: page 0\n", 4, nullptr},
    };
    auto walk = [&program](const auto& steps) {
        for (const auto& step : steps) {
            if (!program.TapUntil(step.x, step.y, step.page, step.count))
                return std::string(step.page);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (step.name)
                keep(program.Screenshot(), step.name);
        }
        return std::string();
    };
    ASSERT_EQ("", walk(pages)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(PageRowX, OptionsRowY, "pause menu: page 1\n", 5)) << program.ReadLog();
    for (int zone : GS_InGameMenu::m_cheatSequence) {
        program.Tap(zone == 1 ? LeftZoneX : RightZoneX, ZoneY);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(program.WaitForLine("pause menu: the debug page is unlocked", 1, 3000)) << program.ReadLog();
    ASSERT_EQ("", walk(debugPages)) << program.ReadLog();
    // The resume button brings the match and its HUD back: the HUD's menu
    // button pauses it again.
    program.Tap(ResumeX, ResumeY);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::vector<unsigned long> resumed = program.Screenshot();
    keep(resumed, "resumed");
    size_t hudChanged = 0;
    for (int y = GroupRowY; y < GroupRowY + HudSide && opened.size() == resumed.size(); ++y)
        for (int x = GroupRowX; x < GroupRowX + 3 * (HudSide + HudGap); ++x)
            if (differs(opened[size_t(y) * 1024 + size_t(x)], resumed[size_t(y) * 1024 + size_t(x)]))
                ++hudChanged;
    EXPECT_LT(hudChanged, 100u) << "the group panel is not back as it was";
    ASSERT_TRUE(program.TapUntil(MenuButtonX, MenuButtonY, "New state is: 3\n", 2)) << program.ReadLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // Save (the pause menu's second row), surrender (its quit button at the
    // bottom left), each answered yes, the statistics' achievements tapped
    // away and their continue (the same corner), back in the main menu.
    ASSERT_TRUE(program.TapUntil(SaveRowX, SaveRowY, "New state is: 9\n", 1)) << program.ReadLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keep(program.Screenshot(), "save_question");
    ASSERT_TRUE(program.TapUntil(YesX, YesY, "the game is saved as '", 1)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(CornerX, CornerY, "New state is: 9\n", 2)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(YesX, YesY, "New state is: 60", 1)) << program.ReadLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    keep(program.Screenshot(), "statistics");
    // The statistics' achievements tapped away, then their continue until
    // the menus load for the count-th time.
    auto leaveStatistics = [&program](size_t count) {
        bool left = false;
        for (int i = 0; i < 12 && !left; ++i) {
            program.Tap(CornerX, CornerY);
            left = program.WaitForLine("New state is: 21\n", count, 1500);
            if (!left)
                program.Tap(512, 320);
        }
        return left;
    };
    ASSERT_TRUE(leaveStatistics(1)) << program.ReadLog();
    // The match's replay, from the main menu's replay list, plays back with
    // its bar to the state the match ended in.
    const std::string keptLine = "the match is kept as the replay '";
    std::string kept = program.ReadLog();
    kept = kept.substr(kept.find(keptLine));
    const size_t timeAt = kept.find("(game time ");
    ASSERT_NE(timeAt, std::string::npos) << kept;
    // "game time T, state hash H": the replay ends in the state the match did.
    const std::string endState = kept.substr(timeAt + 1, kept.find(')', timeAt) - timeAt - 1);
    ASSERT_TRUE(program.TapUntil(ColumnX, MainMenuThirdOfFourY, "New state is: 38", 1, 5000)) << program.ReadLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(program.TapUntil(PlayX, PlayY, "New state is: 6", 2)) << program.ReadLog();
    ASSERT_TRUE(program.WaitForLine(" loaded in ", 2, 60000)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(512, 300, "the match's first frame", 2)) << program.ReadLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::vector<unsigned long> playing = program.Screenshot();
    keep(playing, "replay");
    const size_t trackAt = size_t(BarTrackY) * 1024 + BarTrackX;
    const unsigned long track = trackAt < playing.size() ? playing[trackAt] : 0;
    EXPECT_GT(int((track >> 16) & 0xFF), 100) << std::hex << track << ": the bar shows no progress";
    EXPECT_LT(int((track >> 8) & 0xFF), 60) << std::hex << track;
    // Pause, play and 4x through the platform's touches, play again by the
    // keyboard's shortcut key, then to the end.
    ASSERT_TRUE(program.TapUntil(PauseX, BarButtonY, "the replay bar's pause button", 1)) << program.ReadLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(program.TapUntil(PlayButtonX, BarButtonY, "the replay bar's play button", 1)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(Speed4xX, BarButtonY, "the replay bar's 4x button", 1)) << program.ReadLog();
    program.Type(" ", false);
    ASSERT_TRUE(program.WaitForLine("the replay bar's play button", 2, 3000)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(Speed4xX, BarButtonY, "the replay bar's 4x button", 2)) << program.ReadLog();
    ASSERT_TRUE(program.WaitForLine("the replay ended at ", 1, 120000)) << program.ReadLog();
    EXPECT_NE(program.ReadLog().find("the replay ended at " + endState + "\n"), std::string::npos)
        << "the match ended at " << endState << "\n" << program.ReadLog();
    ASSERT_TRUE(program.WaitForLine("New state is: 60", 2, 10000)) << program.ReadLog();
    ASSERT_TRUE(leaveStatistics(2)) << program.ReadLog();
    // The menu load replaces itself with the main menu without a state line:
    // its column, which offers the match's replay, is tapped until the
    // single-player menu opens.
    ASSERT_TRUE(program.TapUntil(ColumnX, MainMenuFirstOfFourY, "New state is: 22", 2, 5000)) << program.ReadLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The single-player column now offers the saved games third.
    ASSERT_TRUE(program.TapUntil(ColumnX, SinglePlayerThirdY, "New state is: 38", 2)) << program.ReadLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keep(program.Screenshot(), "saved_games");
    ASSERT_TRUE(program.TapUntil(PlayX, PlayY, "New state is: 6", 3)) << program.ReadLog();
    ASSERT_TRUE(program.WaitForLine("restored at game time", 1, 60000)) << program.ReadLog();
    ASSERT_TRUE(program.WaitForLine(" loaded in ", 3, 60000)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(512, 300, "the match's first frame", 3)) << program.ReadLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    keep(program.Screenshot(), "loaded_save");
    keepLog(program.ReadLog());
    EXPECT_EQ(program.ReadLog().find("restored at game time 0\n"), std::string::npos) << "the save was made in play";
    program.Finish();
}

} // namespace

#endif
