// The menu load, one step per frame: the scene is cleared; the level is
// made and the string table read; the match is made and the level's load
// begins; then one loader step per frame until it reports its last, and
// in the frame after that the front end is set up and the next screen
// takes this one's place.
#include "Gamestates/Menu/GS_MenuLoading.h"

#include "Gamestates/Menu/CMenuLevelServices.h"
#include "Gamestates/Menu/GS_BaseMenu.h"
#include "Gamestates/Menu/GS_ConnectionLost.h"
#include "Gamestates/Menu/GS_MainMenu.h"
#include "Gamestates/Menu/GS_Splash.h"
#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/IApplicationServices.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CGameObjectManager.h"
#include "Gameplay/Core/Level/CFileLevelCatalogueSource.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CFrameButton.h"
#include "Quarn/Io/CCustomFileSystem.h"
#include "Sound/CorvaSoundManager.h"
#include "quarn/core/IDevice.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/texture/CTextureManager.h"

#include <algorithm>
#include <cstdio>

// True only while finish() runs UpdateMultiplayerStates. It stands outside the unnamed namespace,
// so other source files can refer to it.
bool m_bIsClearOnLoadingEnd = false;

namespace {

// Used twice: in the first frame, and again once the match exists, just before the level's loading
// begins.
void clearScene() {
    quarn::IDevice* device = Application::GetInstance()->GetDevice();
    if (quarn::scene::CSceneManager* scene = device ? device->getSceneManager() : nullptr)
        scene->clear();
}

// The manager's entry is removed while the pointer is still held, as get() has to name the
// texture. The caller's pointer ends up null even when there is no driver.
void dropTexture(boost::intrusive_ptr<quarn::video::ITexture>& texture) {
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (texture && driver && driver->getTextureManager())
        driver->getTextureManager()->removeTexture(texture.get());
    texture.reset();
}

} // namespace

GS_MenuLoading::GS_MenuLoading(bool toMainMenu) : m_toMainMenu(toMainMenu) {
    Application* app = Application::GetInstance();
    app->SetTextMissionSuccess(nullptr);
    app->SetTextMissionFail(nullptr);
    const int menuId = app->GetMenuLevelId();
    // A negative id means no menu level is set, and level 0 is used. If the catalogue lacks that
    // level too, m_levelFile stays empty and the later steps report it and carry on.
    m_levelId = menuId < 0 ? 0 : menuId;
    if (const LevelInfo* level = app->GetLevelCatalogue().GetLevelInfo(m_levelId))
        m_levelFile = level->levelFile;
}

// The level is deleted here only if finish() has not created the next screen and the level is
// still the current instance; otherwise it belongs elsewhere or is already gone.
GS_MenuLoading::~GS_MenuLoading() {
    // A load that did not finish leaves its half-made level behind.
    if (!m_nextState && m_level && CLevel::m_instance == m_level)
        delete m_level;
    delete m_hintButton;
}

int GS_MenuLoading::Create() {
    gxGameState::Create();
    // m_progress is both the bar's position and the step selector: Update tests it for exactly 0,
    // 1 and 2, so it has to start at 0.
    m_progress = 0.f;
    m_progressStep = 10.f;
    m_stepsDone = false;
    Application* app = Application::GetInstance();
    if (const LevelInfo* level = app->GetLevelCatalogue().GetLevelInfo(m_levelId)) {
        // Mounted here because startLoading reads its files from the packages two Updates later.
        CFileLevelCatalogueSource::MountPackage(*g_FileSystem, level->package);
        if (!level->environmentPackage.empty())
            CFileLevelCatalogueSource::MountPackage(*g_FileSystem, level->environmentPackage);
    } else {
        std::printf("no level in the catalogue: the menus open without their background\n");
    }
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->StopMusic(0);
    if (CSpriteManager* sprites = CSpriteManager::Singleton) {
        sprites->LoadSprite(GS_BaseMenu::MENU_SHEET, "rts_menu.tga", false);
        m_menuSprite = sprites->GetSprite(GS_BaseMenu::MENU_SHEET);
    }
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    // On the way to the main menu the picture belongs to the level, and m_loadingHint also selects
    // the hint text in Render. Otherwise it is the fixed start picture.
    if (m_toMainMenu)
        m_loadingTexture = app->GetLoadingTexture(app->GetLevelCatalogue().GetLevelInfo(m_levelId), m_loadingHint);
    else if (driver && driver->getTextureManager())
        m_loadingTexture = driver->getTextureManager()->getTexture("start_loading_bg.tga");
    return 0;
}

// Reads everything the level load needs. A missing file is reported and loading goes on, so the
// menus can still open without their background. The database and level bytes are kept in members
// because InitLoading uses them in the next frame and finish() clears them.
void GS_MenuLoading::startLoading() {
    Application* app = Application::GetInstance();
    CMenuLevelServices& services = CMenuLevelServices::Instance();
    std::vector<uint8_t> strings;
    if (!CFileLevelCatalogueSource::ReadFile(*g_FileSystem, "GlobalStringTable.gst", strings))
        std::printf("GlobalStringTable.gst is missing: the menu level has no texts\n");
    // The services hold the strings before CreateLevel receives them.
    services.SetStringTable(std::move(strings));
    m_level = CLevel::CreateLevel(&services);
    if (!CFileLevelCatalogueSource::ReadFile(*g_FileSystem, "gamedb.gamedb", m_database))
        std::printf("gamedb.gamedb is missing: the menu level loads without its units\n");
    std::vector<uint8_t> library;
    // A missing gol.bin passes without a message; only one that was read and then refused is
    // reported.
    if (CFileLevelCatalogueSource::ReadFile(*g_FileSystem, "gol.bin", library) &&
        !m_level->GetObjectManager().Load(library.data(), library.size()))
        std::printf("gol.bin is refused: the menu level has no library objects\n");
    if (m_levelFile.empty() || !CFileLevelCatalogueSource::ReadFile(*g_FileSystem, m_levelFile, m_levelBytes))
        std::printf("menu level file '%s' is missing\n", m_levelFile.c_str());
    (void)app;
}

void GS_MenuLoading::Update() {
    Application* app = Application::GetInstance();
    if (m_progress == 0.f) {
        clearScene();
        m_progress = 1.f;
        return;
    }
    if (m_progress == 1.f) {
        startLoading();
        m_progress = 2.f;
        return;
    }
    // Unlike the two steps above, this one does not return: the same frame goes on to the first
    // loader step, and m_progress moves from 2 to 12 with the starting step of 10.
    if (m_progress == 2.f) {
        Game* game = Game::CreateGame(m_level);
        // Init answers with the game itself on success; any other result is reported and the load
        // continues.
        if (game->Init() != game)
            std::printf("the menu level's match cannot be initialised\n");
        // The background plays its own armies: one player for each seat
        // the catalogue gives the level, the first one watching.
        const LevelInfo* info = app->GetLevelCatalogue().GetLevelInfo(m_levelId);
        // At most eight seats: a count of 4 adds players 1 to 4 with last arguments 0 to 3.
        // Without a catalogue entry there are no players and no main player is set.
        const int seats = info ? std::min(info->playerCount, 8) : 0;
        for (int id = 1; id <= seats; ++id)
            game->AddPlayer(id, 0, id - 1);
        if (seats > 0)
            game->SetMainPlayerId(1, false);
        clearScene();
        CLevelLoader::SOptions options;
        options.clipSource = &CMenuLevelServices::Instance().ClipSource();
        const short total = m_level->InitLoading(m_levelFile, m_levelBytes.data(), m_levelBytes.size(),
                                                 m_database.data(), m_database.size(), false, options);
        m_progressTotal = float(total);
        // Emptied only after InitLoading, which still runs with the real table.
        CMenuLevelServices::Instance().SetStringTable({});
        if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
            sound->StopAllButInterface();
        // There is one loader step per frame, so the usual limit of 20 frames a second would
        // stretch the load. finish() and Release both put 20 back.
        app->SetTargetFPS(1000);
    }
    m_progress += m_progressStep;
    // Tested before LoadStep, so the loader is not called again after reporting its last step. The
    // m_nextState test keeps finish() from running twice.
    if (m_stepsDone && !m_nextState) {
        finish();
        return;
    }
    if (m_level && m_level->LoadStep(m_progressStep, int(m_progressTotal)) == 0)
        m_stepsDone = true;
}

void GS_MenuLoading::finish() {
    Application* app = Application::GetInstance();
    // The menu's shared setup comes before either next screen is created.
    GS_BaseMenu::InitMenu();
    if (m_toMainMenu)
        m_nextState = new GS_MainMenu();
    else
        m_nextState = new GS_Splash();
    CLevel* level = m_level;
    // The application takes the level over here; clearing the member keeps the destructor from
    // deleting it.
    m_level = nullptr;
    app->SetMenuLevel(level);
    level->Init();
    app->SetTargetFPS(20);
    // A negative time becomes 0, since converting -1 to unsigned would give a huge value.
    app->SetMenuLoadedTime(app->GetLastTime() < 0 ? 0u : quarn::u32(app->GetLastTime()));
    Game* game = Game::s_game;
    CGameLog::debug("Time is %ld ", game ? long(game->m_time) : 0L);
    level->FinishLoading();
    if (game)
        CMenuLevelServices::Instance().SeatComputerPlayers(*game, app->GetLevelCatalogue().GetLevelInfo(m_levelId));
    // The clock is reset after FinishLoading and the seating of the computer players, so the match
    // begins at time 1 with no ticks or leftover time from the load.
    if (game) {
        game->m_tickCount = 0;
        game->m_timeAccumulator = 0;
        game->m_time = 1;
    }
    m_levelBytes.clear();
    m_database.clear();
    // Copied to a local because the member is gone after ChangeState. Reason 0 still counts as a
    // lost connection; a negative value means none.
    const int connectionLost = m_toMainMenu ? m_connectionLostReason : -1;
    // Deletes this state: nothing of it is touched below.
    app->ChangeState(m_nextState, true);
    // Pushed after the change of state, so the notice lies on top of the main menu.
    if (connectionLost >= 0)
        app->PushState(new GS_ConnectionLost(connectionLost));
    if (app->GetRebuildMultiplayerMenus()) {
        m_bIsClearOnLoadingEnd = true;
        app->SetRebuildMultiplayerMenus(false);
        app->UpdateMultiplayerStates();
        m_bIsClearOnLoadingEnd = false;
    }
    if (app->GetGoOnlineRequest()) {
        // Cleared before the call, so a request made during GoOnline is kept.
        app->SetGoOnlineRequest(false);
        app->GetServices()->GoOnline(false);
    }
}

// Turns progress into whole bar segments, leaving one segment's width of the bar free. With
// progress 50 of 200, a bar of 210 and segments of 10, 25 percent of 200 is 50, which makes 5
// segments. Progress past the total stays at 100 percent, here 20 segments; a total of 0 gives
// none.
int GS_MenuLoading::SegmentCount(float progress, float total, int barWidth, int segmentWidth) {
    if (total <= 0.f || segmentWidth <= 0)
        return 0;
    const float percent = std::min(100.f * progress / total, 100.f);
    return int(percent * float(barWidth - segmentWidth) / 100.f / float(segmentWidth));
}

void GS_MenuLoading::Render() {
    Application* app = Application::GetInstance();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    app->FillRectangle(quarn::video::SColor(0, 0, 0, 255), quarn::core::rect<quarn::s32>(0, 0, SCR_W, SCR_H));
    app->RenderLoadingTexture(m_loadingTexture);
    if (m_menuSprite) {
        const int w64 = m_menuSprite->GetFrameWidth(BAR_FRAME), h64 = m_menuSprite->GetFrameHeight(BAR_FRAME);
        const int w65 = m_menuSprite->GetFrameWidth(SEGMENT_FRAME);
        // The hint waits until a level instance exists.
        if (m_toMainMenu && CLevel::m_instance) {
            // Built once and reused in later frames; Release or the destructor deletes it. A text
            // longer than 1023 characters is cut by snprintf.
            if (!m_hintButton) {
                char text[1024];
                std::snprintf(text, sizeof(text), "- %s -\n%s", menu::Text(2182), menu::Text(2184 + m_loadingHint));
                m_hintButton = new CFrameButton(text, 0, m_menuSprite, HINT_FRAME, 1);
                m_hintButton->SetPosX(SCR_W / 2);
                m_hintButton->SetPosY(int(float(SCR_H) - 0.9f * float(h64)));
            }
            m_hintButton->Draw(255);
        }
        const int x = (SCR_W - w64) / 2, y = int(float(SCR_H) - 1.2f * float(h64));
        const int n = SegmentCount(m_progress, m_progressTotal, w64, w65);
        for (int i = 0; i < n; ++i) {
            const bool last = i == n - 1;
            // The closing segment moves 2 pixels left unless it stands alone: with x 100, width 10
            // and three segments they start at 100, 110 and 118.
            const int sx = x + i * w65 - (last && n > 1 ? 2 : 0);
            m_menuSprite->PaintFrame(last ? LAST_SEGMENT_FRAME : SEGMENT_FRAME, sx, y, 0, 0, 0, 255);
        }
        // The bar's frame is painted last, so it lies over the segments.
        m_menuSprite->PaintFrame(BAR_FRAME, x, y, 0, 0, 0, 255);
    }
    driver->endScene2D();
}

void GS_MenuLoading::Release() {
    Application* app = Application::GetInstance();
    // The level's picture is also removed from the texture manager; for the start picture only
    // this state's reference is dropped.
    if (m_toMainMenu)
        dropTexture(m_loadingTexture);
    else
        m_loadingTexture.reset();
    // Runs after the picture has been let go, so this state no longer holds it during the
    // cleaning.
    app->CleanQuarn();
    delete m_hintButton;
    m_hintButton = nullptr;
    // Repeats what finish() does, for a load released while the limit is still 1000.
    app->SetTargetFPS(20);
}
