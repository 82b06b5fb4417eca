// The animation player over sheets from the writer: ticks, loops and holds,
// offsets that move the position, anchors on a 1024 x 600 screen and where
// the current state is painted (through a driver that records rectangles).
#include "Interface/CSpriteInstance.h"

#include "Interface/CSprite.h"

#include "support/video/SDriverHolder.h"
#include "writers/SpriteSheet.h"

#include "quarn/core/IDevice.h"
#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/draw2d/C2DDriver.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quarn;
using kvwriters::SSpriteSheet;

namespace {

typedef core::rect<s32> TRect;

// Keeps just the destination of each rectangle drawn, in paint order, so a test can compare where
// things land while source, colours and clip are ignored.
class CRectDriver : public video::CRecordingDriver {
public:
    CRectDriver() : CRecordingDriver(video::SDriverCreationParameters()) {}
    bool draw2DRectangle(const TRect& destination, const TRect&, const video::SColor*, const TRect*) override {
        destinations.push_back(destination);
        return true;
    }
    // Grows for the whole test and is never cleared, so an expected list has to cover each paint
    // call made since the fixture was built.
    std::vector<TRect> destinations;
};

// Animation 0: anim-frames of 2 and 3 ticks with x offsets 0 and 4;
// animation 1: one anim-frame that holds (duration 0); animation 2:
// offsets 0, 4, 8. Frame 0 is a 4 x 4 fill; frames 1 and 2 end in anchor
// markers at (5, 0) and (-3, 7).
SSpriteSheet playerSheet() {
    SSpriteSheet s;
    s.modules = {{254, 0, 0xFFFFFFFFu, 0, 0, 4, 4}, {253, 0, 0, 0, 0, 0, 0}};
    s.fmodules = {{0, 0, 0, 0}, {0, 0, 1, 1}, {1, 0, 5, 0}, {0, 0, 2, 2}, {1, 0, -3, 7}};
    // Each frame gives a count and then its first entry in fmodules: {2, 3, 0} takes entries 3 and
    // 4, the fill at (2, 2) and the marker at (-3, 7).
    s.frames = {{1, 0, 0}, {2, 1, 0}, {2, 3, 0}};
    s.aframes = {{0, 2, 0, 0, 0}, {0, 3, 0, 4, 0}, {0, 0, 0, 0, 0},
                 {0, 1, 0, 0, 0}, {0, 1, 0, 4, 0}, {0, 1, 0, 8, 0}, {1, 1, 0, 0, 0}};
    // Count first, then the first anim-frame: {3, 3} runs over entries 3 to 5. Animation 3 is the
    // last entry alone, which shows the anchored frame 1 for one tick.
    s.anims = {{2, 0}, {1, 2}, {3, 3}, {1, 6}};
    return s;
}

class Player : public ::testing::Test {
protected:
    Player() : sprite(driver.get()) {
        const std::vector<unsigned char> bytes = kvwriters::writeSpriteSheet(playerSheet());
        io::IReadFile* file = io::createMemoryReadFile(bytes.data(), long(bytes.size()), "player.bsprite", false);
        // EXPECT rather than ASSERT, because ASSERT macros return from the function and cannot be
        // used in a constructor. A failed load is reported, but the test body still runs.
        EXPECT_EQ(0, sprite.LoadSprite(file, {}));
        file->drop();
    }
    // Advances the animation alone through UpdateAnim; tests that check position bookkeeping call
    // Update instead.
    void ticks(CSpriteInstance& p, int count) {
        for (int i = 0; i < count; ++i)
            p.UpdateAnim();
    }

    // Has to stay declared before sprite: members are built in declaration order, and sprite's
    // initializer already needs driver.get().
    video::SDriverHolder<CRectDriver> driver{new CRectDriver()};
    CSprite sprite;
};

TEST_F(Player, NonLoopingAnimationsHoldOnTheirLastTickAndLoopingOnesWrap) {
    CSpriteInstance once(0, 0, &sprite);
    // The 2 + 3 ticks give five states, so four updates from the first reach the last: (0, 1), (1,
    // 0), (1, 1), (1, 2) as anim-frame and tick.
    ticks(once, 4);
    EXPECT_EQ(1, once.m_aframe);
    EXPECT_EQ(2, once.m_tick);
    EXPECT_TRUE(once.IsAnimEnded());
    ticks(once, 3);
    EXPECT_EQ(1, once.m_aframe) << "held";
    EXPECT_EQ(2, once.m_tick);

    CSpriteInstance looping(0, 0, &sprite);
    looping.m_flags = CSpriteInstance::FLAG_LOOP;
    ticks(looping, 4);
    EXPECT_TRUE(looping.IsAnimEnded());
    // The fifth update leaves the last state, so a loop ends on its final tick and not on the
    // wrap.
    looping.UpdateAnim();
    EXPECT_EQ(0, looping.m_aframe);
    EXPECT_EQ(0, looping.m_tick);
    EXPECT_FALSE(looping.IsAnimEnded());

    CSpriteInstance held(0, 0, &sprite);
    held.SetAnim(1, false);
    ticks(held, 10);
    EXPECT_EQ(0, held.m_aframe) << "a duration of 0 holds";
    EXPECT_EQ(0, held.m_tick);

    CSpriteInstance lone;
    lone.UpdateAnim();
    EXPECT_EQ(-1, lone.GetCurrentFrameAnim()) << "no sprite: nothing moves";
}

TEST_F(Player, SetAnimRewindsOnlyOnAChangeOrWhenForced) {
    CSpriteInstance p(0, 0, &sprite);
    // Three ticks stop at anim-frame 1, tick 1, away from the start, so an unwanted rewind would
    // show.
    ticks(p, 3);
    p.SetAnim(0, false);
    EXPECT_EQ(1, p.m_aframe);
    EXPECT_EQ(1, p.m_tick);
    p.SetAnim(0, true);
    EXPECT_EQ(0, p.m_aframe);
    EXPECT_EQ(0, p.m_tick);
    EXPECT_EQ(-1, p.m_lastAFrame);
}

TEST_F(Player, FollowedOffsetsMoveThePositionAndFrozenPlayersStayPut) {
    CSpriteInstance p(100, 10, &sprite);
    p.m_flags = CSpriteInstance::FLAG_FOLLOW_OFFSETS | CSpriteInstance::FLAG_LOOP;
    p.SetAnim(2, false);
    std::vector<s32> xs, previous;
    for (int i = 0; i < 6; ++i) {
        p.Update();
        xs.push_back(p.m_x);
        previous.push_back(p.m_prevX);
    }
    // 0 -> 4 -> 8, then the wrap keeps the position and applies offset 0.
    EXPECT_EQ((std::vector<s32>{104, 108, 108, 112, 116, 116}), xs);
    // The previous position is the one held before each update, so this list is the other one
    // shifted by one step, starting at 100.
    EXPECT_EQ((std::vector<s32>{100, 104, 108, 108, 112, 116}), previous);

    CSpriteInstance mirrored(100, 10, &sprite);
    mirrored.m_flags = CSpriteInstance::FLAG_FOLLOW_OFFSETS | CSprite::FLAG_MIRROR_X;
    mirrored.SetAnim(2, false);
    mirrored.Update();
    // The step from offset 0 to 4 is subtracted: 100 - 4 = 96.
    EXPECT_EQ(96, mirrored.m_x) << "mirrored offsets move the other way";

    CSpriteInstance frozen(7, 8, &sprite);
    frozen.m_flags = CSpriteInstance::FLAG_FROZEN;
    // Moved by hand after construction, so a position copied into m_prevX by Update would show up
    // as 20.
    frozen.m_x = 20;
    frozen.Update();
    EXPECT_EQ(0, frozen.m_prevX) << "no position bookkeeping";
    EXPECT_EQ(0, frozen.m_tick) << "no tick";
}

TEST_F(Player, AnchoredFramesSitByTheSignsOfTheirMarker) {
    CSpriteInstance p(30, 40, &sprite);
    s32 x = -1, y = -1;
    EXPECT_FALSE(p.ComputeFrameXY(0, x, y));
    EXPECT_EQ(-1, x) << "not anchored: nothing written";
    ASSERT_TRUE(p.ComputeFrameXY(1, x, y));
    // The marker (5, 0) has a positive x, which picks the right edge, and a zero y, which picks
    // the middle, 600 / 2. In frame 2, -3 picks the left edge and 7 the bottom.
    EXPECT_EQ(1024, x);
    EXPECT_EQ(300, y);
    ASSERT_TRUE(p.ComputeFrameXY(2, x, y));
    EXPECT_EQ(0, x);
    EXPECT_EQ(600, y);
    EXPECT_TRUE(p.GetRectFModuleX(x, 1, 0, 0));
    // The anchor in x goes in and the module's own offset is added: 1024 + 1 here, 600 + 2 for y
    // below.
    EXPECT_EQ(1025, x);
    EXPECT_TRUE(p.GetRectFModuleY(y, 2, 0, 0));
    EXPECT_EQ(602, y);
    core::rect<s16> r;
    EXPECT_TRUE(p.GetFrameRect(r, 1, 0));
    EXPECT_EQ(core::rect<s16>(1025, 301, 1029, 305), r);

    EXPECT_FALSE(p.PaintFrame(0, 0, 255, 0, 0));
    // Anchor (0, 600), module offset (2, 2) and the passed (10, -10) add up to (12, 592). The
    // refused call before it records no rectangle.
    EXPECT_TRUE(p.PaintFrame(2, 0, 255, 10, -10));
    p.Paint(); // animation 0 shows frame 0, which has no anchor: at (30, 40)
    p.SetAnim(3, false);
    p.Paint(); // frame 1, anchored
    // State is set directly here: with the tick at -1, m_anim is read as a module number, and once
    // that is -1 too, m_aframe is read as a frame number.
    p.m_tick = -1;
    p.m_anim = 0;
    p.PaintAnimOnScreen(1, 2, 255); // static mode: module 0
    p.m_anim = -1;
    p.m_aframe = 0;
    p.PaintAnimOnScreen(3, 4, 255); // static mode: frame 0
    p.m_aframe = -1;
    p.PaintAnimOnScreen(3, 4, 255); // nothing
    EXPECT_EQ((std::vector<TRect>{TRect(12, 592, 16, 596), TRect(30, 40, 34, 44), TRect(1025, 301, 1029, 305),
                                  TRect(1, 2, 5, 6), TRect(3, 4, 7, 8)}),
              driver->destinations);
}

} // namespace
