// The swipe selector through the touch dispatch and the frame clock:
// wrapping, clamping, springing back, stepping across several entries,
// the tap callback against a changed selection, and what it paints.
#include "WidgetFixture.h"

#include "Interface/Widgets/CButtonSweep.h"

using namespace kvwidgets;
using Sounds = std::vector<std::string>;

namespace {

// The touch area 200 x 100 at (100, 100): snap distance 50. Entries are
// frames 2, 3 and 4 (values 10, 20, 30).
enum { AREA = 0, AREA_PRESSED = 1 };
const std::vector<SBox> Frames = {
    {0, 0, 200, 100}, {0, 0, 200, 100}, {10, 10, 50, 50}, {10, 10, 50, 50}, {10, 10, 50, 50}};

class SweepTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        sprite = makeSprite(Frames);
        sweep.reset(new CButtonSweep(100, 100, sprite, AREA, AREA_PRESSED, CButton::TYPE_SILENT));
        for (int e = 0; e < 3; ++e)
            sweep->AddFrame(sprite, 2 + e, 10 * (e + 1));
        sweep->SetCurrentSelection(10);
        sweep->SetOnSelect([this](CButtonSweep*, int value, const int* values) {
            selected.push_back(value);
            EXPECT_EQ(10, values[0]);
        });
        sweep->SetOnTap([this](CButtonSweep*) { ++taps; });
        drive(sweep.get());
    }
    void TearDown() override {
        sweep.reset();
        WidgetTest::TearDown();
    }
    // A swipe of dx from the middle, released, then frames until it rests.
    void swipe(int dx) {
        down(200, 150);
        frame();
        move(200 + dx, 150);
        frame();
        up(200 + dx, 150);
        for (int i = 0; i < 30; ++i)
            frame();
    }

    CSprite* sprite = nullptr;
    std::unique_ptr<CButtonSweep> sweep;
    std::vector<int> selected;
    int taps = 0;
};

TEST_F(SweepTest, ASwipeRightPastTheSnapDistanceWrapsToTheLastEntryWithOneSound) {
    EXPECT_EQ(50, sweep->GetSnapDistance());
    swipe(80);
    EXPECT_EQ(30, sweep->GetCurrentSelection());
    EXPECT_EQ(std::vector<int>{30}, selected);
    EXPECT_EQ(Sounds{"sfx_menu_browse"}, takeSounds());
    EXPECT_EQ(0, sweep->GetOffset());
    EXPECT_EQ(0, taps) << "a swipe that changed the entry is no tap";
    // Left past the snap distance: the next one, wrapping to the first.
    swipe(-80);
    EXPECT_EQ(10, sweep->GetCurrentSelection());
}

TEST_F(SweepTest, WithClampingTheEndsStopTheSelectionSilently) {
    sweep->SetClamp(true);
    swipe(80);
    EXPECT_EQ(10, sweep->GetCurrentSelection());
    EXPECT_EQ(std::vector<int>{}, selected);
    EXPECT_EQ(Sounds{}, takeSounds());
    EXPECT_EQ(0, sweep->GetOffset());
}

TEST_F(SweepTest, AShortSwipeSpringsBackAndAFrameOfZeroMillisecondsMovesNothing) {
    down(200, 150);
    frame();
    move(225, 150);
    frame();
    up(225, 150);
    frame(0);
    EXPECT_EQ(25, sweep->GetOffset());
    frame(10);
    EXPECT_EQ(16, sweep->GetOffset()) << "0.9 x 10 back, truncated";
    EXPECT_TRUE(sweep->IsAutoScrolling());
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(0, sweep->GetOffset());
    EXPECT_EQ(10, sweep->GetCurrentSelection());
    frame();
    EXPECT_FALSE(sweep->IsAutoScrolling());

    // Measuring the finger's speed with a frame of 0 ms divides by nothing.
    sweep->SetSpeedBounds(1.5f, 3.0f);
    sweep->SetSpeed(0.0f);
    down(200, 150);
    frame(0);
    move(260, 150);
    frame(0);
    EXPECT_EQ(0.0f, sweep->GetSpeed());
    frame(20);
    EXPECT_EQ(3.0f, sweep->GetSpeed()) << "60 pixels in 20 ms, clamped";
}

TEST_F(SweepTest, AFingerDraggedAcrossSeveralWidthsStepsThroughTheEntries) {
    // Past its edges the finger would let go of a button that presses by sliding.
    sweep->SetActivateOnTouchMove(false);
    down(200, 150);
    frame();
    move(200 - 210, 150);
    frame();
    EXPECT_EQ(20, sweep->GetCurrentSelection());
    EXPECT_EQ(-10, sweep->GetOffset());
    move(200 - 420, 150);
    frame();
    EXPECT_EQ(30, sweep->GetCurrentSelection());
    EXPECT_EQ((std::vector<int>{20, 30}), selected);
}

TEST_F(SweepTest, ATapCallsTheTapCallbackAndSelectionEdgeCases) {
    tap(200, 150);
    EXPECT_EQ(1, taps);
    sweep->SetCurrentSelection(99);
    EXPECT_EQ(10, sweep->GetCurrentSelection());
    sweep->ClearFrames();
    EXPECT_EQ(-1, sweep->GetCurrentSelection());
    EXPECT_EQ(-1, sweep->GetIndex());
}

TEST_F(SweepTest, DrawsTheEntryAndItsNeighbourClippedToTheArea) {
    sweep->SetCurrentSelection(10);
    EXPECT_EQ((std::vector<SPaint>{{AREA, 100, 100}, {2, 110, 110}}), paintsOfFrame());
    down(200, 150);
    frame();
    move(230, 150);
    // Pressed: the entry follows the finger, the previous one (the last) comes in from the left.
    EXPECT_EQ((std::vector<SPaint>{{AREA_PRESSED, 100, 100}, {2, 140, 110}, {4, 30 - 200 + 110, 110}}), paintsOfFrame());
    // The neighbour, mostly left of the area, is clipped to it.
    bool clipped = false;
    for (const kvinterface::SRectangle& r : drawn())
        clipped = clipped || r.clip == kvinterface::TRect(100, 100, 300, 200);
    EXPECT_TRUE(clipped);
}

} // namespace
