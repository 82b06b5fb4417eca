// The full-screen gesture layer: taps and double taps by time and place,
// the 10-pixel threshold before a finger scrolls, the scroll's release, and
// a pinch that zooms without tapping.
#include "CameraFixture.h"

#include "Interface/Camera/CFullScreenGestures.h"

#include "quarn/core/Timer.h"

using quarn::core::position2d;

namespace kvcamera {
namespace {

// The timer takes a plain function, which cannot reach a fixture's members, so the time lives in a
// static that tests change through this reference. It outlasts a test, hence the reset in SetUp.
quarn::u32& gestureNow() {
    static quarn::u32 now = 0;
    return now;
}
quarn::u32 gestureClock() { return gestureNow(); }

class CPayloadRecorder : public IEventRecv {
public:
    void onEvent(const IEvent* event, const EventManager*) override {
        std::string line = std::to_string(event->GetId());
        // The release is noted by its id alone. The cast below holds because SetUp attaches just
        // three other ids, all with a pair as payload; attaching an event of another type would
        // break it.
        if (event->GetId() != ECE_SCROLL_RELEASE) {
            const SPairEvent* pair = static_cast<const SPairEvent*>(event);
            line += " " + std::to_string(pair->a) + " " + std::to_string(pair->b);
        }
        heard.push_back(line);
    }
    std::vector<std::string> heard;
};

class FullScreenGesturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        gestureNow() = 5000;
        quarn::os::Timer::setRealTimeSource(&gestureClock);
        for (quarn::u32 id : {quarn::u32(ECE_SCROLL), quarn::u32(ECE_SCROLL_RELEASE), quarn::u32(ECE_SINGLE_TAP),
                              quarn::u32(ECE_DOUBLE_TAP)})
            bus.attach(id, &heard);
        bus.update(0.f);
        gestures.SetCamera(&camera);
        // The height divides a pinch's change in pixels: 80 pixels on a 600-pixel screen change
        // the zoom by 80/600.
        gestures.SetScreenHeight(600);
    }
    // The time source is global, so without this later tests would run on the frozen clock.
    void TearDown() override { quarn::os::Timer::setRealTimeSource(nullptr); }
    static position2d<short> at(int x, int y) { return position2d<short>(short(x), short(y)); }
    // The clock moves before the touch and stands still during it, so laterMs is exactly the gap
    // since the previous tap.
    void tap(int x, int y, quarn::u32 laterMs) {
        gestureNow() += laterMs;
        gestures.touchBegan(at(x, y), 0);
        gestures.touchEnded(at(x, y), 0);
    }
    std::vector<std::string> take() {
        bus.update(0.f);
        std::vector<std::string> out;
        out.swap(heard.heard);
        return out;
    }

    EventManager bus;
    CPayloadRecorder heard;
    CGameCamera camera;
    CFullScreenGestures gestures{&bus};
};

TEST_F(FullScreenGesturesTest, TapsAndDoubleTaps) {
    // Each row builds on the tap before it. The second is 200 ms later and about 11 pixels away,
    // so it doubles; the fourth is 30 pixels away, and the fifth is at the same place but 400 ms
    // later.
    struct Case {
        int x, y;
        quarn::u32 laterMs;
        const char* heard;
    } cases[] = {
        {100, 100, 0, "8 100 100"},
        {110, 105, 200, "10 110 105"}, // within 300 ms and 20 pixels
        {110, 105, 100, "8 110 105"},  // a double tap starts over
        {140, 105, 100, "8 140 105"},  // too far
        {140, 105, 400, "8 140 105"},  // too late
    };
    for (const Case& c : cases) {
        tap(c.x, c.y, c.laterMs);
        EXPECT_EQ(std::vector<std::string>{c.heard}, take()) << c.x << "," << c.laterMs;
    }
}

TEST_F(FullScreenGesturesTest, AFingerScrollsPastTenPixelsAndNeverTaps) {
    gestures.touchBegan(at(300, 300), 0);
    // Exactly 10 pixels on both axes, which is still not a scroll.
    gestures.touchMoved(at(310, 290), 0);
    EXPECT_TRUE(take().empty());
    gestures.touchMoved(at(311, 290), 0);
    gestures.touchMoved(at(311, 250), 0);
    gestures.touchEnded(at(311, 250), 0);
    // The first scroll reports 1, the step from the last position, and not the 11 pixels since the
    // touch began.
    const std::vector<std::string> expected = {"6 1 0", "6 0 -40", "7"};
    EXPECT_EQ(expected, take());
}

TEST_F(FullScreenGesturesTest, TwoFingersZoomTheCameraWithoutTapping) {
    camera.m_zoom = 0.25f;
    gestures.touchBegan(at(400, 300), 0);
    gestures.touchBegan(at(600, 300), 1);
    // Under ten pixels of change nothing zooms.
    gestures.touchMoved(at(405, 300), 0);
    EXPECT_FLOAT_EQ(0.25f, camera.m_zoom);
    // Closer together: zoom out, to its end at most.
    gestures.touchMoved(at(480, 300), 0);
    // The fingers were 200 apart and are now 120. The change of 80 counts from 200, not from the
    // 195 of the ignored move, so small steps add up instead of being lost.
    EXPECT_NEAR(0.25f - 80.f / 600.f, camera.m_zoom, 1e-5f);
    gestures.touchMoved(at(599, 300), 0);
    EXPECT_FLOAT_EQ(0.f, camera.m_zoom);
    // Apart: zoom in, to its end at most.
    gestures.touchMoved(at(0, 300), 0);
    // The distance grew from 1 to 600 with the move before and reaches 1000 here, more than enough
    // to hit the upper end.
    gestures.touchMoved(at(1000, 300), 1);
    EXPECT_FLOAT_EQ(1.f, camera.m_zoom);
    gestures.touchEnded(at(0, 300), 0);
    gestures.touchEnded(at(1000, 300), 1);
    EXPECT_TRUE(take().empty());
}

} // namespace
} // namespace kvcamera
