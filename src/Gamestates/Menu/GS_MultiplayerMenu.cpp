/*
 * Offers local play, online play and a way back, and checks for a network before it opens either
 * road. Create makes the buttons, Update polls them after the base menu and acts on at most one
 * press per call, and Render draws them inside one 2D scene. The local road records itself in the
 * menu path held by RTSMpManager, while the online road goes through function hooks in
 * GS_MainMenu. Update and Render use the buttons without a null test, so they may run only between
 * Create and Release.
 */
#include "Gamestates/Menu/GS_MultiplayerMenu.h"

#include "Gamestates/Menu/GS_LaterState.h"
#include "Gamestates/Menu/GS_MainMenu.h"
#include "Gamestates/Menu/GS_MsgPanel.h"
#include "Gamestates/Menu/GS_MultiplayerMenuLocal.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Multiplayer/RTSMpManager.h"
#include "quarn/video/driver/IVideoDriver.h"

GS_MultiplayerMenu::~GS_MultiplayerMenu() { deleteOwn(); }

int GS_MultiplayerMenu::Create() {
    GS_BaseMenu::Create();
    // The caption sits a quarter of the pressed frame's height lower.
    const int lower = pNewButtonsSpr ? pNewButtonsSpr->GetFrameHeight(LOCAL_FRAME + 1) / 4 : 0;
    m_local = new CButtonSpr(0, 0, pNewButtonsSpr, LOCAL_FRAME, LOCAL_FRAME + 1, LOCAL_TEXT, 1, 17, 0, lower);
    m_online = new CButtonSpr(0, 0, pNewButtonsSpr, ONLINE_FRAME, ONLINE_FRAME + 1, ONLINE_TEXT, 1, 17, 0, lower);
    m_back = new CButtonSpr(0, 0, pNewButtonsSpr, 67, 68, -1, 3, 17, 0, 0);
    for (CButtonSpr* button : {m_local, m_online, m_back}) {
        button->SetCaptionFont(CButtonSpr::CAPTION_FONT);
        button->m_priority = BUTTON_PRIORITY;
    }
    return 1;
}

// Both Release and the destructor come here; the pointers are nulled so that the second call
// deletes nothing twice.
void GS_MultiplayerMenu::deleteOwn() {
    for (CButtonSpr** button : {&m_local, &m_online, &m_back}) {
        delete *button;
        *button = nullptr;
    }
}

void GS_MultiplayerMenu::Release() {
    GS_BaseMenu::Release();
    deleteOwn();
}

void GS_MultiplayerMenu::Update() {
    Application* app = Application::GetInstance();
    GS_BaseMenu::Update();
    for (CButtonSpr* button : {m_local, m_online, m_back})
        button->Update();
    RTSMpManager& mp = RTSMpManager::Singleton();
    if (m_local->Pressed()) {
        MpManager::SMenuPath& path = mp.GetMenuPath();
        // Cleared before the network check, so a press that ends at the panel still drops the
        // ranked mark, while the other three marks change only when the local menu really opens.
        path.rankedPlay = false;
        if (!MpManager::MP_IsWLanEnabled()) {
            app->PushState(new GS_MsgPanel(NO_NETWORK_TEXT, false));
            return;
        }
        path.localPlay = true;
        path.wifiPlay = true;
        path.offline = false;
        app->PushState(new GS_MultiplayerMenuLocal());
        return;
    }
    if (m_online->Pressed()) {
        // The hook is tested before it is called, so one that is not installed counts as no
        // internet access and leads to the panel.
        if (MpManager::MP_IsWLanEnabled() && GS_MainMenu::s_internetAccess && GS_MainMenu::s_internetAccess())
            app->PushState(GS_MainMenu::s_onlineLogin ? GS_MainMenu::s_onlineLogin()
                                                         : new GS_LaterState("GS_OnlineLogin", 40));
        else
            app->PushState(new GS_MsgPanel(NO_NETWORK_TEXT, false));
        return;
    }
    if (m_back->Pressed())
        app->PopState();
}

void GS_MultiplayerMenu::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    for (CButtonSpr* button : {m_local, m_online, m_back})
        button->Draw(255);
    DrawMenuTitle(TITLE_TEXT);
    driver->endScene2D();
}
