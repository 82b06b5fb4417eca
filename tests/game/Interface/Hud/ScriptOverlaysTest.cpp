// The mission scripts' overlays counted through the HUD's interface
// updates: the message's time and its typing, the bars' slide, the
// objective panel's announcement and the credits' roll.
#include "Interface/Hud/CScriptOverlays.h"

#include "support/CGameLogCapture.h"

#include <gtest/gtest.h>

namespace {

// The screen is 1024 by 600, which sets the credits' pace and distance. Only text 1240 exists, as
// two lines, and every sprite lookup yields null, so each test runs without a sheet.
CScriptOverlays makeOverlays() {
    return CScriptOverlays(
        1024, 600, [](int id) { return id == 1240 ? std::string("Design\nA. Person") : std::string(); },
        [](const std::string&) { return static_cast<CSprite*>(nullptr); });
}

TEST(ScriptOverlays, TheMessageCountsDownTypesItsLettersAndEndsAtItsLastMillisecond) {
    CScriptOverlays overlays = makeOverlays();
    SScriptMessage message;
    message.text = "Hold the bridge";
    message.timeMs = 1000;
    message.letterByLetter = true;
    overlays.ShowMessage(message);
    EXPECT_EQ(0u, overlays.GetRevealed());
    // At forty letters a second, 100 ms reveals 40 * 0.1 = 4 letters.
    overlays.Update(100);
    EXPECT_EQ(900, overlays.GetMessageRemaining());
    EXPECT_EQ(4u, overlays.GetRevealed()) << "forty letters a second";
    // This step overshoots the 900 ms left: the time must stop at 0 rather than go negative, and
    // the count at the text's 15 letters.
    overlays.Update(5000);
    EXPECT_EQ(0, overlays.GetMessageRemaining());
    EXPECT_EQ(message.text.size(), overlays.GetRevealed());

    message.letterByLetter = false;
    overlays.ShowMessage(message);
    EXPECT_EQ(message.text.size(), overlays.GetRevealed());
    // Ending leaves one millisecond, so the message closes in the next Update and not inside the
    // call.
    overlays.EndMessage();
    EXPECT_EQ(1, overlays.GetMessageRemaining());
    overlays.Update(16);
    EXPECT_EQ(0, overlays.GetMessageRemaining());
    // A second call must not put that last millisecond back, or the closed message would show
    // again.
    overlays.EndMessage();
    EXPECT_EQ(0, overlays.GetMessageRemaining()) << "a closed message stays closed";
}

TEST(ScriptOverlays, TheBarsSlideInToTheirTargetAndOutToNothingFromWhereTheyStood) {
    CScriptOverlays overlays = makeOverlays();
    overlays.SetMovieBars(true, 1500);
    // Ten steps of 100 ms move the bars 1000, one unit a millisecond.
    for (int i = 0; i < 10; ++i)
        overlays.Update(100);
    EXPECT_EQ(1000.f, overlays.GetMovieBars().current);
    EXPECT_TRUE(overlays.GetMovieBars().active);
    // Unclamped, this would reach 1900.
    overlays.Update(900);
    EXPECT_EQ(1500.f, overlays.GetMovieBars().current) << "they stop at the target";
    // The slide out starts from the current 1500, so 1000 ms later 500 is left, and the next step
    // ends at 0 instead of -500.
    overlays.SetMovieBars(false, 0);
    EXPECT_EQ(1500.f, overlays.GetMovieBars().start);
    overlays.Update(1000);
    EXPECT_EQ(500.f, overlays.GetMovieBars().current);
    overlays.Update(1000);
    EXPECT_EQ(0.f, overlays.GetMovieBars().current);
}

TEST(ScriptOverlays, APanelWithoutItsSheetIsOverAtOnceAndItsTextHoldsForItsTime) {
    CScriptOverlays overlays = makeOverlays();
    // The capture has to exist before ShowAnimation, which logs the missing animation.
    CGameLogCapture log;
    overlays.ShowAnimation("rts_interface.bsprite", 7, 0, 0, 0, 1);
    overlays.ShowPanelText(1240, 497, 291, 300);
    EXPECT_TRUE(log.contains("rts_interface.bsprite has no animation 7"));
    EXPECT_FALSE(overlays.IsAnimationPlaying());
    EXPECT_TRUE(overlays.IsPanelOver()) << "a script never waits for an animation that cannot play";
    // The text outlives the panel that is already over: 100 of its 300 ms remain here, and the
    // next step uses them up and resets the id to -1.
    overlays.Update(200);
    EXPECT_EQ(1240, overlays.GetPanelTextId());
    overlays.Update(200);
    EXPECT_EQ(-1, overlays.GetPanelTextId());
}

TEST(ScriptOverlays, TheCreditsRollOnceOverTheScreenAndTheirText) {
    CScriptOverlays overlays = makeOverlays();
    overlays.StartCredits();
    ASSERT_TRUE(overlays.AreCreditsRolling());
    // 0.2 screen heights a second: the screen and the one block of three
    // lines of 24 pixels take (600 + 72) / 120 seconds.
    for (int ms = 0; ms < 5500; ms += 100)
        overlays.Update(100);
    // After 5500 ms the roll has covered 660 of its 672 pixels; 200 ms more makes 684, past the
    // end.
    EXPECT_TRUE(overlays.AreCreditsRolling());
    overlays.Update(200);
    EXPECT_FALSE(overlays.AreCreditsRolling());
    overlays.StartCredits();
    EXPECT_EQ(0.f, overlays.GetCreditsScroll()) << "a new roll starts at the foot";
}

} // namespace
