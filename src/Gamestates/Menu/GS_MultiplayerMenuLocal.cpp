/*
 * Leads from the local game to hosting, through the map choice, or to the search for hosts. Update
 * polls the three buttons, pushes the next screen for Host or Join, and for Back edits the shared
 * menu path before it pops this menu. Because the pushed screens lie on top of this one, the
 * static test for the local road, which looks for this menu's kind in the application's states,
 * can be asked from them. The buttons live from Create to Release, and Update and Render rely on
 * that.
 */
#include "Gamestates/Menu/GS_MultiplayerMenuLocal.h"

#include "Gamestates/Menu/GS_LocalClientSearchingServers.h"
#include "Gamestates/Menu/GS_SelectLevel.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Multiplayer/RTSMpManager.h"
#include "quarn/video/driver/IVideoDriver.h"

GS_MultiplayerMenuLocal::~GS_MultiplayerMenuLocal() { deleteOwn(); }

bool GS_MultiplayerMenuLocal::MenuIsLocalWifiMode() { return Application::GetInstance()->IsStateActive(KIND); }

int GS_MultiplayerMenuLocal::Create() {
    GS_BaseMenu::Create();
    // Their frames carry the offsets from the screen's centre.
    m_host = new CButtonSpr(SCR_W / 2, SCR_H / 2, pNewButtonsSpr, HOST_FRAME, HOST_PRESSED_FRAME, HOST_TEXT, 1, 17, 0, 0);
    m_join = new CButtonSpr(SCR_W / 2, SCR_H / 2, pNewButtonsSpr, JOIN_FRAME, JOIN_PRESSED_FRAME, JOIN_TEXT, 1, 17, 0, 0);
    m_back = new CButtonSpr(0, 0, pNewButtonsSpr, 67, 68, -1, 3, 17, 0, 0);
    for (CButtonSpr* button : {m_host, m_join, m_back}) {
        button->SetCaptionFont(CButtonSpr::CAPTION_FONT);
        button->m_priority = BUTTON_PRIORITY;
    }
    return 1;
}

// Deletes and nulls, so the destructor may follow Release without harm.
void GS_MultiplayerMenuLocal::deleteOwn() {
    for (CButtonSpr** button : {&m_host, &m_join, &m_back}) {
        delete *button;
        *button = nullptr;
    }
}

void GS_MultiplayerMenuLocal::Release() {
    GS_BaseMenu::Release();
    deleteOwn();
}

void GS_MultiplayerMenuLocal::Update() {
    Application* app = Application::GetInstance();
    GS_BaseMenu::Update();
    for (CButtonSpr* button : {m_host, m_join, m_back})
        button->Update();
    if (m_host->Pressed()) {
        app->PushState(new GS_SelectLevel(GS_SelectLevel::MODE_MULTIPLAYER, std::string()));
        return;
    }
    if (m_join->Pressed()) {
        // Only the Wi-Fi road exists here.
        app->PushState(new GS_LocalClientSearchingServers());
        return;
    }
    if (m_back->Pressed()) {
        MpManager::SMenuPath& path = RTSMpManager::Singleton().GetMenuPath();
        // Only Back clears these marks; Host and Join leave them as they are, so the screens
        // opened from here still find them set.
        path.wifiPlay = false;
        path.offline = false;
        app->PopState();
    }
}

void GS_MultiplayerMenuLocal::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    for (CButtonSpr* button : {m_host, m_join, m_back})
        button->Draw(255);
    DrawMenuTitle(TITLE_TEXT);
    driver->endScene2D();
}
