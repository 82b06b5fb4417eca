// The full-screen gesture layer on synthetic touch timelines, heard on a
// recording bus: quick taps and the tap memory, holds, one-finger scroll
// steps and drags, the two-finger gestures of both variants, the clean-up
// of ended and long-still touches and the touch slots.
#include <gtest/gtest.h>

#include "Interface/Controls/BaseFullScreenControl.h"

#include "Application/Input/EventManager.h"
#include "Application/Input/IEventRecv.h"
#include "Interface/Camera/IControllerSelection.h"
#include "Interface/Camera/SCameraEvents.h"

#include <memory>
#include <string>
#include <vector>

using quarn::core::position2d;

namespace {

// Every gesture event as "type payload...".
class CGestureRecorder : public IEventRecv {
public:
    void onEvent(const IEvent* event, const EventManager*) override {
        std::string line = std::to_string(event->GetId());
        switch (event->GetId()) {
        case ECE_SCROLL:
        case ECE_SINGLE_TAP:
        case ECE_DOUBLE_TAP: {
            const SPairEvent* pair = static_cast<const SPairEvent*>(event);
            line += " " + std::to_string(pair->a) + " " + std::to_string(pair->b);
            break;
        }
        case ECE_DRAG: {
            const SDragEvent* drag = static_cast<const SDragEvent*>(event);
            line += " " + std::to_string(drag->x0) + " " + std::to_string(drag->y0) + " " + std::to_string(drag->w) +
                    " " + std::to_string(drag->h);
            break;
        }
        default:
            break;
        }
        heard.push_back(line);
    }
    std::vector<std::string> heard;
};

class CTargetAreaCursor : public IControllerSelection {
public:
    bool IsSelectTargetAreaCursor() const override { return on; }
    bool IsBuildingPlacementCursor() const override { return false; }
    E_FOLLOW_BUTTON GetFollowButton() const override { return EFB_NONE; }
    bool HasSelection() const override { return false; }
    void FocusRectangle(const quarn::core::rect<int>&, bool) override {}
    void ResolveTap(CPlayerController&, const quarn::core::line3df&, const quarn::core::position2di&,
                    unsigned int) override {}
    bool on = true;
};

typedef std::vector<std::string> Heard;

class FullScreenControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (quarn::u32 id : {6u, 7u, 8u, 10u, 11u, 12u})
            bus.attach(id, &recorder);
        bus.update(0.f);
    }
    // A layer of the variant on this test's bus and clock.
    void make(int variant) {
        BaseFullScreenControl::Clock clock = [this] { return now; };
        if (variant == 2)
            layer.reset(new FullScreenControl2(&bus, clock));
        else
            layer.reset(new FullScreenControl1(&bus, clock));
        recorder.heard.clear();
    }
    static position2d<short> at(int x, int y) { return position2d<short>(short(x), short(y)); }
    void down(int x, int y, int id = 0) { layer->touchBegan(at(x, y), id); }
    void move(int x, int y, int id = 0) { layer->touchMoved(at(x, y), id); }
    void up(int x, int y, int id = 0) { layer->touchEnded(at(x, y), id); }
    // The frame after ms more: the layer's classification, and what it raised.
    Heard frame(quarn::u32 ms = 0) {
        now += ms;
        layer->Update();
        Heard out;
        out.swap(recorder.heard);
        return out;
    }

    EventManager bus;
    CGestureRecorder recorder;
    std::unique_ptr<BaseFullScreenControl> layer;
    quarn::u32 now = 10000;
};

TEST_F(FullScreenControlTest, AQuickTouchTapsAtItsStartWhateverItsMovementAndASlowFlickOnlyInTheSecondVariant) {
    struct SCase {
        int variant;
        int movedPx;
        quarn::u32 lifeMs;
        Heard expected;
    };
    const SCase cases[] = {
        // The first variant drops every ended touch with a release.
        {1, 5, 150, {"8 100 200", "12"}},
        {1, 15, 150, {"8 100 200", "12"}},
        {1, 15, 199, {"8 100 200", "12"}},
        {2, 15, 150, {"8 100 200"}},
        // 300 ms for 15 pixels: 0.05 pixels a millisecond.
        {2, 15, 300, {"8 100 200"}},
        // Not quick in the first variant: the moved touch is only dropped.
        {1, 15, 300, {"12"}},
        // Fast enough (0.2) not to tap; the second variant drops an unbound touch silently.
        {2, 60, 300, {}},
    };
    for (const SCase& c : cases) {
        make(c.variant);
        down(100, 200);
        now += c.lifeMs;
        up(100 + c.movedPx, 200);
        EXPECT_EQ(c.expected, frame()) << "variant " << c.variant << ", " << c.movedPx << " px in " << c.lifeMs << " ms";
        EXPECT_TRUE(layer->Touches().empty());
    }
}

TEST_F(FullScreenControlTest, ADoubleTapIsSwallowedOnceAndTheMemoryIsThenClear) {
    make(1);
    down(300, 300);
    now += 50;
    up(300, 300);
    EXPECT_EQ(Heard({"8 300 300", "12"}), frame());
    EXPECT_EQ(10050u, layer->GetLastTapTime());
    // 300 ms after the first one's end, 10 pixels away.
    now += 250;
    down(310, 290);
    now += 50;
    up(310, 290);
    EXPECT_EQ(Heard({"12"}), frame());
    EXPECT_EQ(0u, layer->GetLastTapTime());
    now += 20;
    down(310, 290);
    now += 20;
    up(310, 290);
    EXPECT_EQ(Heard({"8 310 290", "12"}), frame());

    // At 400 ms, or 15 pixels off, the memory no longer swallows.
    now += 400;
    down(310, 290);
    up(310, 290);
    EXPECT_EQ(Heard({"8 310 290", "12"}), frame());
    now += 100;
    down(325, 290);
    up(325, 290);
    EXPECT_EQ(Heard({"8 325 290", "12"}), frame());
}

TEST_F(FullScreenControlTest, AStillFingerHoldsAfter500MsAndItsLaterMovesAreIgnored) {
    for (int variant : {1, 2}) {
        make(variant);
        down(400, 100);
        EXPECT_EQ(Heard(), frame(250));
        EXPECT_EQ(Heard(), frame(250));
        // The first variant drops every ended touch with a release; the
        // second only gesture-bound drags and two-finger touches.
        EXPECT_EQ(variant == 1 ? Heard({"10 400 100", "12"}) : Heard({"10 400 100"}), frame(1)) << variant;
        EXPECT_TRUE(layer->Touches().empty());
        move(480, 100);
        EXPECT_EQ(Heard(), frame(33));
        // The slot stays taken until the finger lifts.
        down(50, 50);
        EXPECT_TRUE(layer->Touches().empty());
        up(480, 100);
        down(50, 50);
        EXPECT_EQ(1u, layer->Touches().size());
    }
}

TEST_F(FullScreenControlTest, OneFingerScrollsInStepsPastTenPixelsOrDragsForAnAreaCursor) {
    make(1);
    down(100, 100);
    move(125, 100);
    EXPECT_EQ(Heard({"6 25 0"}), frame(33));
    move(133, 100);
    EXPECT_EQ(Heard(), frame(33));
    move(136, 103);
    EXPECT_EQ(Heard({"6 11 3"}), frame(33));
    // Past the hold time a bound drag keeps scrolling.
    now += 600;
    move(136, 120);
    EXPECT_EQ(Heard({"6 0 17"}), frame(33));
    up(136, 120);
    EXPECT_EQ(Heard({"12"}), frame(33));

    CTargetAreaCursor cursor;
    layer->SetSelection(&cursor);
    down(100, 100);
    move(130, 90);
    EXPECT_EQ(Heard({"11 100 100 30 -10"}), frame(33));
    move(150, 90);
    EXPECT_EQ(Heard({"11 100 100 50 -10"}), frame(33));

    // The second variant always drags from where the finger came down.
    make(2);
    down(100, 100);
    move(130, 100);
    EXPECT_EQ(Heard({"11 100 100 30 0"}), frame(33));
    move(160, 120);
    EXPECT_EQ(Heard({"11 100 100 60 20"}), frame(33));
    up(160, 120);
    EXPECT_EQ(Heard({"12"}), frame(33));
}

TEST_F(FullScreenControlTest, TwoFingersDragARectangleInTheFirstVariantAndScrollByHalfTheirMovementInTheSecond) {
    make(1);
    down(100, 100);
    move(130, 100);
    EXPECT_EQ(Heard({"6 30 0"}), frame(33));
    down(300, 250, 1);
    // The scrolling finger is released first; then one drag a frame.
    EXPECT_EQ(Heard({"12", "11 130 100 170 150"}), frame(33));
    move(320, 260, 1);
    EXPECT_EQ(Heard({"11 130 100 190 160"}), frame(33));
    up(320, 260, 1);
    up(130, 100);
    EXPECT_EQ(Heard({"12", "12"}), frame(33));

    make(2);
    down(100, 100);
    down(300, 300, 1);
    move(112, 100);
    move(314, 302, 1);
    EXPECT_EQ(Heard({"6 13 1"}), frame(33));
    // Each finger starts again from where it is.
    move(100, 100);
    move(300, 300, 1);
    EXPECT_EQ(Heard({"6 -13 -1"}), frame(33));
    up(100, 100);
    up(300, 300, 1);
    EXPECT_EQ(Heard({"7", "7"}), frame(33));
}

TEST_F(FullScreenControlTest, EndedAndLongStillTouchesAreDroppedWithTheirRelease) {
    // A touch that ends while another moves is not classified.
    make(1);
    down(100, 100);
    down(500, 500, 1);
    up(500, 500, 1);
    move(140, 100);
    EXPECT_EQ(Heard({"6 40 0", "12"}), frame(33));
    // A scrolling finger that lies still for more than 4000 ms, still down.
    EXPECT_EQ(Heard(), frame(3967));
    EXPECT_EQ(Heard({"12"}), frame(1));
    EXPECT_TRUE(layer->Touches().empty());
    EXPECT_TRUE(layer->IsFirstTouchDown());

    make(2);
    down(100, 100);
    move(140, 100);
    EXPECT_EQ(Heard({"11 100 100 40 0"}), frame(33));
    // Its drag runs from where it came down, so it stays a drag until dropped.
    EXPECT_EQ(Heard({"11 100 100 40 0"}), frame(3967));
    EXPECT_EQ(Heard({"11 100 100 40 0", "12"}), frame(1));
}

TEST_F(FullScreenControlTest, AnyOtherIdTakesTheSecondSlotUntilAnEndForIdOneAndResetKeepsTheSlots) {
    make(1);
    down(10, 10, 2);
    down(20, 20, 3);
    ASSERT_EQ(1u, layer->Touches().size());
    EXPECT_EQ(2, layer->Touches()[0].m_id);
    // Its own end finds it by id but frees no slot.
    up(12, 10, 2);
    EXPECT_EQ(Heard({"8 10 10", "12"}), frame(33));
    down(20, 20, 3);
    EXPECT_TRUE(layer->Touches().empty());
    up(0, 0, 1);
    down(20, 20, 3);
    EXPECT_EQ(1u, layer->Touches().size());

    // Reset: one release, no touches, no tap memory, the slots as they were.
    down(30, 30);
    layer->ResetTouch();
    EXPECT_EQ(Heard({"12"}), frame());
    EXPECT_TRUE(layer->Touches().empty());
    EXPECT_EQ(0u, layer->GetLastTapTime());
    EXPECT_TRUE(layer->IsFirstTouchDown());
    EXPECT_TRUE(layer->IsSecondTouchDown());
    // Disabling (and so deleting) the layer raises its release.
    layer.reset();
    EXPECT_EQ(Heard({"12"}), recorder.heard);
}

} // namespace
