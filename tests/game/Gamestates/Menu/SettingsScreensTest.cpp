// The options, audio, controls, HUD and language screens, and the
// information, credits, help and achievements screens, on the
// application's instance without a device: presses go through the real
// buttons, the sound manager's group gains are read back from its engine
// and the settings from their file.

#include <gtest/gtest.h>

#include "Gamestates/Menu/CButtonAbout.h"
#include "Gamestates/Menu/GS_About.h"
#include "Gamestates/Menu/GS_Achievements.h"
#include "Gamestates/Menu/GS_AudioOptions.h"
#include "Gamestates/Menu/GS_Controls.h"
#include "Gamestates/Menu/GS_Help.h"
#include "Gamestates/Menu/GS_Hud.h"
#include "Gamestates/Menu/GS_Info.h"
#include "Gamestates/Menu/GS_Language.h"
#include "Gamestates/Menu/GS_MainMenu.h"
#include "Gamestates/Menu/GS_Options.h"

#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Interface/Widgets/CButton.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CButtonSprIcon.h"
#include "Interface/Widgets/CSlider.h"
#include "Sound/CorvaSoundManager.h"
#include "quarn/core/Timer.h"
#include "support/TempDataDir.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fake time in milliseconds, read through settingsClock(). It moves only when frame() adds to it,
// so waits and scroll distances come out the same on every run.
quarn::u32 s_settingsNow = 0;
quarn::u32 settingsClock() { return s_settingsNow; }

// Fixture around the one shared Application. Each test starts in language 0 with an empty data
// directory, pushes the screens it needs and drives them with press() and frame(). The constructor
// and destructor bracket the global state: clock, settings, language and state stack.
class SettingsScreensTest : public kvtest::TempDataDirTest {
protected:
    SettingsScreensTest() : app(*Application::GetInstance()) {
        s_settingsNow = 1000;
        // Installed before the first Update(), so that no frame of a test is timed by the real
        // clock.
        quarn::os::Timer::setRealTimeSource(&settingsClock);
        // A settings object is made only when none exists. Otherwise the existing one is used and
        // m_ownSettings stays empty, so the destructor leaves that object alone.
        if (!CGameSettings::instance())
            m_ownSettings.reset(new CGameSettings());
        CorvaSoundManager::CreateInstance();
        app.SetLanguage(0);
        app.Update();
    }
    ~SettingsScreensTest() override {
        // Teardown order matters: the screens go first, while the application and the settings
        // they work on still exist. The owned settings follow, and the real clock returns last.
        app.ClearStateStack();
        app.Quit();
        app.SetLanguage(-1);
        m_ownSettings.reset();
        quarn::os::Timer::setRealTimeSource(nullptr);
    }
    // One step of 33 ms. The clock moves before Update(), so the update sees the new time; 30
    // steps make 990 ms.
    void frame() {
        s_settingsNow += 33;
        app.Update();
    }
    // A press on the button's centre, then frames until done() (at most 30).
    void press(CButton* button, const std::function<bool()>& done, bool mustHappen = true) {
        // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
        ASSERT_NE(button, nullptr);
        const auto centre = button->GetRect().getCenter();
        const quarn::core::position2d<short> at(short(centre.X), short(centre.Y));
        // Both touch calls use the same point and the same touch id 0, which makes a tap without a
        // drag.
        button->touchBegan(at, 0);
        button->touchEnded(at, 0);
        // done() is asked before each frame, so a condition that already holds costs no time. With
        // mustHappen false all 30 frames must pass without the condition coming true.
        for (int i = 0; i < 30 && !done(); ++i)
            frame();
        EXPECT_EQ(done(), mustHappen);
    }
    // The wait ends when the current state is a different object, so it serves for presses that
    // push a screen as well as for those that pop one.
    void pressUntilPopped(CButton* button) {
        gxGameState* before = app.CurrentState();
        press(button, [&] { return app.CurrentState() != before; });
    }
    CGameSettings& settings() { return *CGameSettings::instance(); }
    // Reads back the gain that a SetSoundVolume() call with MUSIC_MASK sets; the audio test relies
    // on that pairing.
    float musicGain() { return CorvaSoundManager::GetInstance()->GetSoundVolume(1); }

    Application& app;
    // Owns the settings only when the constructor had to create them.
    std::unique_ptr<CGameSettings> m_ownSettings;
};

TEST_F(SettingsScreensTest, TheOptionsEntriesOpenTheirScreensAndBackSavesTheSettings) {
    GS_Options* options = new GS_Options();
    app.PushState(options);
    const struct {
        int entry;
        int kind;
    } entries[] = {{0, GS_AudioOptions::KIND}, {1, GS_Controls::KIND}, {2, GS_Hud::KIND}, {3, GS_Language::KIND}};
    for (const auto& e : entries) {
        pressUntilPopped(options->GetButtons()->GetButton(e.entry));
        ASSERT_TRUE(app.CurrentState()->isKindOf(e.kind)) << e.entry;
        // The pressed entry itself is left out of the check; only the other three are required to
        // be off.
        for (int other = 0; other < 4; ++other) {
            if (other != e.entry) {
                EXPECT_FALSE(options->GetButtons()->IsEnabled(other)) << "disabled while the screen is open";
            }
        }
        // Popped directly instead of through the child's own buttons, so nothing is saved on the
        // way and the file check after the loop still means something.
        app.PopState();
        ASSERT_EQ(app.CurrentState(), options);
        // Looks at an entry that was seen disabled above: button 1 when entry 0 was opened, button
        // 0 otherwise.
        EXPECT_TRUE(options->GetButtons()->IsEnabled(e.entry == 0 ? 1 : 0)) << "enabled again on resume";
    }
    // No file yet, which proves that the one found after the back press was written by leaving the
    // options menu.
    EXPECT_FALSE(kvtest::fileExists("data/settings.dat"));
    pressUntilPopped(options->GetBackButton());
    EXPECT_EQ(app.GetStateCount(), 0);
    EXPECT_TRUE(kvtest::fileExists("data/settings.dat"));
}

TEST_F(SettingsScreensTest, TheMainMenusOptionsButtonOpensTheOptionsMenu) {
    GS_MainMenu* mainMenu = new GS_MainMenu();
    app.PushState(mainMenu);
    const std::vector<int> column = mainMenu->GetColumnTexts();
    // The button's index is the place of its text in the column. A missing text gives
    // column.size(), which the next check catches before the index is used.
    const int index = int(std::find(column.begin(), column.end(), int(GS_MainMenu::OPTIONS_TEXT)) - column.begin());
    ASSERT_LT(index, int(column.size()));
    pressUntilPopped(mainMenu->GetButtons()->GetButton(index));
    EXPECT_NE(dynamic_cast<GS_Options*>(app.CurrentState()), nullptr);
}

TEST_F(SettingsScreensTest, TheAudioScreenAppliesAtOnceBackRestoresTheGainsAndOkStores) {
    // Gains are music times master, with master 0.7 from the settings: back gives 0.7 x 0.8 =
    // 0.56, a slider at 0.5 gives 0.5 x 0.7 = 0.35. The OK case has to stay last, because the file
    // it writes is not removed between cases.
    struct SCase {
        const char* what;
        bool ok;
        float music;       // where the music slider ends
        float musicGain;   // the music groups' gain after the press
        float storedMusic; // the settings after the press
    } cases[] = {
        {"back restores 0.7 x the settings' value", false, 0.5f, 0.7f * 0.8f, 0.8f},
        {"back with the slider where it started skips the music call", false, 0.8f, 0.5f * 0.7f, 0.8f},
        {"OK keeps the new gain and stores it", true, 0.5f, 0.35f, 0.5f},
    };
    for (const SCase& c : cases) {
        settings().m_musicVolume = 0.8f;
        settings().m_masterVolume = 0.7f;
        CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
        // 0.123 is a marker that no slider value here produces. If opening the screen applied the
        // settings, the gain would read 0.56 instead.
        sound->SetSoundVolume(GS_AudioOptions::MUSIC_MASK, 0.123f);
        GS_AudioOptions* audio = new GS_AudioOptions();
        app.PushState(audio);
        frame();
        EXPECT_FLOAT_EQ(musicGain(), 0.123f) << c.what << ": an unmoved slider calls nothing";
        // Through 0.5 (the gain follows at once) to where the case ends.
        audio->GetMusicSlider()->SetValue(0.5f);
        audio->GetMasterSlider()->SetValue(0.3f);
        frame();
        // 0.35 is 0.5 x 0.7: the music gain still uses the master volume of the settings, although
        // the master slider already stands at 0.3.
        EXPECT_FLOAT_EQ(musicGain(), 0.35f) << c.what;
        EXPECT_FLOAT_EQ(sound->GetMasterVolume(), 0.3f) << c.what;
        audio->GetMusicSlider()->SetValue(c.music);
        frame();
        // With the slider back at 0.8 the gain would already equal the 0.56 that a restore gives.
        // Planting 0.35 makes the two tell apart: it survives only if the back button makes no
        // music call.
        if (c.music == 0.8f)
            sound->SetSoundVolume(GS_AudioOptions::MUSIC_MASK, 0.35f);
        pressUntilPopped(c.ok ? static_cast<CButton*>(audio->GetOkButton()) : audio->GetBackButton());
        EXPECT_EQ(app.GetStateCount(), 0) << c.what;
        EXPECT_NEAR(musicGain(), c.musicGain, 1e-6) << c.what;
        EXPECT_FLOAT_EQ(settings().m_musicVolume, c.storedMusic) << c.what;
        EXPECT_FLOAT_EQ(sound->GetMasterVolume(), c.ok ? 0.3f : 0.7f) << c.what;
        EXPECT_EQ(kvtest::fileExists("data/settings.dat"), c.ok) << c.what;
    }
}

TEST_F(SettingsScreensTest, EitherSchemeButtonSwapsTheChoiceAndBackKeepsOnlyTheSwitch) {
    settings().m_controlScheme = 1;
    settings().m_optionFlag7 = false;
    // Back runs first, since it must find no settings file and leave scheme 1 for the second
    // round. The switch is not restored by back, so the second round starts with it on and both
    // directions are covered.
    for (bool ok : {false, true}) {
        GS_Controls* controls = new GS_Controls();
        app.PushState(controls);
        // Scheme 1 is chosen: its own button swaps to scheme 2, and back.
        press(controls->GetSchemeButton(1), [&] { return controls->GetChosenScheme() == 2; });
        EXPECT_EQ(controls->GetSchemeButton(2)->GetFrame(), GS_Controls::SCHEME_CHOSEN_FRAME);
        EXPECT_EQ(controls->GetSchemeButton(1)->GetFrame(), GS_Controls::SCHEME_FRAME);
        press(controls->GetSchemeButton(1), [&] { return controls->GetChosenScheme() == 1; });
        press(controls->GetSchemeButton(2), [&] { return controls->GetChosenScheme() == 2; });
        // Read afresh in each round, because the starting value differs: false in the first, true
        // in the second.
        const bool before = settings().m_optionFlag7;
        press(controls->GetSwitch(), [&] { return settings().m_optionFlag7 != before; });
        EXPECT_EQ(controls->GetSwitch()->GetFrame(),
                  settings().m_optionFlag7 ? GS_Controls::SWITCH_ON_FRAME : GS_Controls::SWITCH_OFF_FRAME);
        controls->GetSpeedSlider()->SetValue(1.0f);
        frame();
        EXPECT_FLOAT_EQ(settings().m_scrollSensitivity, 1.0f) << "taken at once";
        pressUntilPopped(ok ? static_cast<CButton*>(controls->GetOkButton()) : controls->GetBackButton());
        // The presses above end on scheme 2, so OK stores 2 while back leaves the 1 that was set
        // at the start.
        EXPECT_EQ(settings().m_controlScheme, ok ? 2 : 1) << (ok ? "OK" : "back");
        EXPECT_EQ(settings().m_optionFlag7, !before) << "the switch stays flipped";
        EXPECT_EQ(kvtest::fileExists("data/settings.dat"), ok);
    }
}

TEST_F(SettingsScreensTest, TheHudPreviewFollowsTheOpacityAndBackRestoresIt) {
    // The alpha is the opacity times 255 with the fraction cut off: 0.75 gives 191.25 and so 191,
    // 0.5 gives 127.5 and so 127, not 128.
    EXPECT_EQ(GS_Hud::PreviewAlpha(0.75f), 191);
    EXPECT_EQ(GS_Hud::PreviewAlpha(0.5f), 127);
    EXPECT_EQ(GS_Hud::PreviewAlpha(1.f), 255);
    for (bool ok : {false, true}) {
        // Set again in each round, before the screen is created, so that these are the values back
        // has to return to.
        settings().m_interfaceOpacity = 0.75f;
        settings().m_freeOrientation = true;
        GS_Hud* hud = new GS_Hud();
        app.PushState(hud);
        hud->GetOpacitySlider()->SetValue(0.5f);
        // Changed in the settings while the screen is open, in place of a press on a switch. Back
        // must bring back true, the value from before the screen opened; OK leaves false.
        settings().m_freeOrientation = false;
        frame();
        EXPECT_FLOAT_EQ(settings().m_interfaceOpacity, 0.5f) << "taken at once";
        pressUntilPopped(ok ? static_cast<CButton*>(hud->GetOkButton()) : hud->GetBackButton());
        EXPECT_FLOAT_EQ(settings().m_interfaceOpacity, ok ? 0.5f : 0.75f);
        EXPECT_EQ(settings().m_freeOrientation, !ok) << "back restores the auto-rotation switch";
        EXPECT_EQ(kvtest::fileExists("data/settings.dat"), ok);
    }
}

TEST_F(SettingsScreensTest, TheLanguageChangeSwapsTheJapaneseFontsOnlyWhenItMust) {
    const std::vector<std::string> japanese = {"font_jp_large.bsprite", "font_jp_medium.bsprite", "jap_font.bsprite"};
    // Going to Japanese (5) unloads the other fonts and loads the Japanese ones. Any other real
    // change unloads the Japanese fonts and asks for a reload, even from fr to de where neither
    // side is Japanese. An unchanged language does nothing. The lists are compared in order.
    struct SCase {
        const char* what;
        int from, to;
        std::vector<std::string> unload, load;
        bool reload;
    } cases[] = {
        {"en to ja",
         0,
         5,
         {"menu_font_blue.bsprite", "font_kr_large.bsprite", "font_kr_medium.bsprite", "font_ch_large.bsprite",
          "font_ch_medium.bsprite"},
         japanese,
         false},
        {"ja to fr", 5, 1, japanese, {}, true},
        {"fr to de", 1, 2, japanese, {}, true},
        {"the same language", 2, 2, {}, {}, false},
        {"ja kept", 5, 5, {}, {}, false},
        {"ko to en", 7, 0, japanese, {}, true},
    };
    for (const SCase& c : cases) {
        const GS_Language::SFontSwap swap = GS_Language::FontSwapFor(c.from, c.to);
        EXPECT_EQ(swap.unload, c.unload) << c.what;
        EXPECT_EQ(swap.load, c.load) << c.what;
        EXPECT_EQ(swap.reloadFonts, c.reload) << c.what;
    }
}

TEST_F(SettingsScreensTest, TheLanguageScreenMarksTheChoiceBackKeepsItAndOkRebuildsTheFrontEnd) {
    // Set before the screens are pushed, so the language screen opens with 7 as the current
    // choice.
    app.SetLanguage(7);
    app.PushState(new GS_MainMenu());
    app.PushState(new GS_Options());
    GS_Language* language = new GS_Language();
    app.PushState(language);
    EXPECT_EQ(language->GetChosenLanguage(), 7) << "Korean has no button but stays chosen";
    press(language->GetLanguageButton(5), [&] { return language->GetChosenLanguage() == 5; });
    // Each language has two frames, plain at 2 x language and marked one after it: language 5 uses
    // 10 and 11, language 1 is marked at 3.
    EXPECT_EQ(language->GetLanguageButton(5)->GetFrame(), GS_Language::FIRST_FRAME + 11) << "marked";
    press(language->GetLanguageButton(1), [&] { return language->GetChosenLanguage() == 1; });
    EXPECT_EQ(language->GetLanguageButton(5)->GetFrame(), GS_Language::FIRST_FRAME + 10) << "unmarked";
    EXPECT_EQ(language->GetLanguageButton(1)->GetFrame(), GS_Language::FIRST_FRAME + 3);
    pressUntilPopped(language->GetBackButton());
    // The choice had moved to 5 and then 1, yet the application's language never changed: pressing
    // a language only marks it until OK.
    EXPECT_EQ(app.GetLanguage(), 7);
    EXPECT_FALSE(kvtest::fileExists("data/settings.dat"));

    // OK: the language is the application's, the settings are saved and a
    // new main menu carries a new options menu.
    // The old options menu's back button is switched off as a mark: the
    // rebuilt menu's own is on (the old menu's address may be reused).
    ASSERT_TRUE(app.CurrentState()->isKindOf(GS_Options::KIND));
    static_cast<GS_Options*>(app.CurrentState())->GetBackButton()->SetEnabled(false);
    language = new GS_Language();
    app.PushState(language);
    press(language->GetLanguageButton(2), [&] { return language->GetChosenLanguage() == 2; });
    pressUntilPopped(language->GetOkButton());
    EXPECT_EQ(app.GetLanguage(), 2);
    EXPECT_TRUE(kvtest::fileExists("data/settings.dat"));
    // The language screen is gone and the stack holds just the main menu and the options menu on
    // top of it.
    ASSERT_EQ(app.GetStateCount(), 2);
    ASSERT_TRUE(app.CurrentState()->isKindOf(GS_Options::KIND));
    EXPECT_TRUE(static_cast<GS_Options*>(app.CurrentState())->GetBackButton()->IsEnabled()) << "a new options menu";
    EXPECT_TRUE(app.CurrentState()->GetParent()->isKindOf(GS_MainMenu::KIND));
}

TEST_F(SettingsScreensTest, TheMainMenusCornerButtonsOpenTheInformationAndAchievementsScreens) {
    const struct {
        const char* what;
        // The getters are wrapped so that each result is returned as a plain CButton*, which lets
        // one table hold both.
        std::function<CButton*(GS_MainMenu&)> button;
        int kind;
    } cases[] = {
        {"information", [](GS_MainMenu& m) -> CButton* { return m.GetInfoButton(); }, GS_Info::KIND},
        {"achievements", [](GS_MainMenu& m) -> CButton* { return m.GetAchievementsButton(); }, GS_Achievements::KIND},
    };
    for (const auto& c : cases) {
        GS_MainMenu* mainMenu = new GS_MainMenu();
        app.PushState(mainMenu);
        pressUntilPopped(c.button(*mainMenu));
        EXPECT_TRUE(app.CurrentState()->isKindOf(c.kind)) << c.what;
        // Empties the stack, so that the next case starts with a main menu of its own.
        app.ClearStateStack();
    }
    // The information menu leads to the credits and the help, each popped by back.
    GS_Info* info = new GS_Info();
    app.PushState(info);
    pressUntilPopped(info->GetAboutButton());
    ASSERT_NE(dynamic_cast<GS_About*>(app.CurrentState()), nullptr);
    pressUntilPopped(static_cast<GS_About*>(app.CurrentState())->GetBackButton());
    // The same object as before, not a rebuilt menu, so the info pointer is still good for the
    // help press.
    ASSERT_EQ(app.CurrentState(), info);
    pressUntilPopped(info->GetHelpButton());
    EXPECT_NE(dynamic_cast<GS_Help*>(app.CurrentState()), nullptr);
}

TEST_F(SettingsScreensTest, TheHelpPagesRunFrom0To16WithTheArrowsHiddenAtTheEnds) {
    GS_Help* help = new GS_Help();
    app.PushState(help);
    EXPECT_EQ(help->GetPage(), 0);
    EXPECT_FALSE(help->GetPreviousButton()->IsEnabled());
    // Each press must land exactly on the next page; a press that skipped one would never meet the
    // condition and would fail after 30 frames.
    for (int page = 1; page <= GS_Help::LAST_PAGE; ++page) {
        press(help->GetNextButton(), [&] { return help->GetPage() == page; });
        EXPECT_TRUE(help->GetPreviousButton()->IsEnabled()) << page;
    }
    EXPECT_FALSE(help->GetNextButton()->IsEnabled()) << "no page after 16";
    EXPECT_EQ(GS_Help::PageTitle(help->GetPage()), 5152);
    EXPECT_EQ(GS_Help::PageBody(help->GetPage()), 5153);
    // A press of the hidden arrow does not pass the last page.
    press(help->GetNextButton(), [&] { return help->GetPage() != GS_Help::LAST_PAGE; }, false);
    EXPECT_EQ(help->GetPage(), GS_Help::LAST_PAGE);
    // One step back from 16 to 15 must also bring the next arrow back.
    press(help->GetPreviousButton(), [&] { return help->GetPage() == 15; });
    EXPECT_TRUE(help->GetNextButton()->IsEnabled());
}

TEST_F(SettingsScreensTest, TheCreditsRiseAtSpeedTimesTheScreenHeightAndStartAgainAtTheFoot) {
    // Set before the screen is created; the speed check and the table below both count on a height
    // of 600.
    SCR_H = 600;
    GS_About* about = new GS_About();
    app.PushState(about);
    // One frame runs before the start is read, so that only the 30 frames measured below count.
    // They last 0.99 s, which at 0.2 x 600 = 120 px/s is 118.8 pixels, negative because the text
    // rises.
    frame();
    const float start = about->GetCredits()->GetScrollOffset();
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_NEAR(about->GetCredits()->GetScrollOffset() - start, -0.2f * 600.f * 0.99f, 0.01f) << "120 px/s";

    // The first block's top for an offset, with a text 300 pixels high.
    struct SCase {
        // The top is 500 plus the scroll. A text of 300 pixels has left the band once the scroll
        // falls below -(500 + 300): -800 still counts as showing, -801 starts again at 500 with
        // scroll 0 and reports finished.
        float scroll;
        int y;
        float scrollAfter;
        bool finished;
    } cases[] = {
        {0.f, 500, 0.f, false},      // the start: the foot of the band
        {40.f, 500, 0.f, false},     // dragged down: never below the start
        {-100.f, 400, -100.f, false},
        {-800.f, -300, -800.f, false}, // the last block's end at the top
        {-801.f, 500, 0.f, true},    // gone: again from the foot
    };
    for (const SCase& c : cases) {
        // A copy, because FirstBlockY() takes the scroll by reference and corrects it when it is
        // out of range.
        float scroll = c.scroll;
        bool finished = false;
        EXPECT_EQ(CButtonAbout::FirstBlockY(scroll, 300, finished), c.y) << c.scroll;
        EXPECT_EQ(scroll, c.scrollAfter) << c.scroll;
        EXPECT_EQ(finished, c.finished) << c.scroll;
    }
    const std::string version = CButtonAbout::BlockText(CButtonAbout::VERSION_TEXT);
    // The compared ending is 8 characters long: a space, five for the number and two line breaks.
    // A text shorter than that would make substr() throw.
    EXPECT_EQ(version.substr(version.size() - 8), " 1.0.3\n\n");
}

TEST_F(SettingsScreensTest, AchievementsListTheNewestUnlockFirstAndTheLockedOnesAfter) {
    // A time of 0 means locked; any other value is the moment of the unlock.
    std::vector<int32_t> times(GS_Achievements::COUNT, 0);
    std::vector<int> ids;
    for (int i = 0; i < GS_Achievements::COUNT; ++i)
        ids.push_back(i);
    EXPECT_EQ(GS_Achievements::DisplayOrder(times), ids) << "nothing unlocked: the id order";
    // The times run against the id order, so neither sorting by id nor oldest first could give the
    // expected 40, 2, 5.
    times[5] = 1000;
    times[40] = 3000;
    times[2] = 2000;
    const std::vector<int> order = GS_Achievements::DisplayOrder(times);
    // Stops the test on a wrong length, before order[0] to order[2] are read.
    ASSERT_EQ(order.size(), ids.size());
    EXPECT_EQ((std::vector<int>{order[0], order[1], order[2]}), (std::vector<int>{40, 2, 5}));
    for (size_t i = 3; i < order.size(); ++i)
        EXPECT_EQ(times[size_t(order[i])], 0) << i;
    std::vector<int> sorted = order;
    // Sorted, the order must equal the full id list. The length alone would not show an id listed
    // twice in place of another.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, ids) << "every achievement once";

    std::string name, description;
    GS_Achievements::SplitEntry("Builder\nBuild 10 buildings", name, description);
    EXPECT_EQ(name, "Builder");
    EXPECT_EQ(description, "Build 10 buildings");
    // The strings still hold the first entry's parts, so this also shows that an entry without a
    // line break clears the old description.
    GS_Achievements::SplitEntry("Alone", name, description);
    EXPECT_EQ(name, "Alone");
    EXPECT_EQ(description, "");
}

} // namespace
