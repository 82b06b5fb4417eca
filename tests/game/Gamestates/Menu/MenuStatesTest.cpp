// The front end's states on the application's instance without a device
// (nothing is drawn): the menu base's column, the modal panel, the intro,
// the menu load without content, the splash and the main menu's column
// over a save folder the test fills.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Gamestates/Menu/CPanel.h"
#include "Gamestates/Menu/GS_Confirm.h"
#include "Gamestates/Menu/GS_ConnectionLost.h"
#include "Gamestates/Menu/GS_BaseMenu.h"
#include "Gamestates/Menu/GS_Intro.h"
#include "Gamestates/Menu/GS_LaterState.h"
#include "Gamestates/Menu/GS_LoadSavedLevel.h"
#include "Gamestates/Menu/GS_SelectGameMode.h"
#include "Gamestates/Menu/GS_MainMenu.h"
#include "Gamestates/Menu/GS_MultiplayerMenuSelectFaction.h"
#include "Gamestates/Menu/MenuCarousel.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gamestates/Menu/GS_MenuLoading.h"
#include "Gamestates/Menu/GS_MsgPanel.h"
#include "Gamestates/Menu/GS_MultiplayerMenu.h"
#include "Gamestates/Menu/GS_Splash.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Input/EvTouchScreenPress.h"
#include "Gamestates/Level/CLevelModels.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Interface/Widgets/CButton.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CScrollBar.h"
#include "Quarn/SceneManager/CGlobalRootSceneNode.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/scene/ISceneNode.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "game/Gamestates/Level/SampleLevelFiles.h"
#include "writers/LevelDescriptionWriter.h"
#include "writers/SampleSky.h"
#include "support/video/SDriverHolder.h"
#include "support/CGameLogCapture.h"
#include "support/TempDataDir.h"
#include "writers/SavedGameHeaderWriter.h"
#include "quarn/core/Timer.h"
#include "quarn/video/driver/ITexture.h"

namespace {

// The tests' own time in milliseconds. It is a file-level variable because the timer takes a plain
// function, which cannot carry a fixture's state, and it moves only where the fixture sets it or
// frame() adds to it.
quarn::u32 s_now = 0;
quarn::u32 testClock() { return s_now; }

// Each test works on the one application instance, so whatever it changes there outlives the test
// unless the destructor puts it back. The constructor puts the simulated clock in place before the
// test body runs.
class MenuStatesTest : public kvtest::TempDataDirTest {
protected:
    MenuStatesTest() : app(*Application::GetInstance()) {
        // The clock is set before it is installed, so the timer reads 1000 from the start. The
        // Update that follows takes the jump from real to simulated time, and a test's first
        // frame() then measures only its own step.
        s_now = 1000;
        quarn::os::Timer::setRealTimeSource(&testClock);
        app.Update();
    }
    // Quit comes first, while the simulated clock and the test's hooks are still installed. The
    // hooks, saved-game list, interruption flag and screen size are process-wide and go back
    // afterwards, since a test may leave the screen at 480 by 320 or a hook that captured its
    // locals. Real time returns last.
    ~MenuStatesTest() override {
        app.Quit();
        GS_Intro::s_tryLoadGame = nullptr;
        GS_MainMenu::s_replayVersion = nullptr;
        GS_MainMenu::s_replayLevel = nullptr;
        app.GetSavedGames().clear();
        app.SetInterruptionFlag(false);
        SCR_W = 1024;
        SCR_H = 600;
        quarn::os::Timer::setRealTimeSource(nullptr);
    }
    // The clock moves before the update, so this Update sees the given milliseconds as elapsed.
    // The default of 33 is roughly a thirtieth of a second.
    void frame(quarn::u32 ms = 33) {
        s_now += ms;
        app.Update();
    }
    Application& app;
};

// A menu whose column holds plain buttons of the given rectangles.
class CColumnMenu : public GS_BaseMenu {
public:
    // The base is built first and the rectangles are moved into the member, but no button exists
    // until Create runs. A test may therefore pass a list that goes out of scope later.
    explicit CColumnMenu(std::vector<quarn::core::rect<short>> areas) : GS_BaseMenu(true), m_areas(std::move(areas)) {}
    int Create() override {
        GS_BaseMenu::Create();
        for (const auto& area : m_areas) {
            // The button is made with an empty position and size and gets its place from SetRect.
            // The column's layout is thus exactly the given rectangles, in the given order.
            CButton* button = new CButton(0, 0, COLUMN_TYPE, 0);
            button->SetRect(area);
            m_buttons->AddButton(button);
        }
        return 1;
    }
    // These two read the first and the last button, so the column needs at least one. The last one
    // is also the lowest only because the test lists its rectangles from top to bottom.
    int top() { return m_buttons->GetButton(0)->GetRect().UpperLeftCorner.Y; }
    int bottom() { return m_buttons->GetButton(m_buttons->GetCount() - 1)->GetRect().LowerRightCorner.Y; }

private:
    std::vector<quarn::core::rect<short>> m_areas;
};

TEST_F(MenuStatesTest, TheColumnSpringsToTheCentreUnlessTheFingerHoldsIt) {
    // Four buttons from the top edge down to 100 pixels above the bottom.
    std::vector<quarn::core::rect<short>> areas;
    // Button i covers y from 125 * i to 125 * i + 125, so the last one spans 375 to 500. On the
    // 600-pixel screen that leaves the gap of 100 the expectations below start from.
    for (int i = 0; i < 4; ++i)
        areas.emplace_back(100, short(i * 125), 300, short(i * 125 + 125));
    CColumnMenu* menu = new CColumnMenu(areas);
    app.PushState(menu);
    ASSERT_EQ(menu->bottom(), 500);
    frame();
    EXPECT_EQ(menu->top(), 10) << "a tenth of the 100-pixel gap";
    // After the first step the bottom is at 510 and the gap is 90, so this step is 9 pixels and
    // the top goes from 10 to 19.
    frame();
    EXPECT_EQ(menu->top(), 19);
    // The steps shrink with the gap, so 200 frames are far more than the column needs to settle.
    // It is 500 pixels high, which leaves 50 above and 50 below on a screen of 600.
    for (int i = 0; i < 200; ++i)
        frame();
    // Centred: the gap below no longer exceeds the margin of 50.
    EXPECT_EQ(600 - menu->bottom(), 50);
    EXPECT_EQ(menu->top(), 50);

    // A held drag moves the column exactly with the finger, without spring.
    CScrollBar* drag = menu->GetScrollBar();
    // The finger goes from y 300 to y 260, which is 40 pixels up, so the column's top must go from
    // 50 to 10.
    drag->SetEnabled(true);
    drag->touchBegan(quarn::core::position2d<short>(500, 300), 0);
    drag->touchMoved(quarn::core::position2d<short>(500, 260), 0);
    frame();
    EXPECT_EQ(menu->top(), 10);
    // A second frame without any movement tells holding from springing. The bottom is at 510 here,
    // a gap of 90, so a working spring would have moved the top on to 19.
    frame();
    EXPECT_EQ(menu->top(), 10) << "no spring while held";
    drag->touchEnded(quarn::core::position2d<short>(500, 260), 0);
    frame();
    EXPECT_GT(menu->top(), 10) << "springs back after the release";
}

TEST_F(MenuStatesTest, TheMessagePanelsArcTakesItsXFromTheHeight) {
    // On the 600-pixel screen the arc's centre is at y 300 and x -270 with a radius of 410. Level
    // with the centre x is -270 + 410 = 140, and 410 pixels above it the root is zero, which
    // leaves the centre's own -270.
    EXPECT_EQ(GS_BaseMenu::GetXPosFromY(300), 140);
    EXPECT_EQ(GS_BaseMenu::GetXPosFromY(300 - 410), -270);
    // On the small screen the centre lies at half the height, 160, and both the offset and the
    // radius are halved, to -135 and 205. The fixture's destructor restores the size.
    SCR_W = 480;
    SCR_H = 320;
    EXPECT_EQ(GS_BaseMenu::GetXPosFromY(160), -135 + 205);
    // Beyond the arc's reach: its centre line, not a square root of a negative.
    EXPECT_EQ(GS_BaseMenu::GetXPosFromY(2000), -135);
}

// A state that does nothing and answers to kind 30 only. It lies under the state being tested, so
// that a pop has something to uncover and the test can recognise what came up.
class CBelow : public gxGameState {
public:
    bool isKindOf(int kind) override { return kind == 30; }
    void Update() override {}
    void Render() override {}
};

TEST_F(MenuStatesTest, APanelOpensOverTenFramesIgnoringTouchesAndAnswersAsItStartsClosing) {
    // The panel runs once without a place for its answer and once with one. The 7 differs from
    // both values the panel writes, so the check for 0 proves that SetActive cleared it.
    for (int* result : {static_cast<int*>(nullptr), new int(7)}) {
        app.PushState(new CBelow());
        CPanel* panel = new CPanel();
        panel->SetActive(0, 1146, result);
        if (result) {
            EXPECT_EQ(*result, 0);
        }
        app.PushState(panel);
        for (int i = 1; i <= 10; ++i) {
            // A touch ends before each of the ten opening frames. If the panel kept even one of
            // them, it would be closing instead of waiting after the loop.
            panel->touchEnded(quarn::core::position2d<short>(20, 20), 0);
            frame();
            EXPECT_EQ(panel->GetOpenCounter(), i);
        }
        EXPECT_EQ(panel->GetPhase(), CPanel::PHASE_WAITING) << "the opening's touches were dropped";
        // One more frame without a touch shows that the panel waits for the player and does not
        // close by itself.
        frame();
        EXPECT_EQ(panel->GetPhase(), CPanel::PHASE_WAITING);
        panel->touchEnded(quarn::core::position2d<short>(900, 550), 0);
        frame();
        EXPECT_EQ(panel->GetPhase(), CPanel::PHASE_CLOSING);
        if (result) {
            EXPECT_EQ(*result, 1) << "written as the closing starts";
        }
        // The answering frame has already started the closing. Nine more frames must still leave
        // the panel on top, and the tenth removes it.
        for (int i = 0; i < 9; ++i)
            frame();
        ASSERT_EQ(app.CurrentState(), panel) << "still closing";
        frame();
        EXPECT_TRUE(app.CurrentState()->isKindOf(30)) << "popped ten frames after the answer";
        // The stack is emptied before the result is freed, because the panel was given the pointer
        // and must not outlive the number it writes to. Deleting the null pointer of the first
        // pass does nothing.
        app.ClearStateStack();
        delete result;
    }
}

TEST_F(MenuStatesTest, TheIntroResumesAnAcceptedInterruptedMatchElseLoadsTheMenus) {
    // The cases are no file, a file the loader turns down, and a file it accepts. Only the last
    // one leads to kind 6, the others to the menu load.
    struct SCase {
        bool file;
        bool accepted;
        int kind;
    } cases[] = {{false, false, GS_MenuLoading::KIND}, {true, false, GS_MenuLoading::KIND}, {true, true, 6}};
    for (const SCase& c : cases) {
        if (c.file)
            kvtest::writeFile("data/interrupt.state", std::vector<unsigned char>{1, 2, 3});
        // The hook captures the loop's case by reference, so it is valid for this pass only. The
        // next pass replaces it, and the fixture's destructor clears the last one.
        GS_Intro::s_tryLoadGame = [&](const char* name) { return std::string(name) == "interrupt.state" && c.accepted; };
        app.SetInterruptionFlag(false);
        app.PushState(new CBelow());
        app.PushState(new GS_Intro());
        // Update is called on the intro itself and not through frame(), so just the intro's own
        // step runs and the state it chose is looked at before the application updates it.
        app.CurrentState()->Update();
        ASSERT_NE(app.CurrentState(), nullptr);
        EXPECT_TRUE(app.CurrentState()->isKindOf(c.kind));
        // The interrupted match replaces everything; the menu load only the intro.
        EXPECT_EQ(app.GetStateCount(), c.accepted ? 1 : 2);
        // The flag goes up when the menus were chosen, and it is what makes the return to the
        // foreground delete the file. A resumed match leaves the flag down, so in the third case
        // the file survives.
        EXPECT_EQ(app.GetInterruptionFlag(), !c.accepted);
        // Coming back to the foreground deletes the file only after the menus were chosen.
        app.GameEnterForeground();
        EXPECT_EQ(kvtest::fileExists("data/interrupt.state"), c.file && c.accepted);
        app.ClearStateStack();
    }
}

TEST_F(MenuStatesTest, WithoutContentTheMenuLoadRunsItsPhasesAndStillOpensTheSplash) {
    app.PushState(new GS_MenuLoading(false));
    GS_MenuLoading* loading = static_cast<GS_MenuLoading*>(app.CurrentState());
    EXPECT_EQ(loading->GetProgress(), 0.f);
    frame();
    EXPECT_EQ(loading->GetProgress(), 1.f) << "the scene is cleared";
    frame();
    EXPECT_EQ(loading->GetProgress(), 2.f) << "the level is made";
    ASSERT_NE(CLevel::m_instance, nullptr);
    EXPECT_EQ(app.GetMenuLevel(), nullptr) << "not the application's before the load ends";
    frame();
    EXPECT_EQ(loading->GetProgress(), 12.f) << "the match is made and the step added in the same frame";
    ASSERT_NE(Game::s_game, nullptr);
    EXPECT_EQ(app.GetTargetFPS(), 1000);
    // The limit of 20 frames turns a load that never ends into a failed check instead of a hang.
    // Once the splash has replaced the load, the old pointer is only compared and not followed.
    for (int i = 0; i < 20 && app.CurrentState() == loading; ++i)
        frame();
    // The splash takes the load's place with the level as the menus' background.
    ASSERT_NE(app.CurrentState(), nullptr);
    EXPECT_TRUE(app.CurrentState()->isKindOf(GS_Splash::KIND));
    EXPECT_EQ(app.GetStateCount(), 1);
    EXPECT_EQ(app.GetMenuLevel(), CLevel::m_instance);
    // The rate of 1000 lets the load run its phases without waiting, and 20 is the menus' own
    // rate. Had the load not put it back, the menus would go on at the loading rate.
    EXPECT_EQ(app.GetTargetFPS(), 20);
    EXPECT_EQ(Game::s_game->m_time, 1) << "the match clock starts again";
    frame();
    EXPECT_TRUE(app.CurrentState()->isKindOf(GS_Splash::KIND));
}

// A node of the background level's scene that notes in the driver's log
// when it is drawn.
class CBackgroundProbe : public quarn::scene::ISceneNode {
public:
    // The node keeps a reference to the driver, so the driver must live longer than the scene that
    // holds the node. The box of two units a side around the origin gives the scene a volume to
    // work with.
    explicit CBackgroundProbe(quarn::video::CRecordingDriver& driver)
        : ISceneNode(-1, quarn::core::vector3df(0, 0, 0), quarn::core::quaternion(),
                     quarn::core::vector3df(1, 1, 1)),
          m_driver(driver), m_box(-1, -1, -1, 1, 1, 1) {}
    // Registering for the solid pass is what gets render() called. A node that does not register
    // here is in the scene but is not drawn.
    bool onRegisterSceneNode() override {
        getSceneManager()->registerNodeForRendering(this, 0, 0, quarn::scene::ESNRP_SOLID);
        return true;
    }
    void render(void*) override { m_driver.tag("background"); }
    const quarn::core::aabbox3df& getBoundingBox() const override { return m_box; }

private:
    quarn::video::CRecordingDriver& m_driver;
    quarn::core::aabbox3df m_box;
};

TEST_F(MenuStatesTest, TheMenusDrawTheBackgroundLevelsSceneBeforeTheirOwn2D) {
    quarn::video::SDriverHolder<> driver;
    // The probe shows itself only by its tag in the call log, so logging has to be on before
    // anything is rendered.
    driver->logCalls(true);
    // The false makes the pointer take over the reference the new object starts with instead of
    // adding one. With a second reference the scene manager would not be freed at the end of the
    // test.
    boost::intrusive_ptr<CHaldenSceneManager> scene(
        new CHaldenSceneManager(driver.get(), boost::intrusive_ptr<quarn::io::IFileSystem>(new quarn::io::CFileSystem())),
        false);
    CBackgroundProbe* probe = new CBackgroundProbe(*driver);
    scene->GetGlobalRoot()->addChild(probe);
    // This gives up the test's own reference. The root's reference keeps the probe alive from here
    // on, and the probe goes with the scene.
    probe->drop();
    // The global is a plain pointer that owns nothing. It has to be set before the menu load is
    // pushed, so that the level is made on this scene.
    g_sceneManager = scene.get();
    app.PushState(new GS_MenuLoading(false));
    for (int i = 0; i < 30 && !app.CurrentState()->isKindOf(GS_Splash::KIND); ++i)
        frame();
    ASSERT_TRUE(app.CurrentState()->isKindOf(GS_Splash::KIND));
    ASSERT_NE(app.GetMenuLevel(), nullptr);
    app.PushState(new GS_MainMenu());
    ASSERT_TRUE(app.CurrentState()->isKindOf(GS_MainMenu::KIND));
    // The load and the pushes may have left records of their own. Clearing them makes the checks
    // below count only what Render does.
    driver->clearRecords();
    app.CurrentState()->Render();
    EXPECT_TRUE(driver->getCalls().empty()) << "nothing before the background level's first tick";
    // The menus run at 20 frames a second, 50 ms each, so one step of 66 ms is long enough for the
    // background level to tick.
    frame(66);
    app.CurrentState()->Render();
    const std::vector<std::string>& calls = driver->getCalls();
    // Exactly one tag is wanted: none would mean that the background is missing, two that the
    // scene is drawn twice in one frame.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "tag background"), 1);
    // The scene is a local and dies before the fixture's destructor calls Quit, so the global must
    // not point to it any longer.
    g_sceneManager = nullptr;
}

TEST_F(MenuStatesTest, TheSplashFadesInBlinksAndOpensTheMainMenuWhenTheFingerLifts) {
    // The fade runs linearly over 500 ms up to 255. Halfway the exact value is 127.5, which is cut
    // down to 127.
    EXPECT_EQ(GS_Splash::AlphaAt(0), 0);
    EXPECT_EQ(GS_Splash::AlphaAt(250), 127);
    EXPECT_EQ(GS_Splash::AlphaAt(500), 255);
    EXPECT_FALSE(GS_Splash::PromptShownAt(400));
    EXPECT_TRUE(GS_Splash::PromptShownAt(501));
    EXPECT_FALSE(GS_Splash::PromptShownAt(1200));
    // The sheet depends on the screen size and on the language, given as the third argument.
    // Language 5, on the same small screen, gets a sheet of its own.
    EXPECT_EQ(GS_Splash::SheetName(1024, 600, 0), "splash.bsprite");
    EXPECT_EQ(GS_Splash::SheetName(1280, 800, 0), "splash_highres.bsprite");
    EXPECT_EQ(GS_Splash::SheetName(1024, 600, 5), "splash_jp.bsprite");

    GS_Splash* splash = new GS_Splash();
    app.PushState(splash);
    // The event's last argument tells a finger going down (true) from one lifting (false). Both
    // events go straight to the splash, so no input device is involved.
    EvTouchScreenPress press(10, 10, 0, true);
    splash->onEvent(&press, nullptr);
    frame();
    EXPECT_EQ(app.CurrentState(), splash) << "a finger that is down opens nothing";
    EvTouchScreenPress lift(10, 10, 0, false);
    splash->onEvent(&lift, nullptr);
    frame();
    ASSERT_TRUE(app.CurrentState()->isKindOf(GS_MainMenu::KIND));
    EXPECT_EQ(app.CurrentState()->GetParent(), splash) << "the splash stays below";
}

TEST_F(MenuStatesTest, TheMainMenusColumnHasTheReplayButtonOnlyForReplaysOfThisVersion) {
    // The version is the file's first two bytes, low byte first: 12 and 2 give 12 + 2 * 256 = 524.
    // A file that is missing or empty reads as -1.
    auto versionOf = [](const std::string& path) {
        const std::vector<unsigned char> bytes = kvtest::readFile(path);
        return bytes.empty() ? -1 : int(bytes[0]) + 256 * int(bytes[1]);
    };
    GS_MainMenu::s_replayVersion = versionOf;
    GS_MainMenu::s_replayLevel = [](const std::string&) { return std::string("menu.lvc"); };
    // Version -1 means that no replay is written at all. 523 and 524 lie on either side of the
    // accepted version, and only 524 adds the text 1330 to the column, just before the last entry.
    struct SCase {
        int version;
        std::vector<int> column;
    } cases[] = {{-1, {1058, 1025, 1051}}, {523, {1058, 1025, 1051}}, {524, {1058, 1025, 1330, 1051}}};
    for (const SCase& c : cases) {
        if (c.version >= 0)
            kvtest::writeFile("data/2026_12_16__a.rpl", std::vector<unsigned char>{uint8_t(c.version & 0xFF),
                                                                                  uint8_t(c.version >> 8)});
        GS_MainMenu* menu = new GS_MainMenu();
        app.PushState(menu);
        EXPECT_EQ(menu->GetColumnTexts(), c.column);
        EXPECT_EQ(kvtest::fileExists("data/2026_12_16__a.rpl"), c.version == 524) << "other versions go aside";
        // remove returns 0 only if there was a file to delete. The line therefore proves that the
        // renamed copy exists and also clears it away, so the next case starts without it.
        EXPECT_EQ(std::remove("data/2026_12_16__a.rpl.bak") == 0, c.version != 524 && c.version >= 0);
        EXPECT_EQ(app.GetReplays().size(), c.version == 524 ? 1u : 0u);
        app.ClearStateStack();
    }

    // Without a replay reader nothing can judge a replay: it is neither
    // listed nor put aside.
    GS_MainMenu::s_replayVersion = nullptr;
    // These bytes would read as version 1 + 2 * 256 = 513, which the reader above would have led
    // the menu to put aside. The replay accepted in the last case is still in the folder too, and
    // it is not listed either.
    kvtest::writeFile("data/2026_12_16__b.rpl", std::vector<unsigned char>{1, 2});
    GS_MainMenu* menu = new GS_MainMenu();
    app.PushState(menu);
    EXPECT_EQ(menu->GetColumnTexts(), (std::vector<int>{1058, 1025, 1051}));
    EXPECT_TRUE(app.GetReplays().empty());
    EXPECT_TRUE(kvtest::fileExists("data/2026_12_16__b.rpl"));
    EXPECT_FALSE(kvtest::fileExists("data/2026_12_16__b.rpl.bak"));
}

// The list the application built from the save folder reaches the main
// menu, which puts the damaged saves aside from their mark alone: the file
// is not judged again, even when it has changed since.
TEST_F(MenuStatesTest, TheMainMenuPutsAsideTheSavedGamesTheListMarkedDamaged) {
    kvwriters::SSavedGameHeader header;
    header.levelFile = "nowhere.lvc"; // no catalogue here: every level is unknown
    // The two saves are damaged for different reasons: the first is a single byte and no header,
    // the second has a whole header that names an unknown level. The third file lies one level
    // above the save folder and so stays out of the list.
    kvtest::writeFile("data/2013_01_01__000000__a.svd", std::vector<unsigned char>{1});
    kvtest::writeFile("data/2013_01_02__000000__b.svd", kvwriters::writeSavedGameHeader(header));
    kvtest::writeFile("outside.svd", std::vector<unsigned char>{3});
    app.BuildSavedGameList();
    ASSERT_EQ(app.GetSavedGames().size(), 2u);
    EXPECT_TRUE(app.GetSavedGames()[0].damaged && app.GetSavedGames()[1].damaged);
    // A good save the match wrote since (the list has it first) and an entry
    // that names a file outside the folder.
    Application::savedLevelStruct fresh, outside;
    fresh.fileName = "2013_01_03__000000__c.svd";
    // Seen from the data folder this name leads to the outside.svd written above. The entry is
    // marked damaged, so only its path can keep the menu from renaming that file.
    outside.fileName = "../outside.svd";
    outside.damaged = true;
    app.GetSavedGames().push_front(fresh);
    app.GetSavedGames().push_back(outside);
    kvtest::writeFile("data/2013_01_01__000000__a.svd", std::vector<unsigned char>{});

    app.PushState(new GS_MainMenu());
    std::vector<std::string> kept;
    for (const auto& record : app.GetSavedGames())
        kept.push_back(record.fileName);
    // The entry that points outside the folder leaves the list like the other damaged ones,
    // although its file stays where it is.
    EXPECT_EQ(kept, (std::vector<std::string>{"2013_01_03__000000__c.svd"}));
    for (const char* name : {"2013_01_01__000000__a.svd", "2013_01_02__000000__b.svd"}) {
        EXPECT_FALSE(kvtest::fileExists(std::string("data/") + name)) << name;
        EXPECT_TRUE(kvtest::fileExists(std::string("data/") + name + ".bak")) << "kept aside, never deleted";
    }
    EXPECT_TRUE(kvtest::fileExists("outside.svd")) << "a name leaving the save folder touches nothing";
    EXPECT_FALSE(kvtest::fileExists("outside.svd.bak"));

    // The next start neither lists nor judges what was put aside.
    app.ClearStateStack();
    // The capture starts only now, so that messages from the first listing and from the menu do
    // not count.
    CGameLogCapture log;
    app.BuildSavedGameList();
    EXPECT_TRUE(app.GetSavedGames().empty());
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(MenuStatesTest, TheOnlineButtonWithoutTheInternetShowsTheNoNetworkMessage) {
    GS_MainMenu* menu = new GS_MainMenu();
    app.PushState(menu);
    GS_MainMenu::s_internetAccess = nullptr;
    // The online button's press completes.
    CButton* online = menu->GetButtons()->GetButton(1);
    online->touchBegan(quarn::core::position2d<short>(short(online->GetRect().getCenter().X),
                                                      short(online->GetRect().getCenter().Y)),
                       0);
    online->touchEnded(quarn::core::position2d<short>(short(online->GetRect().getCenter().X),
                                                      short(online->GetRect().getCenter().Y)),
                       0);
    // The press is acted on over the following frames, so the loop waits for the state to change
    // and gives up after 30.
    for (int i = 0; i < 30 && app.CurrentState() == menu; ++i)
        frame();
    // The multiplayer menu comes first; its online button checks the network.
    GS_MultiplayerMenu* multiplayer = dynamic_cast<GS_MultiplayerMenu*>(app.CurrentState());
    ASSERT_TRUE(multiplayer);
    CButton* onlineGame = multiplayer->GetOnlineButton();
    onlineGame->touchBegan(quarn::core::position2d<short>(short(onlineGame->GetRect().getCenter().X),
                                                          short(onlineGame->GetRect().getCenter().Y)),
                           0);
    onlineGame->touchEnded(quarn::core::position2d<short>(short(onlineGame->GetRect().getCenter().X),
                                                          short(onlineGame->GetRect().getCenter().Y)),
                           0);
    for (int i = 0; i < 30 && app.CurrentState() == multiplayer; ++i)
        frame();
    EXPECT_TRUE(app.CurrentState()->isKindOf(GS_MsgPanel::KIND));
}

TEST_F(MenuStatesTest, TheGameModeChoiceSetsTheMatchTypeAndOpensTheScreenAfterIt) {
    // The first argument chooses between the list of four modes and the list of two, the second is
    // the button's place in it. The types do not follow the buttons' order: buttons 0 to 3 give 1,
    // 3, 2 and 0. A button beyond the list gives -1.
    EXPECT_EQ(GS_SelectGameMode::MatchTypeOf(true, 0), 1);
    EXPECT_EQ(GS_SelectGameMode::MatchTypeOf(true, 1), 3);
    EXPECT_EQ(GS_SelectGameMode::MatchTypeOf(true, 2), 2);
    EXPECT_EQ(GS_SelectGameMode::MatchTypeOf(true, 3), 0);
    EXPECT_EQ(GS_SelectGameMode::MatchTypeOf(false, 0), 4);
    EXPECT_EQ(GS_SelectGameMode::MatchTypeOf(false, 1), 5);
    EXPECT_EQ(GS_SelectGameMode::MatchTypeOf(false, 2), -1);

    struct SCase {
        bool ranked;
        int button;
        const char* next;
    } cases[] = {{true, 2, "GS_MultiplayerMenuSelectFaction"},
                 {true, 1, "GS_Online2v2"},
                 {false, 0, "GS_OnlineCreateJoin"}};
    for (const SCase& c : cases) {
        app.PushState(new CBelow());
        GS_SelectGameMode* choice = new GS_SelectGameMode(true, c.ranked);
        app.PushState(choice);
        ASSERT_EQ(choice->GetChoices().size(), c.ranked ? 4u : 2u);
        CButton* button = choice->GetChoices()[size_t(c.button)];
        const auto centre = button->GetRect().getCenter();
        button->touchBegan(quarn::core::position2d<short>(short(centre.X), short(centre.Y)), 0);
        button->touchEnded(quarn::core::position2d<short>(short(centre.X), short(centre.Y)), 0);
        // Only the choice is updated here, not the application. The screen it opens would hand
        // back on its own first update, and the test would then miss it.
        for (int i = 0; i < 30 && app.CurrentState() == choice; ++i)
            choice->Update();
        ASSERT_NE(app.CurrentState(), choice);
        EXPECT_EQ(choice->GetMatchType(), GS_SelectGameMode::MatchTypeOf(c.ranked, c.button));
        GS_LaterState* next = dynamic_cast<GS_LaterState*>(app.CurrentState());
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->GetName(), c.next);
        // The later screen hands back to the choice.
        frame();
        EXPECT_EQ(app.CurrentState(), choice);
        app.ClearStateStack();
    }
}

TEST_F(MenuStatesTest, ConfirmationKindsAndTheirYesAndNo) {
    // Actions 2 and 7 make a question of kind 16, the other three listed one of kind 9. The
    // questions are local objects because they are asked for their kind only and are not pushed.
    struct SCase {
        int action;
        int kind;
    } kinds[] = {{0, 9}, {2, 16}, {3, 9}, {5, 9}, {7, 16}};
    for (const SCase& c : kinds) {
        GS_Confirm confirm(-1, c.action, false);
        EXPECT_TRUE(confirm.isKindOf(c.kind)) << c.action;
        EXPECT_FALSE(confirm.isKindOf(c.kind == 9 ? 16 : 9)) << c.action;
    }
    // Do-nothing keeps the question; quit-to-menus starts over with a menu
    // load that ends in the main menu.
    app.PushState(new CBelow());
    app.PushState(new CBelow());
    GS_Confirm* nothing = new GS_Confirm(-1, GS_Confirm::NOTHING, true);
    app.PushState(nothing);
    nothing->Confirm();
    EXPECT_EQ(app.CurrentState(), nothing);
    GS_Confirm* quit = new GS_Confirm(1000, GS_Confirm::QUIT_TO_MENUS, true);
    app.PushState(quit);
    quit->Confirm();
    EXPECT_EQ(app.GetStateCount(), 1);
    EXPECT_TRUE(app.CurrentState()->isKindOf(GS_MenuLoading::KIND));
    // The no button closes the question.
    GS_Confirm* no = new GS_Confirm(-1, GS_Confirm::SAVE_GAME, false);
    app.PushState(no);
    CButton* button = no->GetNoButton();
    const auto centre = button->GetRect().getCenter();
    button->touchBegan(quarn::core::position2d<short>(short(centre.X), short(centre.Y)), 0);
    button->touchEnded(quarn::core::position2d<short>(short(centre.X), short(centre.Y)), 0);
    // Only the question is updated, so the menu load below it does not run on and is still there
    // to be found when the question closes.
    for (int i = 0; i < 30 && app.CurrentState() == no; ++i)
        no->Update();
    EXPECT_TRUE(app.CurrentState()->isKindOf(GS_MenuLoading::KIND));
}

// The running match's state, for the screens that go over it.
class CMatchState : public gxGameState {
public:
    bool isKindOf(int kind) override { return kind == 2; }
    void Update() override {}
    void Render() override {}
};

// This completes a press at the button's centre, so the button must already have its rectangle.
// The reaction comes with the owning state's next updates, which the caller has to run.
void press(CButton* button) {
    const auto centre = button->GetRect().getCenter();
    button->touchBegan(quarn::core::position2d<short>(short(centre.X), short(centre.Y)), 0);
    button->touchEnded(quarn::core::position2d<short>(short(centre.X), short(centre.Y)), 0);
}

TEST_F(MenuStatesTest, ConnectionLostNamesItsReasonAndLeavesToTheMenusOrOutOfTheMatch) {
    // The ids are offsets from 1024, and reasons 4 and 5 share one text. An id of -1 covers two
    // situations: reason 9 has a fixed text outside the table, while numbers outside 0 to 9 have
    // none.
    struct SCase {
        int reason;
        int text;
    } reasons[] = {{0, 1024 + 163}, {1, 1024 + 162}, {2, 1024 + 164}, {3, 1024 + 206}, {4, 1024 + 197},
                   {5, 1024 + 197}, {6, 1024 + 198}, {7, 1024 + 196}, {8, 1024 + 203}, {9, -1},
                   {-1, -1},        {10, -1},        {1000, -1}};
    for (const SCase& c : reasons)
        EXPECT_EQ(c.text, GS_ConnectionLost::MessageTextId(c.reason)) << c.reason;
    EXPECT_EQ(GS_ConnectionLost::OUT_OF_SYNC_TEXT, GS_ConnectionLost::MessageText(9));
    // Outside 0..9 only the title and the button.
    EXPECT_EQ("", GS_ConnectionLost::MessageText(10));
    EXPECT_EQ("", GS_ConnectionLost::MessageText(-3));

    // In the menus: a room over the main menu loses its host; the button
    // takes the player down to the main menu.
    app.PushState(new GS_MainMenu());
    app.PushState(new CBelow());
    // Whether a match is running is settled from the stack as the screen is constructed, so the
    // states below have to be pushed first.
    GS_ConnectionLost* lost = new GS_ConnectionLost(GS_ConnectionLost::REASON_KICKED);
    EXPECT_FALSE(lost->IsInMatch());
    app.PushState(lost);
    ASSERT_EQ(app.CurrentState(), lost);
    EXPECT_TRUE(lost->isKindOf(GS_ConnectionLost::KIND));
    ASSERT_NE(nullptr, lost->GetButton());
    press(lost->GetButton());
    for (int i = 0; i < 30 && app.CurrentState() == lost; ++i)
        lost->Update();
    ASSERT_NE(nullptr, app.CurrentState());
    EXPECT_TRUE(app.CurrentState()->isKindOf(menu::KIND_MAIN_MENU));
    // A count of 1 shows that the room between the screen and the main menu was removed as well,
    // and not just the screen.
    EXPECT_EQ(1, app.GetStateCount());
    app.ClearStateStack();

    // In a match: the in-game menu above the match goes before the screen
    // comes; the button leaves it for the match, which ends.
    app.PushState(new CMatchState());
    app.PushState(new CBelow());
    // The constructor itself removes what lies above the match. The count is already 1 before the
    // screen is pushed, so making this object changes the stack even if it is not shown.
    lost = new GS_ConnectionLost(GS_ConnectionLost::REASON_CONNECTION_LOST);
    EXPECT_TRUE(lost->IsInMatch());
    EXPECT_EQ(1, app.GetStateCount()) << "the states above the match are gone";
    app.PushState(lost);
    press(lost->GetButton());
    for (int i = 0; i < 30 && app.CurrentState() == lost; ++i)
        lost->Update();
    ASSERT_NE(nullptr, app.CurrentState());
    EXPECT_TRUE(app.CurrentState()->isKindOf(menu::KIND_MATCH));
    app.ClearStateStack();
}

} // namespace

namespace {

// The program's menu load on the sample level's files: the main menu's
// frame draws the background level's sky first, with the depth test off,
// then one model for each of its units the watching player sees. A camera above the map stands in
// for the game camera.
TEST_F(MenuStatesTest, TheMenuLevelTheProgramLoadsDrawsItsSkyAndAModelForEachSeenUnit) {
    // The application reads its level list and content from here. All the files must be in place
    // before InitLevelInfo is called, and the level and gol.bin are copied over from the working
    // directory where the sample writer put them.
    const std::string root = "app/native/data/";
    CMatchRunner::SSetup files;
    ASSERT_TRUE(kvlevel::writeSampleLevel(16, 4, {10002, 10003}, {80, 80, 60}, files));
    kvwriters::SLevelDescription description;
    description.menu = description.unlocked = true;
    description.playerCount = 2;
    ASSERT_TRUE(kvtest::writeFile(root + "levels.txt", std::string("sample\n")));
    ASSERT_TRUE(kvtest::writeFile(root + "sample.info", kvwriters::WriteLevelDescription(description)));
    ASSERT_TRUE(kvtest::writeFile(root + "gamedb.gamedb", files.database));
    ASSERT_TRUE(kvtest::writeFile(root + "GlobalStringTable.gst", files.strings));
    for (const char* name : {"sample.lvc", "gol.bin"})
        ASSERT_TRUE(kvtest::writeFile(root + name, kvtest::readFile(name)));
    for (const auto& sky : kvwriters::sampleSkyFiles())
        ASSERT_TRUE(kvtest::writeFile(root + sky.first, sky.second));
    ASSERT_TRUE(app.InitLevelInfo());

    quarn::video::SDriverHolder<> driver;
    boost::intrusive_ptr<quarn::io::IFileSystem> fs(new quarn::io::CFileSystem());
    // The test holds this manager by a plain pointer and releases it with drop() at the end. The
    // inner block makes sure that the scene, which the manager was given, is gone by then.
    quarn::collada::CResFileManager* models = new quarn::collada::CResFileManager(fs.get());
    models->setTextureManager(driver->getTextureManager());
    {
        boost::intrusive_ptr<CHaldenSceneManager> scene(new CHaldenSceneManager(driver.get(), fs), false);
        models->setSceneManager(scene.get());
        kvlevel::addCamera(*scene, quarn::core::vector3df(0, -2500, 5000), quarn::core::vector3df(0, 0, 0), 20000.f);
        g_sceneManager = scene.get();
        app.PushState(new GS_MenuLoading(false));
        // Real content takes more frames to load than the empty menu load, so the limit is 200
        // here.
        for (int i = 0; i < 200 && !app.CurrentState()->isKindOf(GS_Splash::KIND); ++i)
            frame();
        ASSERT_TRUE(app.CurrentState()->isKindOf(GS_Splash::KIND));
        ASSERT_TRUE(app.GetMenuLevel());
        EXPECT_EQ(kvwriters::SAMPLE_SKY_FILE, app.GetMenuLevel()->GetLayout().skyBoxScene);
        app.PushState(new GS_MainMenu());
        frame(66);
        size_t units = 0, seen = 0;
        // The list can hold empty entries, and an entity can be without a node. Units counts the
        // entities that exist, seen only those whose node is there and visible, which is what the
        // frame should draw.
        for (const ManagedPtr<Entity>& entity : Game::s_game->m_entityManager->GetEntities()) {
            units += entity ? 1 : 0;
            const quarn::scene::ISceneNode* node =
                entity ? CLevelModels::GetNode(*app.GetMenuLevel(), entity->m_id) : nullptr;
            seen += node && node->isVisible() ? 1 : 0;
        }
        ASSERT_GE(units, 4u);
        // The watching player's fog hides the other army.
        ASSERT_GE(seen, 2u);
        // Records are cleared and logging is switched on just around Render, so the counts below
        // belong to this one frame.
        driver->clearRecords();
        driver->logCalls(true);
        app.CurrentState()->Render();
        driver->logCalls(false);
        EXPECT_EQ(1 + seen, driver->getDraws().size()) << "the sky and each seen unit's model";
        const std::vector<std::string>& calls = driver->getCalls();
        const auto first = std::find(calls.begin(), calls.end(), "draw 0");
        // The check that a call comes before the first draw is needed because the next line looks
        // at the entry in front of it.
        ASSERT_TRUE(first != calls.end() && first != calls.begin());
        EXPECT_EQ("depthTest 0", *(first - 1)) << "the sky first, over nothing";

        // The faction choice stands the menu level's models on its carousel
        // and draws them over the backdrop; leaving it hands them back.
        const auto& menuModels = app.GetMenuLevel()->GetLayout().menuModels;
        // The loops below index the first four models, so the test has to stop here if there are
        // fewer.
        ASSERT_GE(menuModels.size(), 4u);
        GS_MultiplayerMenuSelectFaction* faction = new GS_MultiplayerMenuSelectFaction(0, false);
        app.PushState(faction);
        frame(66);
        CMenuScene& carousel = faction->GetCarousel();
        EXPECT_TRUE(carousel.IsActive());
        EXPECT_EQ(4, carousel.GetModelCount());
        EXPECT_EQ(&carousel, scene->GetMenuDisplay(CMenuCarousel::FACTION_DISPLAY));
        EXPECT_EQ(GS_MultiplayerMenuSelectFaction::RANDOM, carousel.GetSelectedModel());
        ASSERT_TRUE(Game::s_game->GetPlayerById(1, true));
        EXPECT_EQ(faction->GetColour(), Game::s_game->GetPlayerById(1, true)->colour)
            << "the models wear the chosen colour as the menu match's player 1";
        // The level's frame turns the carousel (the screen draws it over its
        // backdrop through the scene manager, as here).
        faction->Render();
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(menuModels[size_t(k)]->IsEnabled()) << k;
        driver->clearRecords();
        scene->DrawMenuScene();
        EXPECT_EQ(4u, driver->getDraws().size()) << "the four models in the menu camera's view";
        // From here on the checks use the scene and the level's models and no longer the faction
        // screen or its carousel, which may be gone once the state is popped.
        app.PopState();
        frame();
        EXPECT_EQ(nullptr, scene->GetMenuDisplay(CMenuCarousel::FACTION_DISPLAY));
        for (int k = 0; k < 4; ++k)
            EXPECT_FALSE(menuModels[size_t(k)]->IsEnabled()) << k;
        driver->clearRecords();
        scene->DrawMenuScene();
        EXPECT_TRUE(driver->getDraws().empty());
        g_sceneManager = nullptr;
        // Quit has to run while the scene, the driver and the models still exist, because the
        // states and the level hold on to them. The fixture's destructor calls it again later, so
        // a second Quit must do no harm. The global is cleared before both steps.
        app.Quit();
        scene->clear();
    }
    models->drop();
}

// A saved game's row: its level and the date in the interface language,
// empty for a name off the pattern. A name's '%' reaches no format.
TEST(SavedGameRows, TheLevelAndTheDateInTheLanguagesFormat) {
    // The numbers are the interface languages as GetRows takes them, and only those used in the
    // table are named.
    enum { EN = 0, FR = 1, DE = 2, JA = 5, KO = 7 };
    // A null level means that no rows are expected. English and Japanese use the twelve-hour
    // clock, where hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 01 PM, while the other
    // three keep 24 hours. The bad names go one step past a limit, such as hour 24 or minute 60,
    // or break the shape with a missing digit, a letter or a lost separator. An extension is not
    // required.
    struct SCase {
        const char* file;
        int language;
        const char* level;
        const char* date;
    } cases[] = {
        {"2012_05_31__143055__cm1.svd", EN, "cm1", "05/31/2012  02:30:55 PM"},
        {"2012_05_31__000509__cm1.svd", EN, "cm1", "05/31/2012  12:05:09 AM"},
        {"2012_05_31__130000__cm1.svd", EN, "cm1", "05/31/2012  01:00:00 PM"},
        {"2012_05_31__120000__cm1.svd", EN, "cm1", "05/31/2012  12:00:00 PM"},
        {"2012_05_31__000509__cm1.svd", JA, "cm1", "2012.05.31  12:05:09 AM"},
        {"2012_05_31__130000__cm1.svd", FR, "cm1", "31/05/2012  13:00:00"},
        {"2012_05_31__130000__cm1.svd", KO, "cm1", "2012.05.31  13:00:00"},
        {"2012_05_31__130000__cm1.svd", DE, "cm1", "31.05.2012  13:00:00"},
        {"2013_01_02__235959__%s%n.rpl", EN, "%s%n", "01/02/2013  11:59:59 PM"},
        {"2013_01_02__235959__nodot", EN, "nodot", "01/02/2013  11:59:59 PM"},
        // Off the pattern: no row texts.
        {"2013_01__235959__cm1.svd", EN, nullptr, nullptr},
        {"2013_01_02__240000__cm1.svd", EN, nullptr, nullptr},
        {"2013_01_02__236000__cm1.svd", EN, nullptr, nullptr},
        {"2013_01_02__235960__cm1.svd", EN, nullptr, nullptr},
        {"2013_01_02__23595__cm1.svd", EN, nullptr, nullptr},
        {"2013_01_02__2359a9__cm1.svd", EN, nullptr, nullptr},
        {"2013_01_02__235959cm1.svd", EN, nullptr, nullptr},
        {"cm1.svd", EN, nullptr, nullptr},
        {"", EN, nullptr, nullptr},
    };
    for (const SCase& c : cases) {
        const std::vector<std::string> rows = GS_LoadSavedLevel::GetRows(c.file, c.language);
        if (!c.level) {
            EXPECT_TRUE(rows.empty()) << c.file;
            // The expected texts are null in these cases and must not reach the string comparisons
            // below.
            continue;
        }
        // The size is asserted first, because the next two lines index both rows.
        ASSERT_EQ(2u, rows.size()) << c.file;
        EXPECT_EQ(c.level, rows[0]) << c.file;
        EXPECT_EQ(c.date, rows[1]) << c.file << " in language " << c.language;
    }
}

} // namespace
