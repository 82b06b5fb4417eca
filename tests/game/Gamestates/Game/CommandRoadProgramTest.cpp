// The program on the sample content under a private virtual X server, a
// command given by the command panel tapped on its window: into a
// skirmish as the first race, a tap on one of the player's units where the
// first view shows them selects it and the panel offers its rally point in
// the second slot; a finger held on the slot turns it to its pressed look. With
// KV_SCREENSHOT_DIR set, the screens are written there as PPM pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProgramRoad.h"
#include "content/CContentBuilder.h"
#include "support/TempDataDir.h"

// Last: it brings Xlib, whose macros clash with GoogleTest.
#include "support/ProgramProcess.h"

#ifdef KVGAME_PROGRAM

namespace {

using kvtest::CProgramUnderXvfb;
using namespace programroad;

// The command panel's second slot: a column of four 52-pixel slots 8 apart,
// two slots in from the right edge, the lowest above the skip button.
const int SlotX = 1024 - 2 * (8 + 52) + 26, SecondSlotY = 600 - 60 - 60 - 2 * 60 + 26;

// Pixels of the square of the given half side round (x, y) that differ
// between the two pictures by more than a veil's shade.
size_t changedAround(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b, int x, int y, int half) {
    size_t changed = 0;
    if (a.size() != 1024u * 600u || a.size() != b.size())
        return 0;
    for (int py = std::max(0, y - half); py < std::min(600, y + half); ++py)
        for (int px = std::max(0, x - half); px < std::min(1024, x + half); ++px) {
            const unsigned long p = a[size_t(py) * 1024u + size_t(px)], q = b[size_t(py) * 1024u + size_t(px)];
            for (int shift = 0; shift <= 16; shift += 8)
                if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 24) {
                    ++changed;
                    break;
                }
        }
    return changed;
}

// Pixels of the battlefield's view (left of the minimap, above the zoom
// bar) in the green of an own unit's selection marker (the health bars'
// green has more red and blue in it).
size_t markerGreenPixels(const std::vector<unsigned long>& picture) {
    size_t green = 0;
    if (picture.size() != 1024u * 600u)
        return 0;
    for (int y = 0; y < 540; ++y)
        for (int x = 80; x < 800; ++x) {
            const unsigned long p = picture[size_t(y) * 1024u + size_t(x)];
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            green += r < 20 && g > 180 && b < 20 ? 1 : 0;
        }
    return green;
}

class CommandRoadProgramTest : public kvtest::TempDataDirTest {};

TEST_F(CommandRoadProgramTest, ATappedUnitOffersItsCommandAndItsSlotTakesThePress) {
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

    // Into the skirmish, as the skirmish road goes, with the first race
    // picked rather than the random default, so that each run plays the
    // same match. The map's blocks are of the ground unit every race keeps:
    // its own event, the rally point, fills the panel's second slot, and
    // nothing of its category's fills another.
    ASSERT_TRUE(TapIntoSkirmishLoading(program, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        program.Tap(NextFactionX, NextFactionY);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        kvtest::keepScreenshot(program.Screenshot(), "faction");
    })) << program.ReadLog();
    ASSERT_TRUE(program.WaitForLine(" loaded in ", 1, 60000)) << program.ReadLog();
    ASSERT_TRUE(program.TapUntil(512, 300, "the match's first frame", 1)) << program.ReadLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    // The player's units stand in a block in the middle of the first view,
    // its far rows higher on the screen: one is tapped after another until
    // the selection offers a command in the panel's second slot (drawn
    // "SRP").
    const std::vector<unsigned long> empty = program.Screenshot();
    kvtest::keepScreenshot(empty, "first_view");
    std::vector<unsigned long> selected;
    for (int x = 482; x <= 546 && selected.empty(); x += 16)
        for (int y = 152; y <= 344 && selected.empty(); y += 12) {
            program.Tap(x, y);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            selected = program.Screenshot();
            if (changedAround(empty, selected, SlotX, SecondSlotY, 20) <= 40)
                selected.clear();
        }
    ASSERT_FALSE(selected.empty()) << "no tap selected a unit with a command in the second slot\n"
                                   << program.ReadLog();
    kvtest::keepScreenshot(selected, "selected");
    // The selected unit stands on its marker, in the local player's green,
    // which nothing else in the battlefield's view is drawn in.
    EXPECT_EQ(0u, markerGreenPixels(empty));
    EXPECT_GT(markerGreenPixels(selected), 30u) << "no selection marker under the selected unit";

    // The slot takes the press: it shows its pressed look while the finger
    // is held on it (a unit has no rally point to set, so the command leaves
    // nothing else to see).
    program.Press(SlotX, SecondSlotY);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const std::vector<unsigned long> commanded = program.Screenshot();
    program.Release(SlotX, SecondSlotY);
    kvtest::keepScreenshot(commanded, "commanded");
    EXPECT_GT(changedAround(selected, commanded, SlotX, SecondSlotY, 20), 40u) << "the slot did not take the press";
    program.Finish();
}

} // namespace

#endif
