/*
 * Pins down the number work and the message timing behind the HUD, with plain values and nothing
 * drawn. The bar, icon and supply tests call static functions and compare the results with worked
 * figures, so they need no set-up. The message tests build their own objects, and time passes in
 * the queue only through the milliseconds handed to Update, so the number of calls decides what is
 * shown. The tests share no state and can run in any order.
 */
#include "Interface/Hud/CLevelInterfaceNormal.h"
#include "Interface/Hud/CUnitBars.h"
#include "Interface/Hud/ILevelMessage.h"
#include "Interface/Hud/ILevelMessageQueue.h"

#include "support/CGameLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// --- Unit bars.

TEST(UnitBars, HealthRowsByWholePercent) {
    // Pairs stand on both sides of a limit: 0.29 is low and 0.30 medium, 0.69 is high and 0.70
    // full. The step from medium to high is only bracketed, between 0.495 and 0.69.
    struct {
        float fill;
        CUnitBars::E_ROW row;
    } const cases[] = {
        {0.69f, CUnitBars::ROW_HEALTH_HIGH},   {0.70f, CUnitBars::ROW_HEALTH_FULL},
        {0.29f, CUnitBars::ROW_HEALTH_LOW},    {0.30f, CUnitBars::ROW_HEALTH_MEDIUM},
        {0.495f, CUnitBars::ROW_HEALTH_MEDIUM}, {1.f, CUnitBars::ROW_HEALTH_FULL},
        {0.f, CUnitBars::ROW_HEALTH_LOW},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CUnitBars::HealthRow(c.fill), c.row) << c.fill;
}

TEST(UnitBars, ABarIsLeftAlignedInASlotOfItsSizeFactor) {
    // Size factor 0.5 at full health: w = 56 (a multiple of 4), 57 pixels
    // drawn, starting 28 pixels left of the position.
    CUnitBars::SBar bar = CUnitBars::LifeBar(500, 300, CUnitBars::ROW_HEALTH_FULL, 0.5f, 0.5f, 4, 1024);
    EXPECT_EQ(bar.destination, quarn::core::rect<int>(472, 300, 529, 309));
    EXPECT_EQ(bar.source, quarn::core::rect<int>(0, 27, 57, 36));

    // x1 follows the size and not the fill, so a bar keeps its left edge as health drops: at size
    // 1 it is 500 - 112 / 2 = 444 for both fill 1 and fill 0.3. On the small screen it is 500 - 84
    // / 2 = 458.
    struct {
        float fill, size;
        int step, width, screen, x1, sourceTop, height;
    } const cases[] = {
        {1.f, 1.f, 4, 113, 1024, 444, 27, 9},  // 112: whole slot
        {0.3f, 1.f, 4, 33, 1024, 444, 27, 9},  // 33.6 -> 33 -> 32
        {0.3f, 1.f, 0, 34, 1024, 444, 27, 9},  // no step
        {0.9f, 0.5f, 16, 49, 1024, 472, 27, 9}, // the fill never passes the size: 56 -> 48
        {1.f, 1.f, 4, 85, 480, 458, 101, 6},  // small screen: 84, a multiple of 3; slot 85
        {0.5f, 1.f, 16, 37, 480, 458, 101, 6}, // 42 -> step 12 -> 36
    };
    for (const auto& c : cases) {
        // The fill is a share of the whole slot, not of the size: 0.3 at size 1 gives 33.6 pixels,
        // and 0.9 at size 0.5 is cut to 0.5.
        bar = CUnitBars::LifeBar(500, 300, CUnitBars::ROW_HEALTH_FULL, c.fill, c.size, c.step, c.screen);
        SCOPED_TRACE(testing::Message() << c.fill << " " << c.size << " " << c.step << " " << c.screen);
        // Equal source and destination widths mean a shorter bar is cropped, not squeezed.
        EXPECT_EQ(bar.destination.getWidth(), c.width);
        EXPECT_EQ(bar.source.getWidth(), c.width);
        EXPECT_EQ(bar.destination.UpperLeftCorner.X, c.x1);
        EXPECT_EQ(bar.source.UpperLeftCorner.Y, c.sourceTop);
        EXPECT_EQ(bar.destination.getHeight(), c.height);
    }
}

// --- The selection panel's icons and the resources panel's supply.

TEST(LevelInterfacePanels, IconsGroupByTypeMostImportantFirstWhateverTheSelectionsOrder) {
    using U = CLevelInterfaceNormal::SIconUnit;
    // The fields are importance, template id, entity id and icon frame, in that order.
    const U tank[] = {{5, 20, 11, 40}, {5, 20, 12, 40}, {5, 20, 13, 40}};
    const U worker[] = {{1, 10, 14, 30}, {1, 10, 15, 30}};
    const std::vector<std::vector<U>> orders = {
        {tank[0], tank[1], tank[2], worker[0], worker[1]},
        {worker[1], tank[2], worker[0], tank[0], tank[1]},
        {worker[0], worker[1], tank[1], tank[2], tank[0]},
    };
    for (const auto& order : orders) {
        const std::vector<CLevelInterfaceNormal::SIconRun> runs = CLevelInterfaceNormal::GroupIcons(order);
        // Must stop the test on failure, since runs[1] is read below.
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].frame, 42); // the template's icon frame + 2
        EXPECT_EQ(runs[0].count, 3);
        EXPECT_EQ(runs[1].frame, 32);
        EXPECT_EQ(runs[1].count, 2);
    }
    // Equal importance: the greater template id, then the greater entity id.
    EXPECT_TRUE(CLevelInterfaceNormal::MoreImportantP(U{1, 9, 1, 0}, U{1, 8, 5, 0}));
    EXPECT_TRUE(CLevelInterfaceNormal::MoreImportantP(U{1, 8, 6, 0}, U{1, 8, 5, 0}));
    // A unit never precedes its equal; an ordering that said so would break the strict weak
    // ordering std::sort requires.
    EXPECT_FALSE(CLevelInterfaceNormal::MoreImportantP(U{1, 8, 5, 0}, U{1, 8, 5, 0}));
}

TEST(LevelInterfacePanels, SupplyAtItsLimitIsRed) {
    EXPECT_EQ(CLevelInterfaceNormal::SupplyFont(40, 40, 0), CLevelInterfaceNormal::SUPPLY_FULL_FONT);
    // Supply can stand above its limit, so a test for equality alone would not do.
    EXPECT_EQ(CLevelInterfaceNormal::SupplyFont(41, 40, 0), CLevelInterfaceNormal::SUPPLY_FULL_FONT);
    EXPECT_EQ(CLevelInterfaceNormal::SupplyFont(39, 40, 0), 0u);
    EXPECT_EQ(CLevelInterfaceNormal::SUPPLY_FULL_FONT, 0x08FF4444u);
}

// --- Level messages.

TEST(LevelMessage, ThePortraitChoosesTheFramesAnimationsAndTheSpeakersName) {
    struct {
        int portrait, opening;
    } const cases[] = {{152, 4}, {159, 4}, {147, 0}, {161, 0}, {156, 2}, {-1, 2}, {200, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(ILevelMessage::OpeningAnimation(c.portrait), c.opening) << c.portrait;
    // Both ends of the range give the same offset: 4756 - 147 = 4770 - 161 = 4609.
    EXPECT_EQ(ILevelMessage::SpeakerNameId(147), 4756);
    EXPECT_EQ(ILevelMessage::SpeakerNameId(161), 4770);

    // Declared before the message, which is given its address, so that it is destroyed after it.
    std::vector<logMessage> log;
    ILevelMessage message(&log);
    EXPECT_FALSE(message.IsEnabled());
    message.Init({3, 4}, 1000, 152);
    EXPECT_EQ(message.GetAnimationIndex(), 4);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].portraitFrame, 152);
    EXPECT_EQ(log[0].textIds, (std::vector<int>{3, 4}));
    message.Reset();
    EXPECT_FALSE(message.IsEnabled());
}

TEST(MessageQueue, NineWaitBehindTheOneShownAndATenthIsDropped) {
    CGameLogCapture log;
    ILevelMessageQueue queue([](int id) { return "text " + std::to_string(id); });
    EXPECT_TRUE(queue.AddMessage(100, 3000, 400));
    // Messages start only in Update. The one shown keeps its place in the ring, so nine more fill
    // it: 1 + 9 = 10.
    queue.Update(16); // the first is shown
    ASSERT_TRUE(queue.IsShowing());
    for (int i = 1; i <= 9; ++i)
        EXPECT_TRUE(queue.AddMessage(100 + i, 3000, 400)) << i;
    EXPECT_EQ(queue.GetWaitingCount(), 9);
    EXPECT_FALSE(queue.AddMessage(110, 3000, 400));
    EXPECT_TRUE(log.contains("MESSAGE QUEUE FULL!!!"));
    EXPECT_EQ(queue.GetWaitingCount(), 9) << "the waiting ones stay";
    // They come in their order, the dropped one never.
    std::vector<int> shown = {queue.GetCurrent()->textId};
    // 200 updates a message are enough: one starts it and 188 of 16 ms cover its 3000 ms, 189 in
    // all.
    for (int frame = 0; frame < 10 * 200; ++frame) {
        const int before = queue.GetCurrentPosition();
        queue.Update(16);
        // A changed position marks a new message; the last one stays current, so it is not
        // recorded twice.
        if (queue.GetCurrentPosition() != before)
            shown.push_back(queue.GetCurrent()->textId);
    }
    EXPECT_EQ(shown, (std::vector<int>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}));
}

TEST(MessageQueue, AMessageIsShownForItsDurationThenTheNextStartsOnTheFollowingUpdate) {
    ILevelMessageQueue queue([](int id) { return id == 7 ? std::string("seven") : std::string("eight"); });
    queue.Update(100);
    EXPECT_FALSE(queue.IsShowing()) << "nothing queued";
    queue.AddMessage(7, 3000, 400);
    queue.AddMessage(8, 1000, 400);
    // This update only starts the message; its 100 ms are not taken from the 3000 counted below.
    queue.Update(100);
    EXPECT_EQ(queue.GetText(), "seven");
    int shownMs = 0;
    // The id is checked too, so that time of the next message could not be counted as this one's.
    while (queue.IsShowing() && queue.GetCurrent()->textId == 7) {
        queue.Update(100);
        shownMs += 100;
    }
    EXPECT_EQ(shownMs, 3000);
    EXPECT_FALSE(queue.IsShowing()) << "gone after its duration";
    queue.Update(100);
    EXPECT_EQ(queue.GetText(), "eight");
    EXPECT_TRUE(queue.IsShowing());
    // The last one stays current, invisible, until another arrives.
    for (int i = 0; i < 20; ++i)
        queue.Update(100);
    // 20 updates of 100 ms are twice the second message's 1000 ms.
    EXPECT_FALSE(queue.IsShowing());
    EXPECT_EQ(queue.GetCurrent()->textId, 8);
    queue.AddMessage(7, 500, 400);
    queue.Update(100);
    EXPECT_EQ(queue.GetText(), "seven");

    // Ten added before the first update: the ring is full at ten, none is
    // written over before it was shown.
    ILevelMessageQueue early;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(early.AddMessage(i, 100, 100));
    EXPECT_FALSE(early.AddMessage(10, 100, 100));
    early.Update(16);
    // Had the eleventh message overwritten the oldest slot, the id here would be 10.
    EXPECT_EQ(early.GetCurrent()->textId, 0);
}
