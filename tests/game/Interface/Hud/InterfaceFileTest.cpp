/*
 * Exercises the saved button layout and the interface mask of a level's HUD. The file tests build
 * bytes with a separate writer, put them on disk, load them through a control or a whole HUD, and
 * compare button positions, result codes and the bytes written back. The mask tests need no file:
 * they switch parts of the interface on and off and read back the reported state bits. The last
 * test drives a HUD frame by frame to check its timers. Many checks build on the state left by
 * earlier calls, so the order within a test matters.
 */
#include "Interface/Hud/CLevelHud.h"
#include "Interface/Hud/CLevelInterfaceControl.h"
#include "Interface/Widgets/CButton.h"

#include "quarn/io/CFileSystem.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/file/IWriteFile.h"
#include "support/CGameLogCapture.h"
#include "support/TempDataDir.h"
#include "writers/InterfaceFileWriter.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include <vector>

using Bytes = std::vector<unsigned char>;

namespace {

// The campaign flag decides whether the objectives button's position belongs to the layout file;
// the other settings keep their defaults.
CLevelInterfaceControl::SSetup setupOf(bool campaign) {
    CLevelInterfaceControl::SSetup setup;
    setup.campaign = campaign;
    return setup;
}

} // namespace

// Each test works on real files: the helpers reach the same file as "data/interface.dat" from the
// test's side and as "interface.dat" through m_files.
class InterfaceFileTest : public kvtest::TempDataDirTest {
protected:
    // Reads the bytes as "data/interface.dat" through the engine's files.
    int load(CLevelInterfaceControl& control, const Bytes& bytes) {
        kvtest::writeFile("data/interface.dat", bytes);
        quarn::io::IReadFile* file = m_files->createAndOpenFile("interface.dat");
        // EXPECT, because gtest's fatal ASSERT macros only compile in functions that return void.
        EXPECT_NE(file, nullptr);
        const int result = control.LoadInterface(file);
        file->drop();
        return result;
    }
    Bytes save(const CLevelInterfaceControl& control) {
        quarn::io::IWriteFile* file = m_files->createAndWriteFile("interface.dat");
        EXPECT_NE(file, nullptr);
        EXPECT_TRUE(control.SaveInterface(file));
        // The writer is released before the file is read back, so that output it may still hold is
        // not missing from the comparison.
        file->drop();
        return kvtest::readFile("data/interface.dat");
    }

    // As a fixture member it outlives the HUDs that the test bodies create and hand its raw
    // pointer to.
    boost::intrusive_ptr<quarn::io::CFileSystem> m_files{new quarn::io::CFileSystem()};
};

namespace {

// Every place checked after a load differs from the built-in one (skip X is 900 against 1014), so
// a test can tell an applied value from a kept one. The -3 also proves that the sign survives. The
// objectives place is filled in for both kinds, but a skirmish file has no room for it.
kvwriters::SInterfaceLayout moved(bool campaign) {
    kvwriters::SInterfaceLayout layout;
    layout.skip[0] = 900;
    layout.skip[1] = 50;
    layout.menu[0] = 12;
    layout.menu[1] = -3;
    layout.follow[0] = 40;
    layout.follow[1] = 560;
    layout.campaign = campaign;
    layout.objectives[0] = 1000;
    layout.objectives[1] = 30;
    return layout;
}

} // namespace

TEST_F(InterfaceFileTest, ALayoutRoundTripsAtItsGameKindsLength) {
    for (bool campaign : {false, true}) {
        SCOPED_TRACE(campaign ? "campaign" : "skirmish");
        const Bytes written = kvwriters::WriteInterfaceLayout(moved(campaign));
        // Four bytes of version, then two 16-bit coordinates per button: 4 + 3 * 4 = 16, and the
        // campaign's fourth button makes 20.
        ASSERT_EQ(written.size(), campaign ? 20u : 16u);
        CLevelInterfaceControl control(setupOf(campaign));
        EXPECT_EQ(load(control, written), 1);
        EXPECT_EQ(control.GetLastLoadResult(), CInterfaceFile::EIR_OK);
        EXPECT_EQ(control.GetSkipButton()->GetPosX(), 900);
        EXPECT_EQ(control.GetMenuButton()->GetPosY(), -3);
        EXPECT_EQ(control.GetFollowButton()->GetPosY(), 560);
        if (campaign) {
            EXPECT_EQ(control.GetObjectivesButton()->GetPosX(), 1000);
        }
        // What the level writes back is the file it read, byte for byte.
        EXPECT_EQ(save(control), written);
    }
}

// One control takes three loads in a row, so each check also relies on what the load before it
// left in place.
TEST_F(InterfaceFileTest, BadFilesAreLoggedAndKeepTheBuiltInPlaces) {
    CGameLogCapture log;
    // Another version: nothing applied, refused so the file is set aside.
    kvwriters::SInterfaceLayout old = moved(false);
    old.version = 10;
    CLevelInterfaceControl control(setupOf(false));
    EXPECT_EQ(load(control, kvwriters::WriteInterfaceLayout(old)), 0);
    EXPECT_EQ(control.GetLastLoadResult(), CInterfaceFile::EIR_VERSION);
    EXPECT_EQ(control.GetSkipButton()->GetPosX(), 1014);
    EXPECT_TRUE(log.contains("INTERFACE save version mismatch!!!"));
    log.clear();

    // A file cut inside the menu button: the skip button moves, the rest
    // keep their places, the file is not refused.
    Bytes cut = kvwriters::WriteInterfaceLayout(moved(false));
    // Ten bytes hold the version, the skip button's four bytes and only the menu button's X. That
    // X is complete, yet the menu button stays at 20 and not 12: a button moves only when both its
    // coordinates were read.
    cut.resize(10);
    EXPECT_EQ(load(control, cut), 1);
    EXPECT_EQ(control.GetLastLoadResult(), CInterfaceFile::EIR_SHORT);
    EXPECT_EQ(control.GetSkipButton()->GetPosX(), 900);
    EXPECT_EQ(control.GetMenuButton()->GetPosX(), 20);
    EXPECT_TRUE(log.contains("short file"));
    // Without even a version.
    EXPECT_EQ(load(control, Bytes{11, 0}), 1);
    EXPECT_EQ(control.GetLastLoadResult(), CInterfaceFile::EIR_SHORT);

    // A skirmish file read in a campaign: the objectives button stays.
    CLevelInterfaceControl campaign(setupOf(true));
    // The 16 bytes end exactly where the objectives button would begin, so the three shared
    // buttons can still be read.
    EXPECT_EQ(load(campaign, kvwriters::WriteInterfaceLayout(moved(false))), 1);
    EXPECT_EQ(campaign.GetSkipButton()->GetPosX(), 900);
    EXPECT_EQ(campaign.GetObjectivesButton()->GetPosX(), 1004);
}

TEST_F(InterfaceFileTest, TheHudSetsARefusedLayoutAsideAndReadsAGoodOne) {
    kvwriters::SInterfaceLayout old = moved(false);
    old.version = 12;
    const Bytes refused = kvwriters::WriteInterfaceLayout(old);
    kvtest::writeFile("data/interface.dat", refused);
    {
        // A HUD with default settings reads and writes the skirmish layout, which is why this test
        // uses moved(false) throughout.
        CLevelHud hud(CLevelHud::SSetup{});
        hud.CreateInterface(nullptr, m_files.get());
        EXPECT_EQ(hud.GetControl().GetLastLoadResult(), CInterfaceFile::EIR_VERSION);
    }
    EXPECT_FALSE(kvtest::fileExists("data/interface.dat"));
    EXPECT_EQ(kvtest::readFile("data/interface.dat.bak"), refused) << "moved aside, not deleted";

    kvtest::writeFile("data/interface.dat", kvwriters::WriteInterfaceLayout(moved(false)));
    CLevelHud hud(CLevelHud::SSetup{});
    hud.CreateInterface(nullptr, m_files.get());
    EXPECT_EQ(hud.GetControl().GetSkipButton()->GetPosX(), 900);
    EXPECT_TRUE(kvtest::fileExists("data/interface.dat"));

    // Saved through a temporary: the file is the writer's layout of the new places.
    hud.GetControl().GetMenuButton()->SetPosX(77);
    ASSERT_TRUE(hud.SaveLayout());
    kvwriters::SInterfaceLayout expected = moved(false);
    expected.menu[0] = 77;
    EXPECT_EQ(kvtest::readFile("data/interface.dat"), kvwriters::WriteInterfaceLayout(expected));
    EXPECT_FALSE(kvtest::fileExists("data/interface.dat.tmp"));

    // A second refused file leaves the first backup as it is.
    kvtest::writeFile("data/interface.dat", Bytes{9, 0, 0, 0});
    CLevelHud again(CLevelHud::SSetup{});
    again.CreateInterface(nullptr, m_files.get());
    EXPECT_EQ(kvtest::readFile("data/interface.dat.bak"), refused);
}

// --- The interface mask.

TEST(LevelInterfaceMask, DisablingKeepsTheMenuAndSkipButtonsAsTheyWere) {
    using C = CLevelInterfaceControl;
    // The reported state is not the mask itself: it follows what is really enabled, so the checks
    // compare the two separately.
    C control(setupOf(true));
    CLevelInterfaceNormal panels;
    control.SetInterface(&panels);
    EXPECT_TRUE(panels.IsResourcesPanelShown());
    const int created = control.GetInterfaceState();
    EXPECT_TRUE(created & (1 << C::BIT_MENU));
    EXPECT_FALSE(created & (1 << C::BIT_SKIP)) << "created disabled";
    EXPECT_FALSE(created & (1 << C::BIT_FOLLOW)) << "never reported";
    EXPECT_TRUE(control.GetFollowButton()->IsEnabled());

    // The initial mask holds the skip bit: the first application of the
    // mask shows the skip button, and disabling everything keeps it.
    control.EnableInterface(false);
    EXPECT_EQ(control.GetInterfaceState(), (1 << C::BIT_MENU) | (1 << C::BIT_SKIP));
    EXPECT_FALSE(panels.IsResourcesPanelShown());
    EXPECT_FALSE(control.GetFollowButton()->IsEnabled());

    control.UpdateCinematicButtons(false);
    // Leaving the cinematic state swaps the skip button for the objectives button and brings the
    // follow button back, though that one shows only through IsEnabled.
    EXPECT_EQ(control.GetInterfaceState(), (1 << C::BIT_MENU) | (1 << C::BIT_OBJECTIVES));
    EXPECT_TRUE(control.GetFollowButton()->IsEnabled());
    control.EnableInterface(false);
    EXPECT_EQ(control.GetInterfaceState(), 1 << C::BIT_MENU) << "the skip button stays off";
    control.UpdateCinematicButtons(true);
    EXPECT_EQ(control.GetInterfaceState(), (1 << C::BIT_MENU) | (1 << C::BIT_SKIP));

    control.EnableInterface(true);
    EXPECT_EQ(control.GetMask(), C::ENABLE_ALL);
    EXPECT_FALSE(control.GetInterfaceState() & (1 << C::BIT_LEVEL_MESSAGE));
}

TEST(LevelInterfaceMask, TheZoomSliderWaitsForTheGroupPanelToClose) {
    CLevelInterfaceControl control(setupOf(false));
    EXPECT_EQ(nullptr, control.GetZoomSlider()) << "the slider is drawn from the sheet: none without it";
    ASSERT_TRUE(control.GetMask() & (1 << CLevelInterfaceControl::BIT_ZOOM_SLIDER));
    EXPECT_TRUE(control.IsPanelEnabled(CLevelInterfaceControl::PANEL_ZOOM_SLIDER));
    control.SetGroupPanelOpen(true);
    control.EnablePartialInterface(true, 1 << CLevelInterfaceControl::BIT_ZOOM_SLIDER);
    EXPECT_FALSE(control.IsPanelEnabled(CLevelInterfaceControl::PANEL_ZOOM_SLIDER));
    EXPECT_FALSE(control.GetInterfaceState() & (1 << CLevelInterfaceControl::BIT_ZOOM_SLIDER));
    control.SetGroupPanelOpen(false);
    // Closing the panel is enough: the request made while it was open needs no second call.
    EXPECT_TRUE(control.IsPanelEnabled(CLevelInterfaceControl::PANEL_ZOOM_SLIDER));

    // The follow button needs the settings' flag and not the first control flag.
    CLevelInterfaceControl::SSetup noFollow = setupOf(false);
    noFollow.firstControlFlag = true;
    CLevelInterfaceControl other(noFollow);
    EXPECT_FALSE(other.GetFollowButton()->IsEnabled());
}

TEST(LevelInterfaceMask, AControlSchemeOutsideTheTwoKeepsTheCurrentOneAndStoresZero) {
    // The control reads its starting scheme through this pointer and writes each choice back, so
    // the variable is declared first and outlives it.
    int setting = 2;
    CLevelInterfaceControl::SSetup setup = setupOf(false);
    setup.controlSchemeSetting = &setting;
    CLevelInterfaceControl control(setup);
    EXPECT_EQ(control.GetCurrentScheme(), 2);
    struct {
        // The rows run in order on one control. Index 5 keeps scheme 2 from the setup; after index
        // 1, both 0 and -1 keep scheme 1 while storing 0.
        int index, scheme, stored;
    } const cases[] = {{5, 2, 0}, {1, 1, 1}, {0, 1, 0}, {-1, 1, 0}, {2, 2, 2}};
    for (const auto& c : cases) {
        control.SetControlSchemeByIndex(c.index);
        EXPECT_EQ(control.GetCurrentScheme(), c.scheme) << c.index;
        EXPECT_EQ(setting, c.stored) << c.index;
        EXPECT_EQ(control.GetControlSchemeIndex(), c.stored);
    }
}

TEST(LevelHudUpdate, TheNoticeButtonShowsWhileAnAchievementIsAnnounced) {
    CLevelHud hud(CLevelHud::SSetup{});
    CButton* notice = hud.GetControl().GetNoticeButton();
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->IsEnabled());
    hud.GetToast().Queue(4);
    EXPECT_FLOAT_EQ(hud.UpdateInterface(16.f, false, 1.f), 1.f);
    EXPECT_TRUE(notice->IsEnabled());
    int frames = 0;
    // The frame limit ends the loop if the notice never goes away; 3500 ms are 70 frames of 50 ms,
    // and the tolerance is two frames.
    while (notice->IsEnabled() && frames < 1000) {
        hud.UpdateInterface(50.f, false, 1.f);
        ++frames;
    }
    EXPECT_NEAR(frames * 50, 3500, 100) << "unanswered, it goes after 3.5 s";
    EXPECT_FALSE(hud.GetControl().GetInterfaceState() & (1 << CLevelInterfaceControl::BIT_ACHIEVEMENT_TOAST));

    // The queue waits while play is paused; the bob counter swings 0 to 600.
    hud.GetMessageQueue().AddMessage(1, 1000, 300);
    hud.UpdateInterface(16.f, true, 1.f);
    // Position -1 means that no message is current yet; the first unpaused frame takes up the
    // waiting one at 0.
    EXPECT_EQ(hud.GetMessageQueue().GetCurrentPosition(), -1);
    hud.UpdateInterface(16.f, false, 1.f);
    EXPECT_EQ(hud.GetMessageQueue().GetCurrentPosition(), 0);
    int highest = 0;
    for (int i = 0; i < 40; ++i) {
        hud.UpdateInterface(50.f, false, 1.f);
        highest = std::max(highest, hud.GetBobCounter());
        EXPECT_GE(hud.GetBobCounter(), 0);
    }
    EXPECT_EQ(highest, CLevelHud::BOB_PERIOD);

    // The next-event button's blink runs down with the frames, not below 0.
    hud.RestartNewAlertIndicator(2000);
    // 20 * 50 ms leaves 1000 of the 2000. The next 30 frames make 1500 ms, more than is left, so
    // the final 0 proves the lower limit.
    for (int i = 0; i < 20; ++i)
        hud.UpdateInterface(50.f, false, 1.f);
    EXPECT_EQ(hud.GetNextEventBlink(), 1000);
    for (int i = 0; i < 30; ++i)
        hud.UpdateInterface(50.f, false, 1.f);
    EXPECT_EQ(hud.GetNextEventBlink(), 0);
    EXPECT_FALSE(hud.IsMenuPressed());
}
