/*
 * Lists the audio, controls, HUD and language screens and opens the one pressed. The four entries
 * go into the base menu's button group, while the back button is kept and deleted here. Settings
 * are written through CGameSettings when Back is pressed and again when the state is destroyed.
 * The file also builds the OK and back buttons in the in-game style through static makers that
 * need no instance.
 */
#include "Gamestates/Menu/GS_Options.h"

#include "Gamestates/Menu/GS_AudioOptions.h"
#include "Gamestates/Menu/GS_Controls.h"
#include "Gamestates/Menu/GS_Hud.h"
#include "Gamestates/Menu/GS_Language.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CButtonSprIcon.h"
#include "quarn/video/driver/IVideoDriver.h"

namespace {

// Does nothing when no settings object exists, so it can be called from the destructor at any
// time.
void saveOptions() {
    if (CGameSettings* settings = CGameSettings::instance())
        settings->Save();
}

CSprite* optionsSheet() {
    CSpriteManager* sprites = CSpriteManager::Singleton;
    return sprites ? sprites->GetSprite(GS_BaseMenu::IN_GAME_SHEET) : nullptr;
}

// Builds a button without icon or caption from the in-game sheet. It joins no button group here,
// so the caller has to keep and delete it.
CButtonSprIcon* settingsButton(int frame, int pressed, int type) {
    const CButtonSprIcon::SIcon none = {0, 0, nullptr, -1, -1};
    CButtonSprIcon* button = new CButtonSprIcon(0, 0, optionsSheet(), frame, pressed, none, -1, type);
    button->m_priority = GS_BaseMenu::BUTTON_PRIORITY;
    return button;
}

} // namespace

CButtonSprIcon* GS_Options::MakeOkButton() { return settingsButton(OK_FRAME, OK_PRESSED, 1); }
CButtonSprIcon* GS_Options::MakeBackButton() { return settingsButton(BACK_FRAME, BACK_PRESSED, 3); }

// Measured on frame 6, the first entry's normal frame; without the sheet the height is 0.
int GS_Options::MenuButtonHeight() { return pNewButtonsSpr ? pNewButtonsSpr->GetFrameHeight(6) : 0; }

GS_Options::~GS_Options() {
    delete m_backButton;
    // Saving here as well covers the ways out that don't go through Back, such as the whole stack
    // being cleared.
    saveOptions();
}

int GS_Options::Create() {
    GS_BaseMenu::Create();
    // Each row is the normal frame, the pressed frame and the text. The row order is the button
    // index that the switch in Update relies on, so the two must change together.
    static const int entries[4][3] = {
        {6, 10, AUDIO_TEXT}, {7, 11, CONTROLS_TEXT}, {8, 12, HUD_TEXT}, {9, 13, LANGUAGE_TEXT}};
    for (const auto& entry : entries)
        m_buttons->AddButton(new CButtonSpr(0, 0, pNewButtonsSpr, entry[0], entry[1], entry[2], 1, 17, 0, 0));
    m_backButton = new CButtonSpr(0, 0, pNewButtonsSpr, 67, 68, -1, 3, 17, 0, 0);
    m_backButton->m_priority = BUTTON_PRIORITY;
    return 1;
}

void GS_Options::Release() {
    GS_BaseMenu::Release();
    delete m_backButton;
    m_backButton = nullptr;
}

void GS_Options::Update() {
    GS_BaseMenu::Update();
    // The back button is null before Create and after Release, so this also keeps the entries from
    // being handled then.
    if (!m_backButton)
        return;
    m_backButton->Update();
    Application* app = Application::GetInstance();
    for (int i = 0; m_buttons && i < m_buttons->GetCount(); ++i) {
        if (!m_buttons->Pressed(i))
            continue;
        gxGameState* screen = nullptr;
        switch (i) {
        case 0: screen = new GS_AudioOptions(); break;
        case 1: screen = new GS_Controls(); break;
        case 2: screen = new GS_Hud(); break;
        // With four entries this is index 3, the language screen; a fifth row would land here too
        // unless it got its own case.
        default: screen = new GS_Language(); break;
        }
        app->PushState(screen);
        return;
    }
    if (m_backButton->Pressed()) {
        // Written before the pop, while this state is still on the stack.
        saveOptions();
        app->PopState();
    }
}

void GS_Options::Render() {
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
