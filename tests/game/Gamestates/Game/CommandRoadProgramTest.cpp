// The program on the sample content under a private virtual X server, a
// command given by the command panel tapped on its window: into a
// skirmish as the first race, a tap on one of the player's units where the
// first view shows them selects it and the panel offers its rally point in
// the second slot; a finger held on the slot turns it to its pressed look.
// Then the base beside the block: the factory's first slot opens its unit
// chooser, whose item queues a unit that the queue's slot cancels and that,
// queued again, comes out after its time; the worker's first slot opens the
// building chooser, whose item brings the placement ghost: confirmed on the
// block it is refused, on free ground a construction starts. With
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

// Pixels of the rectangle that differ between the two pictures by more
// than a veil's shade.
size_t changedIn(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b, int x0, int y0, int x1,
                 int y1) {
    size_t changed = 0;
    if (a.size() != 1024u * 600u || a.size() != b.size())
        return 0;
    for (int py = std::max(0, y0); py < std::min(600, y1); ++py)
        for (int px = std::max(0, x0); px < std::min(1024, x1); ++px) {
            const unsigned long p = a[size_t(py) * 1024u + size_t(px)], q = b[size_t(py) * 1024u + size_t(px)];
            for (int shift = 0; shift <= 16; shift += 8)
                if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 24) {
                    ++changed;
                    break;
                }
        }
    return changed;
}

// The same for the square of the given half side round (x, y).
size_t changedAround(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b, int x, int y, int half) {
    return changedIn(a, b, x - half, y - half, x + half, y + half);
}

// The base beside the block on the first view: the factory and the worker
// (left of the block, towards the map's middle), the panel's first slot.
const int FactoryX = 405, FactoryY = 385, WorkerX = 378, WorkerY = 272;
// The base's second worker beside the mineral field and the refinery's
// confirm button, once a tap on the minimap took the camera there.
const int FieldWorkerX = 459, FieldWorkerY = 247, MinimapBaseX = 975, MinimapBaseY = 205;
const int RefineryConfirmX = 759, RefineryConfirmY = 326;
const int FirstSlotY = SecondSlotY - 60;
// The chooser panel, centred on the screen: its four items in a row (their
// middles), the close button at its top right, the training queue's first
// slot under the items.
const int ItemY = 240, CloseX = 512 + 434, CloseY = 300 - 216, QueueX = 512 - 210 + 36, QueueY = 300 + 120 + 36;
int itemX(int i) { return 512 - 340 + 220 * i; }
// The placement ghost's confirm and cancel buttons beside it, the ghost
// standing where the camera looks.
const int ConfirmX = 733, CancelX = 290, PlacementY = 318;
// The resources panel's mineral and supply numbers at the top right.
const int MineralsX0 = 670, MineralsX1 = 740, SupplyX0 = 890, SupplyX1 = 960, NumbersY0 = 4, NumbersY1 = 28;

class CommandRoadProgramTest : public kvtest::TempDataDirTest {};

TEST_F(CommandRoadProgramTest, TappedUnitsAndBuildingsGiveTheirCommandsTrainAndBuild) {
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

    // A picture once something has changed in the rectangle against the
    // given one (or after the time, whatever it shows).
    const auto shotOnceChanged = [&](const std::vector<unsigned long>& from, int x0, int y0, int x1, int y1,
                                     int milliseconds) {
        std::vector<unsigned long> now = program.Screenshot();
        for (int waited = 0; waited < milliseconds && changedIn(from, now, x0, y0, x1, y1) <= 10; waited += 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            now = program.Screenshot();
        }
        return now;
    };
    const auto tapAndWait = [&](int x, int y, int milliseconds) {
        program.Tap(x, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return program.Screenshot();
    };

    // The factory: its first slot trains, through the unit chooser.
    const std::vector<unsigned long> factory = tapAndWait(FactoryX, FactoryY, 400);
    kvtest::keepScreenshot(factory, "factory");
    const std::vector<unsigned long> units = tapAndWait(SlotX, FirstSlotY, 800);
    kvtest::keepScreenshot(units, "unit_chooser");
    ASSERT_GT(changedIn(factory, units, 300, 120, 724, 360), 5000u) << "no unit chooser\n" << program.ReadLog();
    // Its first item queues the combat unit for its minerals; the queue's
    // slot cancels it and they come back.
    const std::vector<unsigned long> queued = program.Screenshot();
    program.Tap(itemX(0), ItemY);
    const std::vector<unsigned long> paid =
        shotOnceChanged(queued, MineralsX0, NumbersY0, MineralsX1, NumbersY1, 2000);
    kvtest::keepScreenshot(paid, "queued");
    EXPECT_GT(changedIn(queued, paid, MineralsX0, NumbersY0, MineralsX1, NumbersY1), 10u) << "the job cost nothing";
    program.Tap(QueueX, QueueY);
    const std::vector<unsigned long> cancelled =
        shotOnceChanged(paid, MineralsX0, NumbersY0, MineralsX1, NumbersY1, 2000);
    kvtest::keepScreenshot(cancelled, "cancelled");
    EXPECT_LE(changedIn(queued, cancelled, MineralsX0, NumbersY0, MineralsX1, NumbersY1), 3u)
        << "the cancelled job's minerals did not come back";
    // Queued again and the chooser closed, the unit comes out after its
    // time and counts in the supply.
    program.Tap(itemX(0), ItemY);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::vector<unsigned long> training = tapAndWait(CloseX, CloseY, 800);
    kvtest::keepScreenshot(training, "training");
    const std::vector<unsigned long> trained =
        shotOnceChanged(training, SupplyX0, NumbersY0, SupplyX1, NumbersY1, 15000);
    kvtest::keepScreenshot(trained, "trained");
    EXPECT_GT(changedIn(training, trained, SupplyX0, NumbersY0, SupplyX1, NumbersY1), 10u)
        << "no trained unit came out";

    // The worker, a small unit: tapped round where it stands until its
    // first slot, the construction, takes the place of the training.
    std::vector<unsigned long> worker;
    for (int dy = -6; dy <= 6 && worker.empty(); dy += 6)
        for (int dx = -8; dx <= 8 && worker.empty(); dx += 8) {
            worker = tapAndWait(WorkerX + dx, WorkerY + dy, 300);
            if (changedAround(trained, worker, SlotX, FirstSlotY, 20) <= 40)
                worker.clear();
        }
    ASSERT_FALSE(worker.empty()) << "no tap selected the worker\n" << program.ReadLog();
    kvtest::keepScreenshot(worker, "worker");
    const std::vector<unsigned long> buildings = tapAndWait(SlotX, FirstSlotY, 800);
    kvtest::keepScreenshot(buildings, "building_chooser");
    ASSERT_GT(changedIn(worker, buildings, 300, 120, 724, 360), 5000u) << "no building chooser\n" << program.ReadLog();
    // Not the factory's units: the worker's buildings, the garrison (50
    // minerals) the third.
    EXPECT_GT(changedIn(units, buildings, itemX(0) - 100, ItemY + 50, itemX(3) + 100, ItemY + 75), 20u)
        << "the worker's chooser shows the factory's units";

    // The ghost stands where the camera looks, on the block: its tiles
    // blocked, drawn red. Confirmed there, only the refusal: it stays, its
    // buttons too, and nothing is paid.
    const std::vector<unsigned long> blocked = tapAndWait(itemX(2), ItemY, 800);
    kvtest::keepScreenshot(blocked, "ghost_blocked");
    const auto redIn = [](const std::vector<unsigned long>& picture, int x0, int y0, int x1, int y1) {
        size_t red = 0;
        for (int y = y0; y < y1 && picture.size() == 1024u * 600u; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned long p = picture[size_t(y) * 1024u + size_t(x)];
                const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
                red += r > 150 && g < 90 && b < 90 ? 1 : 0;
            }
        return red;
    };
    const int GhostX0 = 380, GhostY0 = 220, GhostX1 = 660, GhostY1 = 420;
    EXPECT_GT(redIn(blocked, GhostX0, GhostY0, GhostX1, GhostY1), 2000u) << "the ghost on the block is not red";
    const std::vector<unsigned long> refused = tapAndWait(ConfirmX, PlacementY, 800);
    kvtest::keepScreenshot(refused, "refused");
    EXPECT_LE(changedAround(blocked, refused, CancelX, PlacementY, 20), 40u) << "the placement did not stay";
    EXPECT_GT(redIn(refused, GhostX0, GhostY0, GhostX1, GhostY1), 2000u) << "the ghost went";
    EXPECT_LE(changedIn(blocked, refused, MineralsX0, NumbersY0, MineralsX1, NumbersY1), 3u)
        << "the refused placement cost minerals";

    // A drag takes the camera, and the ghost with it, onto the free grass
    // left of the base: no tile blocked. Confirmed, the worker goes and
    // starts the construction, which takes its minerals.
    program.Drag(150, 100, 150, 500);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const std::vector<unsigned long> free = program.Screenshot();
    kvtest::keepScreenshot(free, "ghost_free");
    EXPECT_LT(redIn(free, GhostX0, GhostY0, GhostX1, GhostY1), 200u) << "the ghost on free ground is red";
    const std::vector<unsigned long> confirmed = tapAndWait(ConfirmX, PlacementY, 600);
    kvtest::keepScreenshot(confirmed, "confirmed");
    EXPECT_GT(changedAround(free, confirmed, CancelX, PlacementY, 20), 40u) << "the placement stayed";
    const std::vector<unsigned long> building =
        shotOnceChanged(free, MineralsX0, NumbersY0, MineralsX1, NumbersY1, 10000);
    EXPECT_GT(changedIn(free, building, MineralsX0, NumbersY0, MineralsX1, NumbersY1), 10u)
        << "no construction started\n" << program.ReadLog();
    // The construction stands where the ghost stood.
    kvtest::keepScreenshot(building, "construction");
    EXPECT_GT(changedIn(free, building, GhostX0 + 60, GhostY0 + 60, GhostX1 - 60, GhostY1 - 60), 2000u)
        << "nothing stands on the site";

    // The mineral field lies right of the site, the base's second worker
    // beside it: a tap on the minimap takes the camera there, and the worker,
    // tapped, builds the refinery (the chooser's first item), whose ghost goes
    // onto the field. Once it stands, the field's minerals come in: the number
    // rises with nothing else to pay for.
    program.Tap(MinimapBaseX, MinimapBaseY);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    kvtest::keepScreenshot(tapAndWait(FieldWorkerX, FieldWorkerY, 400), "field");
    tapAndWait(SlotX, FirstSlotY, 800);
    const std::vector<unsigned long> onField = tapAndWait(itemX(0), ItemY, 800);
    kvtest::keepScreenshot(onField, "refinery_ghost");
    EXPECT_LT(redIn(onField, GhostX0, GhostY0, GhostX1, GhostY1), 200u) << "the refinery's ghost on the field is red";
    const std::vector<unsigned long> sent = tapAndWait(RefineryConfirmX, RefineryConfirmY, 600);
    kvtest::keepScreenshot(sent, "worker_to_field");
    const std::vector<unsigned long> refinery =
        shotOnceChanged(onField, MineralsX0, NumbersY0, MineralsX1, NumbersY1, 10000);
    EXPECT_GT(changedIn(onField, refinery, MineralsX0, NumbersY0, MineralsX1, NumbersY1), 10u)
        << "no refinery started on the field\n" << program.ReadLog();
    const std::vector<unsigned long> mined =
        shotOnceChanged(refinery, MineralsX0, NumbersY0, MineralsX1, NumbersY1, 9000);
    kvtest::keepScreenshot(mined, "minerals_mined");
    EXPECT_GT(changedIn(refinery, mined, MineralsX0, NumbersY0, MineralsX1, NumbersY1), 10u)
        << "the refinery brought no minerals in\n" << program.ReadLog();
    program.Finish();
}

} // namespace

#endif
