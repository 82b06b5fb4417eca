/*
 * Shows a won level's result and leads on to the next level or back to the menus. Create picks the
 * button states from the level's package and from NextLevelId, then holds both buttons disabled
 * while earned achievements are on show. Update first runs down the input delay, then serves the
 * buttons and the achievement panel, and enables the buttons once the panel is done. Render draws
 * the buttons under the same delay and mode conditions, so they appear when they start to work. A
 * tap on next calls startNextLevel, which searches again and fills the loading parameters.
 */
#include "Gamestates/Game/GS_EndLevel.h"

#include "Gamestates/Game/GS_Loading.h"
#include "Gamestates/Game/GS_LoadingParam.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CAchievementsManager.h"
#include "Application/Data/CGameSettings.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CLevelCatalogue.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Gameplay/Core/Match/Game.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Sound/CorvaSoundManager.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <algorithm>

namespace {

bool endLevelBitOf(const std::vector<bool>& bits, int index) {
    // The bits may be fewer than the levels of the catalogue, so an id outside them counts as not
    // set. The test against negative ids has to come before the cast to size_t.
    return index >= 0 && size_t(index) < bits.size() && bits[size_t(index)];
}

bool endLevelIsUnlocked(int id) {
    const LevelInfo* level = Application::GetInstance()->GetLevelCatalogue().GetLevelInfo(id);
    const CGameSettings* settings = CGameSettings::instance();
    return (level && level->unlockedAtStart) || (settings && endLevelBitOf(settings->m_unlocked, id));
}

bool endLevelIsCompleted(int id) {
    const CGameSettings* settings = CGameSettings::instance();
    return settings && endLevelBitOf(settings->m_completed, id);
}

} // namespace

int GS_EndLevel::NextLevelId(const CLevelCatalogue& catalogue, int currentId,
                             const std::function<bool(int)>& unlocked, const std::function<bool(int)>& completed) {
    const LevelInfo* current = catalogue.GetLevelInfo(currentId);
    if (!current)
        return -1;
    const std::vector<std::string>& campaigns = catalogue.GetCampaignNames();
    std::string campaign = current->campaignName;
    int fallback = -1;
    // Stays true once the walk leaves the current level's campaign, so a completed level of a
    // later campaign can also become the fallback.
    bool pastCurrent = false;
    // Each campaign is walked once at most: a list naming one twice ends.
    for (size_t walks = 0; walks <= campaigns.size(); ++walks) {
        for (int id = 1; id < int(catalogue.GetCount()); ++id) {
            const LevelInfo* level = catalogue.GetLevelInfo(id);
            if (!level || !level->campaignLevel || level->campaignName != campaign || !unlocked(id))
                continue;
            // Compared by file and not by id, so a second entry for the same level file is not
            // taken as the fallback.
            const bool isCurrent = level->levelFile == current->levelFile;
            if (fallback < 0 && pastCurrent && !isCurrent)
                fallback = id;
            if (isCurrent)
                pastCurrent = true;
            // With level 2 just won and level 1 never completed, the walk returns 1. With levels 1
            // to 3 all completed it notes 3 as the fallback and goes on to the next campaign.
            if (!completed(id))
                return id;
        }
        const auto at = std::find(campaigns.begin(), campaigns.end(), campaign);
        if (at == campaigns.end() || at + 1 == campaigns.end())
            break;
        campaign = *(at + 1);
    }
    return fallback;
}

int GS_EndLevel::NextLevelId(int currentId) {
    return NextLevelId(Application::GetInstance()->GetLevelCatalogue(), currentId, endLevelIsUnlocked, endLevelIsCompleted);
}

GS_EndLevel::~GS_EndLevel() { Release(); }

int GS_EndLevel::Create() {
    gxGameState::Create();
    m_levelId = GS_LoadingParam::GetInstance()->m_levelId;
    CSprite* sheet = matchscreen::LoadSheet(matchscreen::MENU_SHEET, matchscreen::MENU_TEXTURE);
    const int w = sheet ? sheet->GetFrameWidth(BUTTON_FRAME) : 0;
    const int h = sheet ? sheet->GetFrameHeight(BUTTON_FRAME) : 0;
    m_next = new CButtonSpr(SCR_W / 2 - w / 2, SCR_H / 2, sheet, BUTTON_FRAME, PRESSED_FRAME, NEXT_TEXT, 2, 17, 0, 0);
    m_mainMenu = new CButtonSpr(SCR_W / 2 - w / 2, SCR_H / 2 + h * 7 / 6, sheet, BUTTON_FRAME, PRESSED_FRAME,
                                MAIN_MENU_TEXT, 2, 17, 0, 0);
    const LevelInfo* level = Application::GetInstance()->GetLevelCatalogue().GetLevelInfo(m_levelId);
    if (level && level->package == FINAL_PACKAGE) {
        m_mainMenuEnabled = false;
        m_next->SetText(NEXT_FINAL_TEXT);
    }
    if (NextLevelId(m_levelId) < 0)
        m_nextEnabled = false;
    const CAchievementsManager* achievements = CAchievementsManager::Singleton;
    m_achievements.Create(achievements ? achievements->GetNewlyUnlocked() : std::vector<int>());
    // The buttons wait until every earned achievement has been seen.
    m_mainMenu->SetEnabled(m_mainMenuEnabled && !m_achievements.IsShowing());
    m_next->SetEnabled(m_nextEnabled && !m_achievements.IsShowing());
    // Already true when there was nothing to show; otherwise Update enables the buttons once and
    // sets it.
    m_restored = !m_achievements.IsShowing();
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->StopAllSounds();
    return 1;
}

// Deletes and clears, so the destructor may run it again after an earlier call.
void GS_EndLevel::Release() {
    delete m_next;
    m_next = nullptr;
    delete m_mainMenu;
    m_mainMenu = nullptr;
}

void GS_EndLevel::startNextLevel() {
    const int next = NextLevelId(m_levelId);
    const LevelInfo* level = Application::GetInstance()->GetLevelCatalogue().GetLevelInfo(next);
    if (!level) {
        CGameLog::log("no level follows level %d: nothing to load", m_levelId);
        return;
    }
    GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    param->m_levelId = next;
    // The catalogue's race is one above the loading parameter's: 1 becomes 0.
    param->m_playerRace = level->playerRace - 1;
    param->m_playerColor = 0;
    param->m_gameKind = level->campaignLevel ? 0 : 1;
    GS_Loading::Start(new GS_Loading());
}

void GS_EndLevel::Update() {
    matchscreen::ResetGameSpeed();
    m_inputDelay -= matchscreen::FrameMs();
    // The delay starts at 1000, so at 40 ms a frame input opens on the 25th update. Both buttons
    // are made and deleted together, so the test of m_next covers m_mainMenu as well.
    if (m_inputDelay >= 1 || !m_next)
        return;
    m_blinkTimer -= matchscreen::FrameMs();
    // The timer runs from 500 down past -500 and starts again, which gives the panel's Render a
    // cycle of about a second with a change of sign in the middle.
    if (m_blinkTimer < -500)
        m_blinkTimer = 500;
    m_mainMenu->Update();
    const Game* game = Game::s_game;
    const bool campaign = game && game->GetGameMode() == Game::E_GAME_MODE_CAMPAIGN;
    if (campaign && m_next->IsEnabled()) {
        m_next->Update();
        if (m_next->Pressed()) {
            // Loading has been started here, so the rest of Update must not act on this screen any
            // more.
            startNextLevel();
            return;
        }
    }
    m_achievements.Update();
    if (!m_restored && !m_achievements.IsShowing()) {
        m_restored = true;
        m_mainMenu->SetEnabled(m_mainMenuEnabled);
        m_next->SetEnabled(m_nextEnabled);
    }
    // A network match ends its communication first, while the level is still at hand, and then the
    // menus take over.
    if (m_mainMenu->Pressed()) {
        CLevel* level = CLevel::m_instance;
        if (level && level->IsMultiplayerGame())
            level->Services().EndMultiplayerCommunication();
        matchscreen::LeaveToMenus();
    }
}

std::string GS_EndLevel::ResultText() const {
    const std::string& mission = Application::GetInstance()->GetTextMissionSuccess();
    return mission.empty() ? std::string(matchscreen::Text(RESULT_TEXT)) : mission;
}

void GS_EndLevel::Render() {
    Application* app = Application::GetInstance();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    app->FillRectangle(quarn::video::SColor(0, 0, 0, 255), quarn::core::rect<quarn::s32>(0, 0, SCR_W, SCR_H));
    CSprite* sheet = matchscreen::Sheet(matchscreen::MENU_SHEET);
    int titleY = SCR_H / 10;
    if (sheet) {
        sheet->PaintFrame(matchscreen::BACKDROP_FRAME, 0, 0, 0, 0, 0, 255);
        sheet->PaintFrame(TITLE_FRAME, 0, 0, 0, 0, 0, 255);
        titleY = matchscreen::LastFModuleY(*sheet, TITLE_FRAME, titleY);
    }
    const bool firstLevels = m_levelId >= 1 && m_levelId <= TYPE_SIX_LEVELS;
    matchscreen::DrawText(matchscreen::Text(firstLevels ? TITLE_FIRST_LEVELS_TEXT : TITLE_TEXT),
                          matchscreen::TITLE_FONT, SCR_W / 2, titleY, 17);
    matchscreen::DrawText(matchscreen::Text(HEADLINE_TEXT), matchscreen::TEXT_FONT, SCR_W / 2, SCR_H / 5, 1);
    const std::string& mission = app->GetTextMissionSuccess();
    if (mission.empty()) {
        matchscreen::DrawText(matchscreen::Text(RESULT_TEXT), matchscreen::TEXT_FONT, SCR_W / 2, SCR_H / 3, 17);
    } else {
        // The width the text may take depends on the screen: 1024 gives 819 - 60 = 759, 800 and
        // 854 both give 600, and 960 gives 768.
        const int wrapWidth = SCR_W == 1024  ? SCR_W * 4 / 5 - 60
                              : SCR_W == 800 ? SCR_W * 3 / 4
                              : SCR_W == 854 ? (5 * SCR_W - 70) / 7
                                             : SCR_W * 4 / 5;
        matchscreen::DrawText(matchscreen::Wrap(mission.c_str(), matchscreen::TEXT_FONT, wrapWidth).c_str(),
                              matchscreen::TEXT_FONT, SCR_W / 2, SCR_H / 3, 1);
    }
    if (m_inputDelay < 1 && m_next) {
        const Game* game = Game::s_game;
        if (m_mainMenu->IsEnabled())
            m_mainMenu->Draw(255);
        if (game && game->GetGameMode() == Game::E_GAME_MODE_CAMPAIGN && m_next->IsEnabled())
            m_next->Draw(255);
        m_achievements.Render(m_blinkTimer);
    }
    driver->endScene2D();
}
