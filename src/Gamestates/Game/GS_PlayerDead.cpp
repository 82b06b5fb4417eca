/*
 * Runs the screen shown after a lost match: a column of buttons under a title and a defeat text,
 * drawn over the state below. Create makes the buttons disabled and leaves out those that do not
 * apply, so a null button pointer means "not offered" in the other methods. Update counts down a
 * delay, enables the buttons and then acts on a press, while Render draws just the enabled ones.
 * Leaving goes to the menus or into a new load of the level.
 */
#include "Gamestates/Game/GS_PlayerDead.h"

#include "Gamestates/Game/CMatchLevelServices.h"
#include "Gamestates/Game/GS_Loading.h"
#include "Gamestates/Game/GS_LoadingParam.h"
#include "Gamestates/Game/MatchScreenKit.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Sound/CorvaSoundManager.h"
#include "quarn/video/driver/IVideoDriver.h"

GS_PlayerDead::~GS_PlayerDead() {
    // Also fits after an earlier Release: the pointers are null by then, and deleting null does
    // nothing.
    Release();
    if (CGameSettings* settings = CGameSettings::instance())
        settings->Save();
}

std::string GS_PlayerDead::CheckpointFile(int levelId) {
    return GS_Loading::SaveFileOf(GS_Loading::LOAD_CHECKPOINT, levelId, -1);
}

int GS_PlayerDead::Create() {
    gxGameState::Create();
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->StopAllSounds();
    CSprite* sheet = matchscreen::LoadSheet(matchscreen::MENU_SHEET, matchscreen::MENU_TEXTURE);
    const int w = sheet ? sheet->GetFrameWidth(BUTTON_FRAME) : 0;
    const int h = sheet ? sheet->GetFrameHeight(BUTTON_FRAME) : 0;
    const int x = SCR_W / 2 - w / 2;
    // The column's top and step follow the button height: with h = 90 the first button is at 193
    // and the next ones at 283 and 373. y moves only when a button is made, so one left out leaves
    // no gap.
    float y = 2.2f * h - 5;
    auto next = [&](int text) {
        CButtonSpr* button = new CButtonSpr(x, int(y), sheet, BUTTON_FRAME, PRESSED_FRAME, text, 1, 17, 0, 0);
        button->SetEnabled(false);
        y += 10.f * h / 9.f - 10;
        return button;
    };
    const CLevel* level = CLevel::m_instance;
    // Kept for Update, so a press loads the checkpoint of the same level whose file is tested
    // here.
    m_levelId = GS_LoadingParam::GetInstance()->m_levelId;
    if (!(level && level->IsMultiplayerGame()))
        m_retry = next(RETRY_TEXT);
    if (Game::TryLoadGame(CheckpointFile(m_levelId).c_str()) == 0)
        m_checkpoint = next(CHECKPOINT_TEXT);
    m_mainMenu = next(MAIN_MENU_TEXT);
    return 1;
}

void GS_PlayerDead::Release() {
    for (CButtonSpr** button : {&m_retry, &m_checkpoint, &m_mainMenu}) {
        delete *button;
        *button = nullptr;
    }
}

void GS_PlayerDead::retry() {
    CLevel* level = CLevel::m_instance;
    if (!level)
        return;
    level->RestartLevel(true);
    // The level asks for a new load of itself; the stack that holds it is
    // cleared here, after its call has returned.
    std::string unused;
    if (CMatchLevelServices::Instance().TakeRequest(unused) == CMatchLevelServices::REQUEST_RELOAD)
        GS_Loading::Start(new GS_Loading());
}

void GS_PlayerDead::Update() {
    matchscreen::ResetGameSpeed();
    // At 40 ms a frame the 25th update brings 1000 down to 0 and enables the buttons; that same
    // update goes on to poll them.
    if (m_enableDelay > 0.f) {
        m_enableDelay -= float(matchscreen::FrameMs());
        if (m_enableDelay > 0.f)
            return;
        m_enableDelay = 0.f;
        for (CButtonSpr* button : {m_retry, m_checkpoint, m_mainMenu})
            if (button)
                button->SetEnabled(true);
    }
    for (CButtonSpr* button : {m_retry, m_checkpoint, m_mainMenu})
        if (button)
            button->Update();
    // At most one press is acted on per update. Starting a load clears the stack that holds this
    // screen, so no member may be used after these branches.
    if (m_mainMenu && m_mainMenu->Pressed()) {
        matchscreen::LeaveToMenus();
    } else if (m_retry && m_retry->Pressed()) {
        retry();
    } else if (m_checkpoint && m_checkpoint->Pressed()) {
        // The file may have gone since the screen opened: then nothing happens.
        if (GS_Loading* loading = GS_Loading::ForCheckpoint(m_levelId))
            GS_Loading::Start(loading);
    }
}

std::string GS_PlayerDead::ResultText() const {
    const std::string& mission = Application::GetInstance()->GetTextMissionFail();
    return mission.empty() ? std::string(matchscreen::Text(DEFEAT_TEXT)) : mission;
}

void GS_PlayerDead::Render() {
    if (gxGameState* below = GetParent())
        below->Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    CSprite* sheet = matchscreen::Sheet(matchscreen::MENU_SHEET);
    int titleY = SCR_H / 10;
    // Without the sheet the title keeps its fallback height, a tenth of the screen.
    if (sheet) {
        sheet->PaintFrame(matchscreen::BACKDROP_FRAME, 0, 0, 0, 0, 0, 255);
        sheet->PaintFrame(TITLE_FRAME, 0, 0, 0, 0, 0, 255);
        titleY = matchscreen::LastFModuleY(*sheet, TITLE_FRAME, titleY);
    }
    matchscreen::DrawText(matchscreen::Text(TITLE_TEXT), matchscreen::TITLE_FONT, SCR_W / 2, titleY, 17);
    const std::string& mission = Application::GetInstance()->GetTextMissionFail();
    // The mission's text may take several lines, so it is wrapped to three quarters of the width
    // and placed a little higher: at SCR_H = 320, y is 70 instead of 80.
    if (mission.empty())
        matchscreen::DrawText(matchscreen::Text(DEFEAT_TEXT), matchscreen::TEXT_FONT, SCR_W / 2, SCR_H / 4, 17);
    else
        matchscreen::DrawText(matchscreen::Wrap(mission.c_str(), matchscreen::TEXT_FONT, SCR_W * 3 / 4).c_str(),
                              matchscreen::TEXT_FONT, SCR_W / 2, SCR_H * 22 / 100, 17);
    // Nothing of the buttons shows until the delay has run out.
    for (CButtonSpr* button : {m_retry, m_checkpoint, m_mainMenu})
        if (button && button->IsEnabled())
            button->Draw(255);
    driver->endScene2D();
}
