#include "Gamestates/Game/GS_InGameMenu.h"

#include "Gamestates/Game/GS_Loading.h"
#include "Gamestates/Game/GS_LoadingParam.h"
#include "Gamestates/Game/GS_PlayerDead.h"
#include "Gamestates/Game/MatchScreenKit.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IRTSReplay.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <ctime>

namespace {

const quarn::u32 MENU_MEDIUM_FONT = 0x01000000;
const int MENU_ROW_FRAME = 0, MENU_ROW_PRESSED = 7, MENU_PANEL_FRAME = 41;
// Rows whose actions this build carries out from the menu itself.
bool menuRowBuilt(int text) {
    return text == GS_InGameMenu::RESTART_TEXT || text == GS_InGameMenu::SAVE_TEXT ||
           text == GS_InGameMenu::CHECKPOINT_TEXT;
}

bool replayPlaying() {
    const Game* game = Game::s_game;
    return game && game->m_replay && game->m_replay->IsPlayingBack();
}

} // namespace

std::vector<int> GS_InGameMenu::MainPageRows(const SSituation& s) {
    std::vector<int> rows;
    const bool local = !s.multiplayer;
    if (local && !s.replay)
        rows.push_back(RESTART_TEXT);
    if (local && !s.replay && !s.endingLevel)
        rows.push_back(SAVE_TEXT);
    if (local && s.checkpointValid)
        rows.push_back(CHECKPOINT_TEXT);
    if (local && s.savedGames)
        rows.push_back(LOAD_TEXT);
    rows.push_back(OPTIONS_TEXT);
    rows.push_back(HELP_TEXT);
    // The debug page changes the match: never offered in multiplayer.
    if (s.cheats && local)
        rows.push_back(DEBUG_TEXT);
    return rows;
}

int GS_InGameMenu::QuitText(int gameMode, bool replay) {
    const bool surrender =
        !replay && (gameMode == Game::E_GAME_MODE_SKIRMISH || gameMode == Game::E_GAME_MODE_MULTIPLAYER);
    return surrender ? SURRENDER_TEXT : QUIT_TEXT;
}

std::string GS_InGameMenu::NewSaveName(const std::string& levelBaseName) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof(date), "%Y_%m_%d__%H%M%S", &local);
    // Only the level's own letters go into the name: it stays one file of
    // the save folder whatever the catalogue holds.
    std::string base;
    for (char c : levelBaseName)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            base += c;
    return std::string(date) + "__" + base.substr(0, 64) + ".svd";
}

GS_InGameMenu::~GS_InGameMenu() {
    clear();
    if (CGameSettings* settings = CGameSettings::instance())
        settings->Save();
}

int GS_InGameMenu::Create() {
    gxGameState::Create();
    if (Game::s_game)
        Game::s_game->NewPendingCommand(-1, 0);
    matchscreen::LoadSheet(matchscreen::MENU_SHEET, matchscreen::MENU_TEXTURE);
    build();
    return 1;
}

void GS_InGameMenu::Release() { clear(); }

void GS_InGameMenu::clear() {
    for (CButtonSpr* row : m_rows)
        delete row;
    m_rows.clear();
    delete m_resume;
    m_resume = nullptr;
    delete m_quit;
    m_quit = nullptr;
}

void GS_InGameMenu::build() {
    clear();
    Application* app = Application::GetInstance();
    const CLevel* level = CLevel::m_instance;
    const Game* game = Game::s_game;
    const int levelId = GS_LoadingParam::GetInstance()->m_levelId;
    const LevelInfo* info = app->GetLevelCatalogue().GetLevelInfo(levelId);
    m_multiplayer = level && level->IsMultiplayerGame();
    m_saveName = NewSaveName(info ? info->baseName : std::string());

    SSituation situation;
    situation.multiplayer = m_multiplayer;
    situation.replay = replayPlaying();
    situation.endingLevel = level && level->IsEndLevel();
    situation.checkpointValid = !m_multiplayer && Game::TryLoadGame(GS_PlayerDead::CheckpointFile(levelId).c_str()) == 0;
    situation.savedGames = !app->GetSavedGames().empty();
    // No debug page is built: the cheats stay off.

    CSprite* sheet = matchscreen::Sheet(matchscreen::MENU_SHEET);
    const int w = sheet ? sheet->GetFrameWidth(MENU_ROW_FRAME) : 0;
    const int h = sheet ? sheet->GetFrameHeight(MENU_ROW_FRAME) : 0;
    const int panelH = sheet ? sheet->GetFrameHeight(MENU_PANEL_FRAME) : 0;
    const bool small = SCR_W <= 719 && SCR_H <= 719;
    int y = (SCR_H - panelH) / 2 + (small ? 20 : 40);
    for (int text : MainPageRows(situation)) {
        if (!menuRowBuilt(text))
            continue;
        m_rows.push_back(new CButtonSpr(SCR_W / 2 - w / 2, y, sheet, MENU_ROW_FRAME, MENU_ROW_PRESSED, text, 1, 17, 0, 0));
        y += h;
    }
    const bool large = SCR_W > 719 || SCR_H > 719;
    const int quitText = QuitText(game ? game->GetGameMode() : Game::E_GAME_MODE_OTHER, situation.replay);
    m_quit = new CButtonSpr(0, 0, sheet, 4, 11, quitText, 1, 17, large ? 27 : 15, 0);
    m_quit->SetCaptionFont(MENU_MEDIUM_FONT);
    m_resume = new CButtonSpr(0, 0, sheet, 2, 9, RESUME_TEXT, 3, 17, large ? -30 : -15, 0);
    m_resume->SetCaptionFont(MENU_MEDIUM_FONT);
}

CButtonSpr* GS_InGameMenu::GetRowButton(int textId) {
    for (CButtonSpr* row : m_rows)
        if (row->GetCaptionId() == textId)
            return row;
    return nullptr;
}

void GS_InGameMenu::save() {
    Game* game = Game::s_game;
    const int result = game ? game->SaveGame(m_saveName.c_str(), false) : -1;
    if (result == 0) {
        CGameLog::log("the game is saved as '%s'", m_saveName.c_str());
        m_message = SAVED_TEXT;
    } else {
        CGameLog::error("the game could not be saved as '%s' (code %d): the earlier saves are kept",
                        m_saveName.c_str(), result);
        m_message = SAVE_FAILED_TEXT;
    }
}

void GS_InGameMenu::quit() {
    Application* app = Application::GetInstance();
    Game* game = Game::s_game;
    CLevel* level = CLevel::m_instance;
    if (m_quit->GetCaptionId() == QUIT_TEXT) {
        if (level && m_multiplayer)
            level->Services().EndMultiplayerCommunication();
        matchscreen::LeaveToMenus();
        return;
    }
    // A surrender: the local player is defeated and the match ends through
    // the level's own quit, whose screens follow.
    if (game)
        if (GamePlayer* player = game->GetMainPlayer(); player && player->defeatTime < 1)
            player->SetDefeated(game->m_time);
    if (level)
        level->SetPendingRequest(CLevel::E_REQUEST_QUIT);
    app->PopState();
}

void GS_InGameMenu::Update() {
    Application* app = Application::GetInstance();
    // The lock-step match keeps running under the menu.
    if (m_multiplayer)
        if (gxGameState* below = GetParent(); below && below->isKindOf(2)) {
            below->Update();
            if (app->CurrentState() != this)
                return;
        }
    if (!m_resume)
        return;
    m_resume->Update();
    m_quit->Update();
    for (CButtonSpr* row : m_rows)
        row->Update();
    if (m_resume->Pressed()) {
        app->PopState();
        return;
    }
    if (m_quit->Pressed()) {
        quit();
        return;
    }
    for (CButtonSpr* row : m_rows) {
        if (!row->Pressed())
            continue;
        const int text = row->GetCaptionId();
        if (text == SAVE_TEXT) {
            save();
        } else if (text == RESTART_TEXT) {
            if (CLevel* level = CLevel::m_instance) {
                level->RestartLevel(false);
                GS_Loading::Start(new GS_Loading());
            }
        } else if (text == CHECKPOINT_TEXT) {
            if (GS_Loading* loading = GS_Loading::ForCheckpoint(GS_LoadingParam::GetInstance()->m_levelId))
                GS_Loading::Start(loading);
        }
        return;
    }
}

void GS_InGameMenu::Render() {
    Application* app = Application::GetInstance();
    if (gxGameState* below = GetParent())
        below->Render();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver || app->CurrentState() != this)
        return;
    driver->beginScene2D();
    CSprite* sheet = matchscreen::Sheet(matchscreen::MENU_SHEET);
    if (sheet) {
        sheet->PaintFrame(matchscreen::BACKDROP_FRAME, 0, 0, 0, 0, 0, 255);
        const int panelW = sheet->GetFrameWidth(MENU_PANEL_FRAME), panelH = sheet->GetFrameHeight(MENU_PANEL_FRAME);
        sheet->PaintFrame(MENU_PANEL_FRAME, (SCR_W - panelW) / 2, (SCR_H - panelH) / 2, 0, 0, 0, 255);
    }
    for (CButtonSpr* row : m_rows)
        row->Draw(255);
    if (m_resume) {
        m_resume->SetCaptionFont(MENU_MEDIUM_FONT);
        m_resume->Draw(255);
        m_quit->Draw(255);
    }
    if (!m_message.empty())
        matchscreen::DrawText(matchscreen::Wrap(m_message.c_str(), matchscreen::TEXT_FONT, SCR_W * 3 / 4).c_str(),
                              matchscreen::TEXT_FONT, SCR_W / 2, SCR_H - SCR_H / 6, 17);
    driver->endScene2D();
}
