#include "Interface/Hud/CAchievementToast.h"
#include "Interface/Hud/CMinimapPings.h"
#include "Interface/Hud/CObjectiveArrowPointer.h"
#include "Interface/Hud/CObjectivesDisplay.h"

#include "Interface/CSprite.h"
#include "support/CGameLogCapture.h"
#include "writers/SpriteSheet.h"

#include "quarn/io/file/IReadFile.h"
#include "quarn/io/fileFactories.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using quarn::core::vector2df;
using quarn::core::vector3df;

namespace {

// A ping sheet: animations 0 to 2, each one anim-frame of one tick, so a
// ping plays in one update.
std::vector<unsigned char> pingSheet() {
    kvwriters::SSpriteSheet s;
    s.modules.push_back({254, 0, 0xFF00FF00u, 0, 0, 8, 8});
    s.fmodules.push_back({0, 0, 0, 0});
    s.frames.push_back({1, 0, 0});
    for (uint16_t a = 0; a < 3; ++a) {
        s.aframes.push_back({0, 1, 0, 0, 0});
        s.anims.push_back({1, a});
    }
    return kvwriters::writeSpriteSheet(s);
}

} // namespace

class MinimapPingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_bytes = pingSheet();
        quarn::io::IReadFile* file =
            quarn::io::createMemoryReadFile(m_bytes.data(), long(m_bytes.size()), "rts_interface.bsprite", false);
        ASSERT_EQ(m_sheet.LoadSpriteData(file), 0);
        ASSERT_EQ(m_sheet.GetAnimCount(), 3);
        file->drop();
        m_pings.SetSheet(&m_sheet);
        m_pings.SetLookups(
            [this](int id, vector3df& at) {
                if (id != 7)
                    return false;
                at = vector3df(70, 0, 0);
                return true;
            },
            [this](int id, vector3df& at) {
                if (id != m_objectId)
                    return false;
                at = m_objectAt;
                return true;
            });
    }
    // Active flags of a slot over n updates of 100 ms.
    std::vector<int> run(int slot, int n) {
        std::vector<int> active;
        for (int i = 0; i < n; ++i) {
            m_pings.Update(100);
            active.push_back(m_pings.GetPings()[size_t(slot)].active ? 1 : 0);
        }
        return active;
    }

    std::vector<unsigned char> m_bytes;
    CSprite m_sheet;
    CMinimapPings m_pings;
    int m_objectId = 30;
    vector3df m_objectAt = vector3df(300, 0, 0);
};

TEST_F(MinimapPingsTest, StartDelayRepeatDelayAndRepeats) {
    // Start delay 1: active on the next update, then plays once.
    int slot = m_pings.AddMinimapPing(-1, vector3df(1, 2, 3), CMinimapPings::PING_RED, 0, 1, 1);
    EXPECT_EQ(slot, 0) << "the level starts with one empty slot";
    EXPECT_FALSE(m_pings.GetPings()[0].active);
    EXPECT_EQ(run(0, 4), (std::vector<int>{1, 0, 0, 0}));

    // No start delay: active at once; a 250 ms repeat delay, two plays.
    slot = m_pings.AddMinimapPing(-1, vector3df(), CMinimapPings::PING_GREEN, 250, 0, 2);
    EXPECT_EQ(slot, 0) << "the finished slot is reused";
    EXPECT_TRUE(m_pings.GetPings()[0].active);
    EXPECT_EQ(run(0, 7), (std::vector<int>{0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(m_pings.GetPings()[0].repeatDelay, 0);

    // Repeats 0: forever. A second ping while it waits takes a new slot.
    slot = m_pings.AddMinimapPing(-1, vector3df(), CMinimapPings::PING_WHITE, 100, 0, 0);
    EXPECT_EQ(run(0, 6), (std::vector<int>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(m_pings.AddMinimapPing(-1, vector3df(), CMinimapPings::PING_WHITE, 0, 500, 1), 1);
    EXPECT_EQ(m_pings.GetPings().size(), 2u);
}

TEST_F(MinimapPingsTest, PingsFindWayPointsAndFollowObjectsUntilTheyAreGone) {
    CGameLogCapture log;
    EXPECT_EQ(m_pings.AddMinimapPing(99, vector3df(), 0, 0, 0, 1), -1);
    EXPECT_TRUE(log.contains("MinimapPing: nothing found with id 99"));

    const int wayPoint = m_pings.AddMinimapPing(7, vector3df(), 0, 0, 5000, 1);
    EXPECT_EQ(m_pings.GetPings()[size_t(wayPoint)].position, vector3df(70, 0, 0));
    EXPECT_EQ(m_pings.GetPings()[size_t(wayPoint)].followedId, 0);

    const int object = m_pings.AddMinimapPing(30, vector3df(), 0, 1000, 0, 0);
    EXPECT_NE(object, wayPoint);
    EXPECT_EQ(m_pings.GetPings()[size_t(object)].followedId, 30);
    m_objectAt = vector3df(310, 5, 0);
    m_pings.Update(16);
    EXPECT_EQ(m_pings.GetPings()[size_t(object)].position, vector3df(310, 5, 0));
    // Gone: the ping stops for good.
    m_objectId = -5;
    for (int i = 0; i < 30; ++i)
        m_pings.Update(100);
    const CMinimapPings::MINIMAP_PING& stopped = m_pings.GetPings()[size_t(object)];
    EXPECT_FALSE(stopped.active);
    EXPECT_EQ(stopped.countdown, 0);
    EXPECT_EQ(stopped.repeatDelay, 0);
}

// --- Objective arrows.

TEST(ObjectiveArrows, ArrowsStandOnTheEdgeAndPointAlongTheirLine) {
    // Small screen 480 x 320: the centre is (240, 160).
    const vector2df c(240, 160);
    // Straight below: angle 270, so the cell is drawn turned by 360, that
    // is unturned. The edge from (426, 320) back to (24, 268) comes before
    // the bottom edge y = 268 in the polyline: the arrow stands on it.
    EXPECT_FLOAT_EQ(CObjectiveArrowPointer::Angle(c, vector2df(240, 900)), 270.f);
    vector2df at = CObjectiveArrowPointer::Place(c, vector2df(240, 900), false);
    EXPECT_NEAR(at.X, 240.f, 1e-3f);
    EXPECT_NEAR(at.Y, 320.f - 186.f * 52.f / 402.f, 1e-3f);
    struct {
        vector2df target;
        float angle;
    } const angles[] = {
        {{240, -100}, 90.f}, {{-100, 160}, 0.f}, {{900, 160}, 180.f}, {{140, 60}, 45.f}, {{340, 260}, 225.f},
        {{340, 60}, 135.f},  {{140, 260}, 315.f},
    };
    for (const auto& a : angles)
        EXPECT_NEAR(CObjectiveArrowPointer::Angle(c, a.target), a.angle, 1e-3f) << a.target.X << "," << a.target.Y;
    // Left: the left edge x = 24. Up: the top edge y = 34.
    at = CObjectiveArrowPointer::Place(c, vector2df(-500, 160), false);
    EXPECT_NEAR(at.X, 24.f, 1e-3f);
    at = CObjectiveArrowPointer::Place(c, vector2df(240, -500), false);
    EXPECT_NEAR(at.Y, 34.f, 1e-3f);
    // On screen, inside the polyline: at the target itself.
    at = CObjectiveArrowPointer::Place(c, vector2df(200, 150), false);
    EXPECT_EQ(at, vector2df(200, 150));
    // The large screen's polyline.
    at = CObjectiveArrowPointer::Place(vector2df(320, 240), vector2df(320, 2000), true);
    EXPECT_NEAR(at.Y, 480.f - 319.f * 78.f / 603.f, 1e-3f);
    // Beside that edge, the bottom one.
    at = CObjectiveArrowPointer::Place(vector2df(500, 240), vector2df(1000, 2000), true);
    EXPECT_GT(at.Y, 402.f - 1e-3f);

    // Kinds 7 and up use the same cells; cells three a row.
    EXPECT_EQ(CObjectiveArrowPointer::Cell(4, false), quarn::core::rect<int>(33, 40, 66, 80));
    EXPECT_EQ(CObjectiveArrowPointer::Cell(11, true), quarn::core::rect<int>(66, 80, 132, 160));
    EXPECT_EQ(CObjectiveArrowPointer::Destination(600, false), quarn::core::rect<int>(-16, -47, 16, -7));
    EXPECT_EQ(CObjectiveArrowPointer::Destination(0, true), quarn::core::rect<int>(-33, -80, 33, 0));
}

// --- The achievement toast.

TEST(AchievementToast, TheToastSlowsPlayInItsFirstSecondAndAHalf) {
    CAchievementToast toast;
    toast.Queue(5);
    toast.Update(16, 1.f, false, false);
    ASSERT_TRUE(toast.IsNoticeShown());
    EXPECT_EQ(toast.GetToastAchievement(), 5);
    toast.Update(16, 1.f, true, false);
    ASSERT_TRUE(toast.IsToastOpen());
    EXPECT_FLOAT_EQ(toast.GetGameSpeed(), 0.9f) << "at 13000";
    // 100 ms frames: each frame's speed is the toast time's at its start,
    // falling from 0.9 toward a tenth; presses are ignored meanwhile.
    float previous = toast.GetGameSpeed();
    int frames = 0;
    while (toast.GetToastTimer() > 11500.f) {
        const float T = toast.GetToastTimer();
        // Pressed only while the frame ends inside the first 1.5 s.
        toast.Update(100, 1.f, false, T - 100.f > 11500.f);
        EXPECT_TRUE(toast.IsToastOpen()) << "locked for 1.5 s";
        EXPECT_NEAR(toast.GetGameSpeed(), std::fmin((T - 11500.f) * 0.9f / 1500.f + 0.1f, 0.9f), 1e-5f) << T;
        EXPECT_LE(toast.GetGameSpeed(), previous);
        previous = toast.GetGameSpeed();
        ++frames;
    }
    EXPECT_EQ(frames, 15);
    EXPECT_LT(toast.GetGameSpeed(), 0.16f);
    EXPECT_GE(toast.GetGameSpeed(), 0.1f);
    toast.Update(100, 1.f, false, false);
    EXPECT_LT(toast.GetGameSpeed(), 0.16f) << "slow until it closes";
    toast.Update(100, 1.f, false, true);
    EXPECT_FALSE(toast.IsToastOpen()) << "a press after 1.5 s closes it";
    EXPECT_FLOAT_EQ(toast.GetGameSpeed(), 1.f);

    // In multiplayer the speed stays.
    CAchievementToast online(true);
    online.Queue(1);
    online.Update(16, 1.f, false, false);
    online.Update(16, 1.f, true, false);
    online.Update(100, 1.f, false, false);
    EXPECT_FLOAT_EQ(online.GetGameSpeed(), 1.f);
}

TEST(AchievementToast, ThePauseMenuCutsAnOpenToastShort) {
    CAchievementToast toast;
    toast.CutShort();
    EXPECT_FALSE(toast.IsToastOpen()) << "nothing to cut";
    toast.Queue(1);
    toast.Update(16, 1.f, false, false);
    toast.Update(16, 1.f, true, false);
    toast.Update(500, 1.f, false, false);
    toast.Update(16, 1.f, false, false);
    ASSERT_LT(toast.GetGameSpeed(), 0.9f);
    toast.Queue(2);
    toast.CutShort();
    EXPECT_FLOAT_EQ(toast.GetGameSpeed(), 1.f);
    EXPECT_LT(toast.GetToastTimer(), 0.f);
    // Still locked by time, it ends on the next update all the same, which
    // announces the next achievement without a closing time.
    toast.Update(16, 1.f, false, false);
    EXPECT_FALSE(toast.IsToastOpen());
    EXPECT_TRUE(toast.IsNoticeShown());
    EXPECT_EQ(2, toast.GetToastAchievement());
}

TEST(AchievementToast, AnAchievementQueuedDuringAToastIsAnnouncedOnlyAfterIt) {
    CAchievementToast toast;
    toast.Queue(1);
    toast.Update(16, 1.f, false, false);
    toast.Update(16, 1.f, true, false);
    ASSERT_TRUE(toast.IsToastOpen());
    toast.Queue(2);
    int frame = 0;
    for (; frame < 2000 && toast.GetToastAchievement() != 2; ++frame) {
        toast.Update(50, 1.f, false, false);
        if (toast.GetToastAchievement() == 2) {
            EXPECT_FALSE(toast.IsToastOpen());
        }
        if (toast.IsToastOpen()) {
            EXPECT_FALSE(toast.IsNoticeShown());
        }
    }
    EXPECT_EQ(toast.GetToastAchievement(), 2);
    EXPECT_TRUE(toast.IsNoticeShown());
    // 13 s of toast: it ends below 3000, then its closing time runs out.
    EXPECT_GE(frame * 50, 13000 - 50);

    // An unanswered notice goes after 3.5 s of real time, at any game speed.
    CAchievementToast slow;
    slow.Queue(3);
    slow.Update(16, 0.5f, false, false);
    int shown = 0;
    while (slow.IsNoticeShown() && shown < 1000) {
        slow.Update(10, 0.5f, false, false);
        ++shown;
    }
    EXPECT_NEAR(shown * 10, 1750, 20) << "3499 ms at half speed";
}

// --- The objectives list.

namespace {

using O = CObjectivesDisplay::SObjective;
int menu(int entry) { return (1 << 10) | entry; }

} // namespace

TEST(ObjectivesDisplay, HeadersPrecedeGroupsAndTheCompletedOnes) {
    const quarn::core::rect<short> area(100, 50, 900, 450);
    const int tile = 40;
    // One line of text is 20 pixels high; text 9 wraps to 88 (2.2 tiles).
    const auto measure = [](int textId, int) { return textId == 9 ? 88 : 20; };

    CObjectivesDisplay::SLayout none = CObjectivesDisplay::Layout({}, area, tile, 1024, measure);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.contentHeight, 0);
    EXPECT_EQ(none.minScroll, 0);

    // One active primary objective: header 104 and one tile, centred.
    CObjectivesDisplay::SLayout one = CObjectivesDisplay::Layout({O{3, 0, 1}}, area, tile, 1024, measure);
    ASSERT_EQ(one.rows.size(), 2u);
    EXPECT_EQ(one.rows[0].header, menu(104));
    EXPECT_EQ(one.rows[1].height, tile);
    EXPECT_EQ(one.contentHeight, 2 * tile + tile / 4);
    EXPECT_EQ(one.viewHeight, 390);
    EXPECT_EQ(CObjectivesDisplay::FirstRowY(one, -30), (390 - 90) / 2) << "a short list ignores the scroll";
    EXPECT_EQ(one.textWidth, (3 * 800 - 150) / 4);

    // The level's sorted list is walked from its end: the active one
    // (added last) first, then the completed one under its header; then
    // the secondary group. The wrapped text takes three tiles.
    const std::vector<O> list = {O{8, 0, 0}, O{7, 2, 1}, O{9, 0, 1}};
    CObjectivesDisplay::SLayout many = CObjectivesDisplay::Layout(list, area, tile, 800, measure);
    std::vector<int> headers, objectives, heights;
    for (const CObjectivesDisplay::SRow& r : many.rows) {
        headers.push_back(r.header);
        objectives.push_back(r.objective);
        heights.push_back(r.height);
    }
    EXPECT_EQ(headers, (std::vector<int>{menu(104), -1, menu(107), -1, menu(105), -1}));
    EXPECT_EQ(objectives, (std::vector<int>{-1, 2, -1, 1, -1, 0}));
    EXPECT_EQ(heights, (std::vector<int>{40, 120, 40, 40, 40, 40}));
    EXPECT_EQ(many.contentHeight, 320 + 5 * 10);
    EXPECT_EQ(many.textWidth, (3 * 800 - 180) / 4);
    EXPECT_EQ(many.minScroll, 0);

    // Longer than the view: it scrolls from 0 down to the view minus the content.
    const std::vector<O> long_list(12, O{3, 0, 1});
    CObjectivesDisplay::SLayout tall = CObjectivesDisplay::Layout(long_list, area, tile, 1024, measure);
    EXPECT_EQ(tall.minScroll, 390 - tall.contentHeight);
    EXPECT_EQ(CObjectivesDisplay::FirstRowY(tall, -30), -30);
}

TEST(ObjectivesDisplay, TheScrollStaysBetweenItsLimits) {
    CObjectivesDisplay display(quarn::core::rect<short>(0, 0, 800, 100), std::vector<O>(3, O{1, 0, 1}), 1024);
    EXPECT_FALSE(display.IsEnabled()) << "the tab enables it";
    display.SetScrollPosY(50);
    EXPECT_EQ(display.GetScrollPosY(), 0);
    display.SetScrollPosY(-100000);
    EXPECT_EQ(display.GetScrollPosY(), display.GetMinScroll());
}
