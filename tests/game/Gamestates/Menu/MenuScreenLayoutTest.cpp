// The front end's screens on the sample content, drawn through their real
// widgets by the GL ES 2 driver on llvmpipe: for every button of every
// screen, each drawn alone on a black screen, every pixel it lights (its
// frames and its caption) lies inside its touch rectangle, a button with a
// caption shows its ink, and the column's buttons do not overlap.
#include "Gamestates/Menu/GS_Achievements.h"
#include "Gamestates/Menu/GS_AudioOptions.h"
#include "Gamestates/Menu/GS_BaseMenu.h"
#include "Gamestates/Menu/GS_Controls.h"
#include "Gamestates/Menu/GS_Help.h"
#include "Gamestates/Menu/GS_Hud.h"
#include "Gamestates/Menu/GS_Info.h"
#include "Gamestates/Menu/GS_Language.h"
#include "Gamestates/Menu/GS_Options.h"
#include "Gamestates/Menu/GS_Confirm.h"
#include "Gamestates/Menu/GS_ConnectionLost.h"
#include "Gamestates/Menu/GS_LoadSavedLevel.h"
#include "Gamestates/Menu/GS_MainMenu.h"
#include "Gamestates/Menu/GS_MsgPanel.h"
#include "Gamestates/Menu/GS_LocalClientSearchingServers.h"
#include "Gamestates/Menu/GS_LocalServerGameRoom.h"
#include "Gamestates/Menu/GS_MultiplayerMenu.h"
#include "Gamestates/Menu/GS_MultiplayerMenuLocal.h"
#include "Gamestates/Menu/GS_SelectGameMode.h"

#include "content/CContentBuilder.h"
#include "Gamestates/Game/MatchScreenKit.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Input/TouchScreenBase.h"
#include "Gameplay/Core/Match/Game.h"
#include "Interface/CSpriteManager.h"
#include "Application/Data/CAchievementsManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CButtonSprIcon.h"
#include "Interface/Widgets/CScalableButton.h"
#include "Interface/Widgets/CTable.h"
#include "Quarn/Io/CCustomFileSystem.h"
#include "Multiplayer/CMonotonicClock.h"
#include "Multiplayer/Comms.h"
#include "Multiplayer/RTSMpManager.h"

#include "support/Builtin2DEffects.h"
#include "support/CBareDevice.h"
#include "support/HeadlessGL.h"
#include "support/TempDataDir.h"

#include "quarn/core/Timer.h"
#include "quarn/core/quarnInit.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"
#include "platform/control.h"

#include <gtest/gtest.h>

#include <filesystem>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quarn;

namespace {

// The GL surface, the driver's window and SCR_W/SCR_H all take this size, and inkOf() indexes the
// read-back pixels with it, so they must stay equal.
const int LayoutW = 1024, LayoutH = 600;
// Test time in milliseconds. SetUp() starts it at 1000 and frame() adds 33, so animations and held
// buttons advance by the number of frames and not by the speed of the machine.
quarn::u32 s_layoutNow = 0;
quarn::u32 layoutClock() { return s_layoutNow; }

// Draws one button alone over black and keeps the pixels.
class CProbeState : public gxGameState {
public:
    // Matches no kind, so code that asks the current state for its kind never takes the probe for
    // a real screen.
    bool isKindOf(int) override { return false; }
    void Update() override {}
    // The black fill comes first so that whatever is lit afterwards belongs to the button. The
    // pixels are read after endScene2D(), when the drawing of the scene has been submitted.
    void Render() override {
        m_driver->beginScene2D();
        Application::GetInstance()->FillRectangle(video::SColor(0, 0, 0, 255),
                                                  core::rect<s32>(0, 0, LayoutW, LayoutH));
        if (button)
            button->Draw(255);
        m_driver->endScene2D();
        pixels = gl->readPixels();
    }
    // Borrowed from the screen below the probe on the state stack. checkScreen() sets it before
    // each frame and clears it before that screen is popped; null leaves the picture black.
    CButton* button = nullptr;
    const kvtest::HeadlessGL* gl = nullptr;
    video::IVideoDriver* m_driver = nullptr;
    std::vector<uint8_t> pixels;
};

// What inkOf() found. Both boxes start inside out, with the upper left at (1024, 600) and the
// lower right at (-1, -1), so the first pixel sets all four sides. A box that met no pixel stays
// that way and passes holds() against any rectangle on the screen, which is why the counts are
// checked as well.
struct SInk {
    int lit = 0, bright = 0;
    core::rect<int> box = core::rect<int>(LayoutW, LayoutH, -1, -1);
    core::rect<int> brightBox = core::rect<int>(LayoutW, LayoutH, -1, -1);
};

// Widens the box to take in one pixel. The lower right corner is exclusive, as in the touch
// rectangles: a first pixel at (10, 20) gives (10, 20) - (11, 21), one pixel wide and high.
void growBox(core::rect<int>& box, int x, int y) {
    box.UpperLeftCorner.X = std::min(box.UpperLeftCorner.X, x);
    box.UpperLeftCorner.Y = std::min(box.UpperLeftCorner.Y, y);
    box.LowerRightCorner.X = std::max(box.LowerRightCorner.X, x + 1);
    box.LowerRightCorner.Y = std::max(box.LowerRightCorner.Y, y + 1);
}

// Lit pixels, and the bright ones among them: captions and symbols (the
// panels are darker than any ink of the fonts).
SInk inkOf(const std::vector<uint8_t>& p) {
    SInk ink;
    for (int y = 0; y < LayoutH; ++y)
        for (int x = 0; x < LayoutW; ++x) {
            // GL hands back the bottom row first, four bytes a pixel, while the rectangles count
            // from the top. Screen row 0 is therefore buffer row 599, and its first pixel starts
            // at byte 599 * 1024 * 4 = 2453504.
            const size_t at = (size_t(LayoutH - 1 - y) * LayoutW + size_t(x)) * 4;
            const int r = p[at], g = p[at + 1], b = p[at + 2];
            // The brightest channel decides, with a small margin so that almost black pixels left
            // by blending do not count as drawn.
            if (std::max({r, g, b}) <= 8)
                continue;
            ++ink.lit;
            growBox(ink.box, x, y);
            // Again the brightest channel, so a coloured caption counts too: (220, 40, 0) is
            // bright, while a panel at (90, 90, 120) is merely lit.
            if (std::max({r, g, b}) >= 200) {
                ++ink.bright;
                growBox(ink.brightBox, x, y);
            }
        }
    return ink;
}

// Shared edges count as inside, so a button may fill its touch rectangle exactly. Both lower right
// corners are exclusive and can be compared directly.
bool holds(const core::rect<int>& outer, const core::rect<int>& inner) {
    return inner.UpperLeftCorner.X >= outer.UpperLeftCorner.X && inner.UpperLeftCorner.Y >= outer.UpperLeftCorner.Y &&
           inner.LowerRightCorner.X <= outer.LowerRightCorner.X && inner.LowerRightCorner.Y <= outer.LowerRightCorner.Y;
}

std::string rectText(const core::rect<int>& r) {
    return "(" + std::to_string(r.UpperLeftCorner.X) + ", " + std::to_string(r.UpperLeftCorner.Y) + ") - (" +
           std::to_string(r.LowerRightCorner.X) + ", " + std::to_string(r.LowerRightCorner.Y) + ")";
}

// One button for checkScreen() to draw. The name goes into the failure messages, the pointer stays
// the screen's, and captioned asks for the extra check that the bright ink stays inside the touch
// rectangle.
struct SLabelledButton {
    std::string name;
    CButton* button;
    bool captioned;
};

// Builds a whole front end for each test: sample content on disk, engine, GL context, driver,
// application, menu texts and sheet. Tests push real screens on the application's state stack and
// step them with frame(); TearDown() undoes it all in an order that keeps each part alive while
// another still uses it.
class MenuScreenLayoutTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        // The content has to be on disk before the application starts, since its strings, sheets
        // and fonts are loaded from there.
        kvcontent::SContentOptions options;
        options.root = "app/native/data";
        options.fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        std::string error;
        ASSERT_TRUE(kvcontent::buildContent(options, error)) << error;
        ASSERT_TRUE(quarn::init());
        // Skipping returns from SetUp() at once, and GoogleTest still calls TearDown(). The
        // driver, drawer and application pointers are null then, which is why TearDown() tests
        // them.
        if (!m_gl.open(LayoutW, LayoutH))
            GTEST_SKIP() << "no headless GL ES 2 context on this machine";
        video::SDriverCreationParameters p;
        p.device = &m_device;
        p.fileSystem = g_FileSystem.get();
        p.windowSize = core::dimension2di(LayoutW, LayoutH);
        {
#if defined(__SANITIZE_ADDRESS__)
            // LeakSanitizer ignores what is allocated while this object lives, so memory the GL
            // library keeps for the life of the process does not fail the test.
            __lsan::ScopedDisabler mesaCaches;
#endif
            m_driver = video::createOpenGLES2Driver(p);
        }
        ASSERT_TRUE(m_driver);
        kvplatform::keepGraphicsDriverLoaded();
        // Gives the 2D materials the test's own effects. It is installed before the drawer and the
        // application exist, so that nothing asks for an effect earlier.
        m_driver->getMaterialRendererManager()->setEffectBuilder(&kvtest::build2DEffect, 0);
        m_drawer = new video::C2DDriver(m_driver);
        // The application gets its driver and drawer through the device, so both must be in place
        // before Init().
        m_device.driver = m_driver;
        m_device.drawer = m_drawer;
        // The clock is replaced before the application is initialised, so that it never sees a
        // jump from real time to test time.
        s_layoutNow = 1000;
        os::Timer::setRealTimeSource(&layoutClock);
        TouchScreenBase::DropPendingTouches();
        SCR_W = LayoutW;
        SCR_H = LayoutH;
        m_app = Application::GetInstance();
        // The device is a member of the fixture and not a heap object. The extra reference keeps a
        // drop by its user from bringing the count to zero and deleting it.
        m_device.grab();
        m_app->Init(&m_device);
        // The texts the screens show, and their sheets and fonts.
        for (const auto& pack : {std::make_pair("MAIN", 2), std::make_pair("Achievements", 3)})
            ASSERT_TRUE(m_app->LoadStrings(pack.first, pack.second));
        // The archive is mounted just long enough to read the "menu" texts, which stay loaded
        // after it is removed.
        ASSERT_TRUE(g_FileSystem->addCustomPakArchive("menu_level.gla", true, true));
        ASSERT_TRUE(m_app->LoadStrings("menu", 1));
        g_FileSystem->removeFileArchive("menu_level.gla");
        GS_BaseMenu::InitMenu();
        ASSERT_TRUE(GS_BaseMenu::pNewButtonsSpr);
        // A match without a level, for screens that look at Game::s_game. The fixture owns it, and
        // TearDown() deletes it after the application has quit.
        Game::s_game = new Game(nullptr);
    }
    // Also runs when SetUp() skipped or stopped halfway, hence the null checks. The application
    // goes first, because its states and sprites use the game, the drawer and the driver; the
    // drawer goes before the driver it was made on, and the GL context after both.
    void TearDown() override {
        if (m_app)
            m_app->Quit();
        // The sheet went with the application's sprite manager.
        GS_BaseMenu::pNewButtonsSpr = nullptr;
        delete Game::s_game;
        Game::s_game = nullptr;
        os::Timer::setRealTimeSource(nullptr);
        TouchScreenBase::DropPendingTouches();
        if (m_drawer) {
            m_drawer->freeTextures();
            m_drawer->drop();
        }
        if (m_driver) {
            // The driver still holds the last material it drew with. Letting go of it first allows
            // clearUnusedInstances() to count that material as unused.
            m_driver->setMaterial(boost::intrusive_ptr<video::CMaterial>(), video::IVideoDriver::NO_TECHNIQUE);
            m_driver->getMaterialRendererManager()->removeAllBatchBaker();
            m_driver->getMaterialRendererManager()->clearUnusedInstances();
            m_driver->drop();
        }
        for (const std::string& name : kvcontent::contentFiles())
            g_FileSystem->removeFileArchive(name.c_str());
        // Closed only after the driver is dropped, because the driver needs a current context to
        // free its textures, buffers and shaders.
        m_gl.close();
        quarn::exit();
    }
    // One step of 33 ms. The clock moves before Update() so that the states see the new time, and
    // the update also renders the current state: one call is enough to refresh the probe's pixels.
    void frame() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler mesaCaches;
#endif
        s_layoutNow += 33;
        m_app->Update();
    }

    // Pushes the screen, lets it settle, then draws each of its buttons
    // alone and checks where its pixels fall.
    void checkScreen(const char* screen, gxGameState* state,
                     const std::function<std::vector<SLabelledButton>()>& buttons) {
        // The stack takes over the state, so callers pass a new one and do not delete it. Sixty
        // frames are 60 * 33 = 1980 ms, time for the screen's opening animation to end and its
        // buttons to reach their places.
        m_app->PushState(state);
        for (int i = 0; i < 60; ++i)
            frame();
        CProbeState* probe = new CProbeState();
        probe->gl = &m_gl;
        probe->m_driver = m_driver;
        // The probe covers the screen without removing it, so the screen's widgets live on while
        // they are drawn one by one.
        m_app->PushState(probe);
        // The list is asked for now and not by the caller, because the widgets and their final
        // rectangles belong to a screen that has been pushed and has settled. The callbacks use
        // EXPECT for their own layout checks, since ASSERT needs a function that returns void.
        const std::vector<SLabelledButton> list = buttons();
        ASSERT_FALSE(list.empty()) << screen;
        for (const SLabelledButton& entry : list) {
            ASSERT_TRUE(entry.button) << screen << " " << entry.name;
            probe->button = entry.button;
            frame();
            const SInk ink = inkOf(probe->pixels);
            const core::rect<short>& touch = entry.button->GetRect();
            // Touch rectangles are kept in shorts; the copy in ints is what holds() and rectText()
            // take.
            const core::rect<int> area(touch.UpperLeftCorner.X, touch.UpperLeftCorner.Y, touch.LowerRightCorner.X,
                                       touch.LowerRightCorner.Y);
            const std::string where = std::string(screen) + " " + entry.name + ": touch " + rectText(area) +
                                      ", drawn " + rectText(ink.box) + ", ink " + rectText(ink.brightBox);
            EXPECT_GT(area.getWidth(), 0) << where;
            EXPECT_GT(area.getHeight(), 0) << where;
            // Must come before the holds() check: with nothing lit the box is still inside out,
            // and it would pass as lying inside.
            ASSERT_GT(ink.lit, 0) << where << ": nothing drawn";
            EXPECT_TRUE(holds(area, ink.box)) << where << ": drawn outside the touch rectangle";
            // Most of the rectangle is drawn: the frames fill it.
            EXPECT_GE(ink.lit, area.getArea() * 8 / 10) << where;
            // Asked of buttons without a caption too, as their symbol has to show. A frame drawn
            // without its text or symbol is dark and fails here.
            EXPECT_GT(ink.bright, 0) << where << ": no caption or symbol";
            if (entry.captioned) {
                EXPECT_TRUE(holds(area, ink.brightBox)) << where << ": the caption spills";
            }
        }
        // The button belongs to the screen about to be popped, so the probe must not keep the
        // pointer. The first pop then removes the probe and the second the screen.
        probe->button = nullptr;
        m_app->PopState();
        m_app->PopState();
        frame();
    }

    kvtest::HeadlessGL m_gl;
    kvtest::CBareDevice m_device;
    video::IVideoDriver* m_driver = nullptr;
    video::C2DDriver* m_drawer = nullptr;
    Application* m_app = nullptr;
};

TEST_F(MenuScreenLayoutTest, EveryButtonDrawsItsFramesAndCaptionInsideItsTouchRectangle) {
    GS_MainMenu* mainMenu = new GS_MainMenu();
    checkScreen("main menu", mainMenu, [&] {
        std::vector<SLabelledButton> list;
        // The loop condition also covers a missing column: the list then stays empty and the count
        // of three below reports it.
        CMenuButtons* column = mainMenu->GetButtons();
        for (int i = 0; column && i < column->GetCount(); ++i)
            list.push_back({"column " + std::to_string(i), column->GetButton(i), true});
        // The column's captions each sit on their own button.
        for (size_t i = 1; i < list.size(); ++i)
            EXPECT_GE(list[i].button->GetRect().UpperLeftCorner.Y, list[i - 1].button->GetRect().LowerRightCorner.Y)
                << "column buttons " << i - 1 << " and " << i << " overlap";
        // Counted before the other buttons are added, as the loop above compares neighbours and
        // holds for the column alone. Each button starts at or below the end of the one before, so
        // comparing neighbours is enough to keep the whole column apart.
        EXPECT_EQ(list.size(), 3u);
        list.push_back({"achievements", mainMenu->GetAchievementsButton(), true});
        list.push_back({"portal", mainMenu->GetPortalButton(), false});
        list.push_back({"information", mainMenu->GetInfoButton(), false});
        return list;
    });

    // The two modes may offer different choices, so the buttons are taken from the screen and not
    // listed here.
    for (bool ranked : {true, false}) {
        GS_SelectGameMode* modes = new GS_SelectGameMode(true, ranked);
        checkScreen(ranked ? "ranked game modes" : "game modes", modes, [&] {
            std::vector<SLabelledButton> list;
            for (size_t i = 0; i < modes->GetChoices().size(); ++i)
                list.push_back({"choice " + std::to_string(i), modes->GetChoices()[i], true});
            for (size_t i = 1; i < list.size(); ++i)
                EXPECT_FALSE(list[i].button->GetRect().isRectCollided(list[i - 1].button->GetRect()))
                    << "choices " << i - 1 << " and " << i << " overlap";
            // Added after the overlap loop, so the back button is drawn and measured but not
            // compared with the choices.
            list.push_back({"back", modes->GetBackButton(), false});
            return list;
        });
    }

    GS_MsgPanel* message = new GS_MsgPanel(GS_MainMenu::NO_NETWORK_TEXT, false);
    checkScreen("message panel", message, [&] {
        return std::vector<SLabelledButton>{{"OK", message->GetOkButton(), true}};
    });

    GS_ConnectionLost* lost = new GS_ConnectionLost(GS_ConnectionLost::REASON_CONNECTION_LOST);
    checkScreen("connection lost", lost, [&] {
        return std::vector<SLabelledButton>{{"back", lost->GetButton(), true}};
    });

    // The buttons are drawn and never pressed, so the quit action given here is not carried out.
    GS_Confirm* confirm = new GS_Confirm(1093, GS_Confirm::QUIT_TO_MENUS, false);
    checkScreen("confirmation", confirm, [&] {
        return std::vector<SLabelledButton>{{"yes", confirm->GetYesButton(), true},
                                            {"no", confirm->GetNoButton(), true}};
    });
}

TEST_F(MenuScreenLayoutTest, TheMultiplayerScreensButtonsDrawInsideTheirTouchRectangles) {
    // The rooms' sessions on a port the system picks, so that no other test's collides.
    CMonotonicClock clock;
    // The session keeps using the clock, so the clock is declared first and destroyed last. The
    // singleton points at this local object, so it must be reset before the test returns.
    RTSMpManager session(clock);
    Comms::SNetworkOptions options;
    options.hostPort = 0;
    // This is the loopback address in host byte order, so the search screen's broadcasts stay on
    // this machine.
    options.broadcastAddress = 0x7F000001u;
    // Set before any screen is pushed, because hosting and searching take the port and address
    // from the session.
    session.SetNetworkOptions(options);
    RTSMpManager::SetSingleton(&session);

    GS_MultiplayerMenu* modes = new GS_MultiplayerMenu();
    checkScreen("multiplayer menu", modes, [&] {
        EXPECT_FALSE(modes->GetLocalButton()->GetRect().isRectCollided(modes->GetOnlineButton()->GetRect()));
        return std::vector<SLabelledButton>{{"local", modes->GetLocalButton(), true},
                                            {"online", modes->GetOnlineButton(), true},
                                            {"back", modes->GetBackButton(), false}};
    });
    GS_MultiplayerMenuLocal* local = new GS_MultiplayerMenuLocal();
    checkScreen("local menu", local, [&] {
        EXPECT_FALSE(local->GetHostButton()->GetRect().isRectCollided(local->GetJoinButton()->GetRect()));
        return std::vector<SLabelledButton>{{"host", local->GetHostButton(), true},
                                            {"join", local->GetJoinButton(), true},
                                            {"back", local->GetBackButton(), false}};
    });
    GS_LocalClientSearchingServers* search = new GS_LocalClientSearchingServers();
    checkScreen("host search", search, [&] {
        EXPECT_FALSE(search->GetJoinButton()->GetRect().isRectCollided(search->GetRefreshButton()->GetRect()));
        // The host list must leave the join button free, or a tap on the button could also land on
        // a row.
        EXPECT_FALSE(search->GetTable()->m_rect.isRectCollided(search->GetJoinButton()->GetRect()));
        return std::vector<SLabelledButton>{{"join", search->GetJoinButton(), true},
                                            {"refresh", search->GetRefreshButton(), true},
                                            {"back", search->GetBackButton(), false}};
    });
    GS_LocalServerGameRoom* room = new GS_LocalServerGameRoom();
    checkScreen("host room", room, [&] {
        // The rows stand apart, above the info panel that holds the start button.
        for (int i = 1; i < room->GetRowCount(); ++i)
            EXPECT_GE(room->GetPlayerButton(i)->GetRect().UpperLeftCorner.Y,
                      room->GetPlayerButton(i - 1)->GetRect().LowerRightCorner.Y);
        // Per row, the race and team buttons stand apart, the ready button ends within the 1024
        // pixels of the screen, and the player button keeps clear of the start button.
        for (int i = 0; i < room->GetRowCount(); ++i) {
            EXPECT_FALSE(room->GetRaceButton(i)->GetRect().isRectCollided(room->GetTeamButton(i)->GetRect()));
            EXPECT_LE(room->GetReadyButton(i)->GetRect().LowerRightCorner.X, LayoutW);
            EXPECT_FALSE(room->GetPlayerButton(i)->GetRect().isRectCollided(room->GetStartButton()->GetRect()));
        }
        return std::vector<SLabelledButton>{{"start", room->GetStartButton(), false},
                                            {"back", room->GetBackButton(), false},
                                            {"confirm", room->GetConfirmButton(), true},
                                            {"cancel", room->GetCancelButton(), true}};
    });
    // The screens go first, while the session they use still exists. Then the session closes its
    // sockets, and last the singleton lets go of the local object.
    m_app->ClearStateStack();
    session.MP_EndCommunication();
    RTSMpManager::SetSingleton(nullptr);
}

// The saved games of the save folder, newest first: "2013_01_0N__12000N__map.svd"
// for N from 1 to count, the files written.
void fillSavedGames(int count) {
    // Fills the application's own list along with the files, so a screen pushed afterwards finds
    // these entries. A count of 3 gives N = 3, 2, 1 from the front. Keep the count from 1 to 9:
    // the names have room for a single digit. Files of an earlier call are not removed.
    std::deque<Application::savedLevelStruct>& list = Application::GetInstance()->GetSavedGames();
    list.clear();
    for (int n = count; n >= 1; --n) {
        const std::string name = "2013_01_0" + std::to_string(n) + "__12000" + std::to_string(n) + "__map.svd";
        // Sixteen bytes of value 1 make a file that exists and can be deleted but has no valid
        // header, which the test of the refused header relies on.
        ASSERT_TRUE(kvtest::writeFile("data/" + name, std::vector<unsigned char>(16, 1)));
        list.push_back({name, 0, false});
    }
}

TEST_F(MenuScreenLayoutTest, TheSavedGamesScreensButtonsDrawInsideTheirTouchRectangles) {
    // Five entries are more than the three rows that fit, so the screen is drawn with a list that
    // can scroll.
    fillSavedGames(5);
    GS_LoadSavedLevel* screen = new GS_LoadSavedLevel(true, false);
    checkScreen("saved games", screen, [&] {
        return std::vector<SLabelledButton>{{"up", screen->GetUpButton(), false},
                                            {"down", screen->GetDownButton(), false},
                                            {"load", screen->GetLoadButton(), false},
                                            {"delete", screen->GetDeleteButton(), true},
                                            {"back", screen->GetBackButton(), false}};
    });
    Application::GetInstance()->GetSavedGames().clear();
}

// The arrows scroll only a list longer than three rows, each as far as the
// rows go.
TEST_F(MenuScreenLayoutTest, TheSavedGamesArrowsStayDisabledWithThreeRowsOrFewer) {
    // The number of saved games and whether the down arrow is enabled at the top of the list.
    // Three and four rows are the two sides of the limit.
    struct SCase {
        int rows;
        bool down;
    } cases[] = {{1, false}, {3, false}, {4, true}, {6, true}};
    for (const SCase& c : cases) {
        fillSavedGames(c.rows);
        GS_LoadSavedLevel* screen = new GS_LoadSavedLevel(true, false);
        m_app->PushState(screen);
        frame();
        ASSERT_GT(screen->GetTable()->GetRowHeight(), 0) << "the row frame gives the rows their size";
        EXPECT_FALSE(screen->GetUpButton()->IsEnabled()) << c.rows;
        EXPECT_EQ(c.down, screen->GetDownButton()->IsEnabled()) << c.rows;
        if (c.down) {
            // Holding the down arrow moves the rows up to the last one and no
            // further; the up arrow then takes them back.
            CButtonSpr* down = screen->GetDownButton();
            const auto centre = down->GetRect().getCenter();
            // Begin and end carry the same touch id, so the button takes them as one finger that
            // stays down during the frames between.
            down->touchBegan({short(centre.X), short(centre.Y)}, 7);
            // Ends when the arrow disables itself at the last row. The limit of 200 frames, 6.6
            // seconds of test time, keeps a list that never stops from hanging the test.
            for (int i = 0; i < 200 && down->IsEnabled(); ++i)
                frame();
            down->touchEnded({short(centre.X), short(centre.Y)}, 7);
            CTable* table = screen->GetTable();
            EXPECT_LT(table->GetScroll(), 0) << c.rows;
            EXPECT_FALSE(down->IsEnabled()) << c.rows;
            EXPECT_TRUE(screen->GetUpButton()->IsEnabled()) << c.rows;
            // How far the end of the last row lies below the visible part; the scroll is negative
            // once the rows have moved up. With 6 rows of 100 and 320 visible, a scroll of -280
            // gives 600 - 320 - 280 = 0, and -300 gives -20. Zero or less means the last row shows
            // whole, and more than minus one row height means the list did not run on into empty
            // space.
            const int overshoot = c.rows * table->GetRowHeight() - table->GetVisibleHeight() + table->GetScroll();
            EXPECT_LE(overshoot, 0) << c.rows;
            EXPECT_GT(overshoot, -table->GetRowHeight()) << c.rows;
        }
        m_app->ClearStateStack();
        frame();
    }
    Application::GetInstance()->GetSavedGames().clear();
}

// Delete asks first; yes deletes the file and its row. The bottom row's
// deletion selects the row above, another row's keeps the position, and
// the last entry's closes the screen on the next update.
TEST_F(MenuScreenLayoutTest, DeletingASavedGameMovesTheSelectionUpOnlyFromTheBottomRow) {
    // The number of entries, the row to delete and the selection expected afterwards, where -1
    // stands for none. With four rows, deleting row 3 selects row 2, while deleting row 1 leaves 1
    // selected, now the entry that followed.
    struct SCase {
        int rows, selected, after;
    } cases[] = {{4, 3, 2}, {4, 1, 1}, {4, 0, 0}, {1, 0, -1}};
    for (const SCase& c : cases) {
        fillSavedGames(c.rows);
        // A copy, because the deletion changes the application's list. The same entry is erased
        // from it below to give the expected names and order.
        std::deque<Application::savedLevelStruct> before = m_app->GetSavedGames();
        // A plain state below the screen, so that there is still a current state to compare with
        // when the empty list closes the screen.
        m_app->PushState(new CProbeState());
        GS_LoadSavedLevel* screen = new GS_LoadSavedLevel(true, false);
        m_app->PushState(screen);
        frame();
        // A tap on the row's top edge (the bottom row shows only that much).
        CTable* table = screen->GetTable();
        // With rows of 100 pixels, row 3 is tapped 3 * 100 + 100 / 20 = 305 pixels below the top
        // of the table.
        const quarn::core::position2d<short> row(
            short(table->m_rect.getCenter().X),
            short(table->m_rect.UpperLeftCorner.Y + c.selected * table->GetRowHeight() + table->GetRowHeight() / 20));
        table->touchBegan(row, 3);
        table->touchEnded(row, 3);
        frame();
        // Stops here if the tap chose another row, since the file names and the expected list
        // below go by this index.
        ASSERT_EQ(c.selected, screen->GetSelection());
        CButtonSpr* remove = screen->GetDeleteButton();
        const auto centre = remove->GetRect().getCenter();
        remove->touchBegan({short(centre.X), short(centre.Y)}, 0);
        remove->touchEnded({short(centre.X), short(centre.Y)}, 0);
        // The press takes effect in a later frame, so the loop steps until another state is on
        // top, for 30 frames at most.
        for (int i = 0; i < 30 && m_app->CurrentState() == screen; ++i)
            frame();
        // Gives null both when the screen is still on top and when some other state came up, so
        // the assertion covers both.
        GS_Confirm* question = dynamic_cast<GS_Confirm*>(m_app->CurrentState());
        ASSERT_NE(nullptr, question) << c.rows << "/" << c.selected;
        EXPECT_TRUE(std::filesystem::exists("data/" + before[size_t(c.selected)].fileName)) << "not before yes";
        // Calls the action of the yes button directly. The question leaves the stack in the call,
        // so its pointer must not be used afterwards.
        question->Confirm();
        ASSERT_EQ(screen, m_app->CurrentState());
        EXPECT_FALSE(std::filesystem::exists("data/" + before[size_t(c.selected)].fileName));
        before.erase(before.begin() + c.selected);
        ASSERT_EQ(before.size(), m_app->GetSavedGames().size());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(before[i].fileName, m_app->GetSavedGames()[i].fileName) << "the order of the others stays";
        EXPECT_EQ(c.after, screen->GetSelection());
        EXPECT_EQ(c.rows - 1, screen->GetTable()->GetUsedRows());
        // The screen is still current right after the deletion; it closes in its next update, so
        // the two outcomes can be told apart only after this frame.
        frame();
        if (c.after < 0)
            EXPECT_NE(screen, m_app->CurrentState()) << "an empty list closes the screen";
        else
            EXPECT_EQ(screen, m_app->CurrentState());
        m_app->ClearStateStack();
        frame();
    }
    m_app->GetSavedGames().clear();
}

// A file that cannot be deleted keeps its entry, so the list still shows
// what the folder holds.
TEST_F(MenuScreenLayoutTest, ASavedGameThatCannotBeDeletedKeepsItsRow) {
    fillSavedGames(2);
    const std::string name = m_app->GetSavedGames()[0].fileName;
    // A directory with something in it takes the file's name. The path still exists, but removing
    // it fails, also for a user with full rights, which a read-only file would not ensure.
    std::filesystem::remove("data/" + name);
    std::filesystem::create_directories("data/" + name + "/inside");
    GS_LoadSavedLevel* screen = new GS_LoadSavedLevel(true, false);
    m_app->PushState(screen);
    frame();
    // Skips the question and deletes the selected entry, which is the first row on a new screen.
    screen->DeleteCurrentFile();
    ASSERT_EQ(2u, m_app->GetSavedGames().size());
    EXPECT_EQ(name, m_app->GetSavedGames()[0].fileName);
    EXPECT_EQ(0, screen->GetSelection());
    EXPECT_EQ(2, screen->GetTable()->GetUsedRows());
    m_app->ClearStateStack();
    m_app->GetSavedGames().clear();
}

// A saved game whose header the match refuses is not loaded: the press is
// ignored and the screen, the list and the file stay.
TEST_F(MenuScreenLayoutTest, ASavedGameWithARefusedHeaderIsNotLoaded) {
    fillSavedGames(1);
    const std::string name = m_app->GetSavedGames()[0].fileName;
    GS_LoadSavedLevel* screen = new GS_LoadSavedLevel(true, false);
    m_app->PushState(screen);
    frame();
    CButtonSpr* load = screen->GetLoadButton();
    const auto centre = load->GetRect().getCenter();
    load->touchBegan({short(centre.X), short(centre.Y)}, 0);
    load->touchEnded({short(centre.X), short(centre.Y)}, 0);
    // Gives the press ten frames to act, as buttons respond in a later update. Checking at once
    // would pass even if the load were about to start.
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(screen, m_app->CurrentState());
    EXPECT_EQ(1u, m_app->GetSavedGames().size());
    EXPECT_TRUE(std::filesystem::exists("data/" + name));
    m_app->ClearStateStack();
    m_app->GetSavedGames().clear();
}

TEST_F(MenuScreenLayoutTest, TheSettingsAndInformationScreensButtonsDrawInsideTheirTouchRectangles) {
    GS_Options* options = new GS_Options();
    checkScreen("options", options, [&] {
        std::vector<SLabelledButton> list;
        // The column's length is taken from the screen, so an added option is checked without a
        // change here.
        for (int i = 0; i < options->GetButtons()->GetCount(); ++i)
            list.push_back({"column " + std::to_string(i), options->GetButtons()->GetButton(i), true});
        list.push_back({"back", options->GetBackButton(), false});
        return list;
    });
    GS_AudioOptions* audio = new GS_AudioOptions();
    checkScreen("audio", audio, [&] {
        return std::vector<SLabelledButton>{{"OK", audio->GetOkButton(), false}, {"back", audio->GetBackButton(), false}};
    });
    GS_Controls* controls = new GS_Controls();
    checkScreen("controls", controls, [&] {
        // The switch shows a symbol and no caption. The scheme buttons are numbered from 1.
        return std::vector<SLabelledButton>{{"switch", controls->GetSwitch(), false},
                                            {"scheme 1", controls->GetSchemeButton(1), true},
                                            {"scheme 2", controls->GetSchemeButton(2), true},
                                            {"OK", controls->GetOkButton(), false}};
    });
    GS_Language* language = new GS_Language();
    checkScreen("language", language, [&] {
        std::vector<SLabelledButton> list;
        for (int k = 0; k < GS_Language::LANGUAGES; ++k)
            list.push_back({"language " + std::to_string(k), language->GetLanguageButton(k), false});
        // Compares every pair and not just neighbours: buttons arranged in rows and columns can
        // overlap one that is not next to them in the list.
        for (size_t i = 1; i < list.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(list[i].button->GetRect().isRectCollided(list[j].button->GetRect()))
                    << "languages " << j << " and " << i << " overlap";
        return list;
    });
    GS_Info* info = new GS_Info();
    checkScreen("information", info, [&] {
        return std::vector<SLabelledButton>{{"help", info->GetHelpButton(), true},
                                            {"about", info->GetAboutButton(), true},
                                            {"link", info->GetLinkButton(), false},
                                            {"back", info->GetBackButton(), false}};
    });
    GS_Help* help = new GS_Help();
    checkScreen("help", help, [&] {
        return std::vector<SLabelledButton>{{"next", help->GetNextButton(), false},
                                            {"back", help->GetBackButton(), false}};
    });
}

// The list starts at its top: only the down arrow is offered, holding it
// runs to the last row, and only rows overlapping the band are drawn.
TEST_F(MenuScreenLayoutTest, TheAchievementsArrowsStopAtTheEndsAndOnlyRowsInTheBandAreDrawn) {
    GS_Achievements* screen = new GS_Achievements();
    m_app->PushState(screen);
    frame();
    ASSERT_GT(screen->GetTable()->GetRowHeight(), 0);
    EXPECT_FALSE(screen->GetUpButton()->IsEnabled());
    EXPECT_TRUE(screen->GetDownButton()->IsEnabled());
    const int pitch = screen->GetTable()->GetRowHeight();
    // Checks the rows drawn in the last frame, so a frame must have run since the list moved.
    // Fewer rows than achievements shows that some were left out.
    auto checkBand = [&](const char* where) {
        ASSERT_FALSE(screen->GetDrawnRows().empty()) << where;
        EXPECT_LT(screen->GetDrawnRows().size(), size_t(GS_Achievements::COUNT)) << where;
        for (int row : screen->GetDrawnRows()) {
            // The row's top on the screen. The band runs from 100 to 600 - 120 = 480, with one row
            // of tolerance at both ends. With a pitch of 60 and no scroll, row 7 at 520 still
            // passes, being under 540, and row 8 at 580 does not.
            const int y = 100 + screen->GetTable()->GetScroll() + row * pitch;
            EXPECT_GT(y + pitch, 100 - pitch) << where << " row " << row;
            EXPECT_LT(y, 600 - 120 + pitch) << where << " row " << row;
        }
    };
    checkBand("top");
    CButtonSpr* down = screen->GetDownButton();
    const auto centre = down->GetRect().getCenter();
    down->touchBegan({short(centre.X), short(centre.Y)}, 7);
    // This list is much longer than the saved games, so the limit is 2000 frames, or 66 seconds of
    // test time.
    for (int i = 0; i < 2000 && down->IsEnabled(); ++i)
        frame();
    down->touchEnded({short(centre.X), short(centre.Y)}, 7);
    // One more frame after the release, so that the drawn rows and the arrows match the final
    // scroll.
    frame();
    EXPECT_FALSE(screen->GetDownButton()->IsEnabled()) << "at the end";
    EXPECT_TRUE(screen->GetUpButton()->IsEnabled());
    checkBand("end");
    EXPECT_EQ(screen->GetDrawnRows().back(), GS_Achievements::COUNT - 1);
    m_app->ClearStateStack();
}

// The sample content's icons: each row its achievement's sheet, coloured
// once unlocked and grey before, and the counted ones their progress;
// leaving the screen lets the icons and the prepared texts go.
TEST_F(MenuScreenLayoutTest, TheAchievementsRowsShowTheirIconsAndTheCountedOnesTheirProgress) {
    CAchievementsManager* achievements = CAchievementsManager::Singleton;
    ASSERT_NE(nullptr, achievements);
    // The counts expected below, 1 of 10 and 0 of 92, need progress that starts from nothing, so
    // the achievements are set up before the single win is reported.
    achievements->Init();
    SEndGameFacts won;
    won.skirmish = true;
    won.victoryTime = 900000;
    won.matchCounter = 1;
    // Reported before the screen is pushed, so that its icons and prepared texts already include
    // the win.
    achievements->CheckAchievementsEndGame(won);
    ASSERT_TRUE(achievements->IsUnlocked(CAchievementsManager::ACH_FIRST_SKIRMISH_WIN));

    GS_Achievements* screen = new GS_Achievements();
    m_app->PushState(screen);
    frame();
    const std::vector<int>& order = screen->GetOrder();
    // Finds the row that shows an achievement, because GetIcon() takes a row and not an id. An
    // unknown id gives the number of rows, one past the last.
    auto positionOf = [&](int id) { return int(std::find(order.begin(), order.end(), id) - order.begin()); };
    CSpriteManager* sprites = CSpriteManager::Singleton;
    // Titles from index 3 of the "Achievements" pack (slot 3).
    EXPECT_EQ(sprites->GetSprite("Achievements_11.bsprite"), screen->GetIcon(positionOf(8)));
    // Sheets are numbered by title, the id plus 3: id 8 has sheet 11, in colour as the win
    // unlocked it, and id 30 has sheet 33, grey as it is still locked.
    EXPECT_EQ(sprites->GetSprite("Achievements_33_grey.bsprite"), screen->GetIcon(positionOf(30)));
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_NE(nullptr, screen->GetIcon(int(i))) << "row " << i;
    const std::string tenWins = matchscreen::AchievementText(CAchievementsManager::ACH_TEN_SKIRMISH_WINS);
    // Compares the last seven characters, the length of " (1/10)", so the title in front may be
    // any text.
    EXPECT_EQ(" (1/10)", tenWins.substr(tenWins.size() - 7));
    const std::string crates = matchscreen::AchievementText(CAchievementsManager::ACH_ALL_CRATES);
    EXPECT_EQ(" (0/92)", crates.substr(crates.size() - 7));

    CButtonSpr* back = screen->GetBackButton();
    const auto centre = back->GetRect().getCenter();
    back->touchBegan({short(centre.X), short(centre.Y)}, 0);
    back->touchEnded({short(centre.X), short(centre.Y)}, 0);
    for (int i = 0; i < 30 && m_app->CurrentState() == screen; ++i)
        frame();
    ASSERT_NE(screen, m_app->CurrentState()) << "back leaves the screen";
    // The lookup by name finds nothing once the sheet has been released with the screen.
    EXPECT_EQ(nullptr, sprites->GetSprite("Achievements_11.bsprite"));
    EXPECT_EQ(std::string::npos, std::string(matchscreen::AchievementText(11)).find("(1/10)"));
    m_app->ClearStateStack();
}

} // namespace
