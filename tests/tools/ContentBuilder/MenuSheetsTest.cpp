// The interface sheet's frames that screens draw are drawn for them: none
// of them is left as the grid's numbered box.

#include "content/CContentBuilder.h"
#include "content/MenuSheets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using kvwriters::SSpriteSheet;

// A grid of SHEET_FRAMES frames, each frame past the first one box of
// module 0 (the grid's panel, which shows the frame's number).
SSpriteSheet numberedGrid() {
    SSpriteSheet grid;
    grid.modules.push_back({254, 0, 0xFF808080, 0, 0, 40, 40});
    grid.frames.push_back({0, 0, 0});
    for (int f = 1; f < kvcontent::SHEET_FRAMES; ++f) {
        grid.frames.push_back({1, uint16_t(grid.fmodules.size()), 0});
        grid.fmodules.push_back({0, 0, 0, 0});
    }
    grid.imageCount = 1;
    return grid;
}

bool isGridBox(const SSpriteSheet& sheet, int frame) {
    const SSpriteSheet::SFrame& record = sheet.frames[size_t(frame)];
    for (int m = 0; m < record.fmoduleCount; ++m)
        if (sheet.fmodules[size_t(record.firstFModule + m)].index == 0)
            return true;
    return record.fmoduleCount == 0;
}

TEST(MenuSheets, TheFramesTheMatchScreensPaintAreDrawnNotTheGridsNumberedBoxes) {
    std::vector<int> frames = {
        // statistics: the tabs (unselected and selected), the table, the
        // rows' backgrounds for two to four players with the columns'
        // markers, the banner
        385, 386, 387, 388, 389, 390, 391, 392, 393, 394, 395, 396, 439,
        // the zoom slider's bar and knob
        319, 320, 321, 322};
    // the level messages' portraits
    for (int portrait = 147; portrait <= 161; ++portrait)
        frames.push_back(portrait);
    for (const kvcontent::SMenuSheetSize size : {kvcontent::SMenuSheetSize{1024, 600}, kvcontent::SMenuSheetSize{800, 480}}) {
        const SSpriteSheet sheet = kvcontent::interfaceSheetWithHudButtons(numberedGrid(), size);
        for (int frame : frames)
            EXPECT_FALSE(isGridBox(sheet, frame)) << "frame " << frame << " at " << size.width;
        // The columns' places: nine frame-modules at least on 396, three on 395.
        EXPECT_GE(sheet.frames[396].fmoduleCount, 9);
        EXPECT_GE(sheet.frames[395].fmoduleCount, 3);
    }
}

// The frame's extent in y over all its frame-modules, and over the
// visible ones (not the invisible 1 x 1 markers).
struct SExtent {
    int top = 1 << 20, bottom = -(1 << 20);
};
void frameExtent(const SSpriteSheet& sheet, int frame, SExtent& all, SExtent& visible) {
    const SSpriteSheet::SFrame& record = sheet.frames[size_t(frame)];
    for (int m = 0; m < record.fmoduleCount; ++m) {
        const SSpriteSheet::SFModule& fm = sheet.fmodules[size_t(record.firstFModule + m)];
        const SSpriteSheet::SModule& module = sheet.modules[fm.index];
        const int top = fm.offsetY, bottom = fm.offsetY + module.height;
        all.top = std::min(all.top, top);
        all.bottom = std::max(all.bottom, bottom);
        if ((module.color >> 24) != 0) {
            visible.top = std::min(visible.top, top);
            visible.bottom = std::max(visible.bottom, bottom);
        }
    }
}

// The loading screen places a campaign level's caption (its bottom at the
// screen's height less 0.9 of the bar frame's height) and draws the bar at
// the height less 1.2 of it; the prompt that follows the bar takes the
// last 75th of the screen and a text line (24 pixels of the 600 ones).
TEST(MenuSheets, TheLoadingScreensCaptionStandsClearOfTheBarAndThePrompt) {
    kvwriters::SFontSheet label;
    label.sheet.frames.push_back({0, 0, 0});
    for (const kvcontent::SMenuSheetSize size : {kvcontent::SMenuSheetSize{1024, 600}, kvcontent::SMenuSheetSize{800, 480}}) {
        const SSpriteSheet sheet = kvcontent::loadingSheet(label, size);
        SExtent all, visible;
        frameExtent(sheet, 0, all, visible);
        const int h0 = all.bottom - all.top, H = size.height;
        ASSERT_GT(h0, 0);
        const int captionBottom = H - int(0.9f * float(h0));
        const int barTop = int(float(H) - 1.2f * float(h0)) + (visible.top - all.top);
        const int promptTop = H - H / 75 - 24 * H / 600;
        EXPECT_LE(captionBottom, barTop) << size.width;
        EXPECT_LE(captionBottom, promptTop) << size.width;
        // The segments fill the bar's inside.
        SExtent segment, segmentVisible;
        frameExtent(sheet, 1, segment, segmentVisible);
        EXPECT_GT(segmentVisible.top, visible.top) << size.width;
        EXPECT_LT(segmentVisible.bottom, visible.bottom) << size.width;
    }
}

// The level message's text box stands at frame module 311 of the interface
// sheet counted from frame 0's first: right of the portraits, clear of the
// right edge's buttons once the game widens it by 60, and placed without
// moving any frame's own frame-modules. The dialogue sheet's box lies
// behind it; its openings (0, 2, 4) end on the open box, whose last
// frame-module is the speaker name's marker.
TEST(MenuSheets, TheLevelMessagesTextBoxAndDialogueBoxStandRightOfThePortrait) {
    kvwriters::SFontSheet label;
    label.sheet.frames.push_back({0, 0, 0});
    for (const kvcontent::SMenuSheetSize size : {kvcontent::SMenuSheetSize{1024, 600}, kvcontent::SMenuSheetSize{800, 480}}) {
        SCOPED_TRACE(size.width);
        const SSpriteSheet grid = numberedGrid();
        const SSpriteSheet sheet = kvcontent::interfaceSheetWithHudButtons(grid, size);
        const size_t at = size_t(sheet.frames[0].firstFModule) + 311;
        ASSERT_LT(at, sheet.fmodules.size());
        const SSpriteSheet::SFModule& text = sheet.fmodules[at];
        const SSpriteSheet::SModule& box = sheet.modules[text.index];
        for (const SSpriteSheet::SFrame& frame : sheet.frames)
            EXPECT_FALSE(frame.firstFModule <= at && at < size_t(frame.firstFModule) + frame.fmoduleCount)
                << "frame module 311 is no frame's own";
        // Every frame the HUD leaves alone still shows its numbered box.
        EXPECT_TRUE(isGridBox(sheet, 200));
        EXPECT_EQ(sheet.frames[200].fmoduleCount, 1);

        SExtent portrait, portraitVisible;
        frameExtent(sheet, 147, portrait, portraitVisible);
        int portraitRight = 0;
        const SSpriteSheet::SFrame& first = sheet.frames[147];
        for (int m = 0; m < first.fmoduleCount; ++m) {
            const SSpriteSheet::SFModule& fm = sheet.fmodules[size_t(first.firstFModule + m)];
            portraitRight = std::max(portraitRight, fm.offsetX + sheet.modules[fm.index].width);
        }
        EXPECT_GE(text.offsetX, portraitRight);
        EXPECT_GT(box.width, 0);
        EXPECT_GT(box.height, 0);
        EXPECT_LE(text.offsetY, portrait.top + 1);
        EXPECT_LE(text.offsetX + box.width + 60, size.width * 7 / 8) << "clear of the right edge's buttons";
        EXPECT_LE(text.offsetY + box.height, size.height * 3 / 4);

        const SSpriteSheet dialog = kvcontent::dialogSheet(label, size);
        ASSERT_EQ(dialog.anims.size(), 6u);
        for (int a = 0; a < 6; ++a) {
            const SSpriteSheet::SAnim& anim = dialog.anims[size_t(a)];
            ASSERT_GT(anim.aframeCount, 0) << a;
            for (int step = 0; step < anim.aframeCount; ++step)
                EXPECT_GT(dialog.aframes[size_t(anim.firstAFrame + step)].duration, 0) << a;
            if (a % 2 != 0)
                continue;
            const int open = dialog.aframes[size_t(anim.firstAFrame + anim.aframeCount - 1)].frame;
            const SSpriteSheet::SFrame& frame = dialog.frames[size_t(open)];
            ASSERT_GT(frame.fmoduleCount, 1) << a;
            const SSpriteSheet::SFModule& marker = dialog.fmodules[size_t(frame.firstFModule + frame.fmoduleCount - 1)];
            EXPECT_EQ(dialog.modules[marker.index].color >> 24, 0u) << "the name's marker is invisible";
            // The game moves the name by (-15, 0) at 1024 and (-300, -140) at 800.
            const int nameX = marker.offsetX - (size.width == 1024 ? 15 : 300);
            const int nameY = marker.offsetY - (size.width == 1024 ? 0 : 140);
            EXPECT_GE(nameX, text.offsetX);
            EXPECT_LT(nameY, text.offsetY);
            EXPECT_GT(nameY, 0);
            // The open box covers the text box widened by 60.
            const SSpriteSheet::SFModule& back = dialog.fmodules[frame.firstFModule];
            const SSpriteSheet::SModule& backModule = dialog.modules[back.index];
            EXPECT_LE(back.offsetX, text.offsetX);
            EXPECT_LE(back.offsetY, nameY - 8);
            EXPECT_GE(back.offsetX + backModule.width, text.offsetX + box.width + 60);
            EXPECT_GE(back.offsetY + backModule.height, text.offsetY + box.height);
            EXPECT_EQ(backModule.color >> 24, 0xFFu);
        }
    }
}

} // namespace

// The leaderboard draws a row's flag and rank badge at the row's place:
// both frames start at their origin and stay inside the row (a row is a
// 20th of the screen's width high, the badge drawn 7 or 14 pixels down).
TEST(MenuSheets, TheLeaderboardsFlagsAndBadgesStandInTheirRow) {
    kvwriters::SFontSheet label;
    label.sheet.frames.push_back({0, 0, 0});
    for (const kvcontent::SMenuSheetSize size : {kvcontent::SMenuSheetSize{1024, 600}, kvcontent::SMenuSheetSize{800, 480}}) {
        const int rowHeight = size.width / 20, badgeDrop = size.width >= 720 || size.height >= 720 ? 14 : 7;
        const SSpriteSheet flags = kvcontent::flagSheet(label, size);
        ASSERT_GT(int(flags.frames.size()), int(kvcontent::FLAG_COUNT));
        const SSpriteSheet menu = kvcontent::menuButtonsSheet(label, size);
        struct {
            const SSpriteSheet& sheet;
            int first, last, drop;
        } groups[] = {{flags, 1, kvcontent::FLAG_COUNT, 0}, {menu, 211, 214, badgeDrop}};
        for (const auto& g : groups)
            for (int frame = g.first; frame <= g.last; ++frame) {
                const SSpriteSheet::SFrame& record = g.sheet.frames[size_t(frame)];
                ASSERT_GT(record.fmoduleCount, 0) << frame;
                int left = 1 << 20, top = 1 << 20, bottom = -(1 << 20);
                for (int m = 0; m < record.fmoduleCount; ++m) {
                    const SSpriteSheet::SFModule& fm = g.sheet.fmodules[size_t(record.firstFModule + m)];
                    left = std::min<int>(left, fm.offsetX);
                    top = std::min<int>(top, fm.offsetY);
                    bottom = std::max<int>(bottom, fm.offsetY + g.sheet.modules[fm.index].height);
                }
                EXPECT_EQ(0, left) << "frame " << frame << " at " << size.width;
                EXPECT_EQ(0, top) << "frame " << frame << " at " << size.width;
                EXPECT_LE(bottom + g.drop, rowHeight) << "frame " << frame << " at " << size.width;
            }
    }
}
