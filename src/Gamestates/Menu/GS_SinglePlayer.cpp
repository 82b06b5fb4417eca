/*
 * Shows the menu column that leads to the campaign, the skirmish levels and the saved games.
 * Create lays out the buttons, Update turns a press into a pushed state through open, and the
 * caption id is what ties a button to its destination. The back button lives outside the base
 * menu's button list, so this class creates, updates, draws and deletes it itself. Settings are
 * written when the player goes back and again when the object is destroyed.
 */
#include "Gamestates/Menu/GS_SinglePlayer.h"

#include "Gamestates/Menu/GS_LoadSavedLevel.h"
#include "Gamestates/Menu/GS_SelectCampaign.h"
#include "Gamestates/Menu/GS_SelectLevel.h"
#include "Gamestates/Menu/MenuText.h"

#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "quarn/video/driver/IVideoDriver.h"

// The delete covers a state destroyed without Release; after Release the pointer is null and the
// delete does nothing.
GS_SinglePlayer::~GS_SinglePlayer() {
    delete m_backButton;
    if (CGameSettings* settings = CGameSettings::instance())
        settings->Save();
}

int GS_SinglePlayer::Create() {
    GS_BaseMenu::Create();
    AddSimpleMenuButton(CAMPAIGN_TEXT, COLUMN_TYPE, 6, 10, COLUMN_ANCHOR);
    AddSimpleMenuButton(SKIRMISH_TEXT, COLUMN_TYPE, 7, 11, COLUMN_ANCHOR);
    if (!Application::GetInstance()->GetSavedGames().empty())
        AddSimpleMenuButton(SAVED_GAMES_TEXT, COLUMN_TYPE, 8, 12, COLUMN_ANCHOR);
    m_backButton = new CButtonSpr(0, 0, pNewButtonsSpr, 67, 68, -1, 3, 17, 0, 0);
    m_backButton->m_priority = BUTTON_PRIORITY;
    return 1;
}

void GS_SinglePlayer::Release() {
    GS_BaseMenu::Release();
    delete m_backButton;
    m_backButton = nullptr;
}

void GS_SinglePlayer::open(int captionId) {
    Application* app = Application::GetInstance();
    switch (captionId) {
    case SAVED_GAMES_TEXT:
        app->PushState(new GS_LoadSavedLevel(true, false));
        break;
    case CAMPAIGN_TEXT:
        app->PushState(new GS_SelectCampaign());
        break;
    case SKIRMISH_TEXT:
        app->PushState(new GS_SelectLevel(GS_SelectLevel::MODE_SKIRMISH, ""));
        break;
    default:
        break;
    }
}

void GS_SinglePlayer::Update() {
    GS_BaseMenu::Update();
    if (m_backButton)
        m_backButton->Update();
    // The first pressed button wins: the loop returns after open, so one frame pushes at most one
    // state and the back button is not looked at in that frame.
    for (int i = 0; m_buttons && i < m_buttons->GetCount(); ++i) {
        if (!m_buttons->Pressed(i))
            continue;
        if (CButtonSpr* button = dynamic_cast<CButtonSpr*>(m_buttons->GetButton(i))) {
            // The push may end this state's frame; nothing of it is read after.
            open(button->GetCaptionId());
            return;
        }
    }
    if (m_backButton && m_backButton->Pressed()) {
        if (CGameSettings* settings = CGameSettings::instance())
            settings->Save();
        // Kept last, because the pop may delete this state and no member may be read after it.
        Application::GetInstance()->PopState();
    }
}

void GS_SinglePlayer::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    if (m_buttons)
        m_buttons->Draw();
    if (m_backButton)
        m_backButton->Draw(255);
    DrawMenuTitle(TITLE_TEXT);
    driver->endScene2D();
}

void GS_SinglePlayer::Resume() {
    Application* app = Application::GetInstance();
    // This state is deleted by the pop; only locals are used after it.
    app->PopState();
    app->PushState(new GS_SinglePlayer());
}
