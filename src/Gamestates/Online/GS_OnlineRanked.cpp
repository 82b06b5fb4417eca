/*
 * Shows five buttons over the menu background and pushes the screen that belongs to the one
 * pressed. Create builds the buttons from the shared sheet, Update polls them once the lobby check
 * lets it pass, and Render draws them, so both need Create to have run. The constructor marks the
 * menu path as online play, and the back button takes the mark away again.
 */
#include "Gamestates/Online/GS_OnlineRanked.h"

#include "Gamestates/Online/GS_LeaderBoards.h"
#include "Gamestates/Online/GS_OnlineRooms.h"
#include "Gamestates/Online/GS_Statistics.h"
#include "Gamestates/Online/OnlineLobbyCheck.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Gamestates/Menu/GS_SelectGameMode.h"
#include "Multiplayer/RTSMpManager.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstdlib>

GS_OnlineRanked::GS_OnlineRanked() : GS_BaseMenu(false) {
    m_needsConnection = true;
    RTSMpManager::Singleton().GetMenuPath().onlinePlay = true;
}

GS_OnlineRanked::~GS_OnlineRanked() { ReleaseButtons(); }

int GS_OnlineRanked::Create() {
    GS_BaseMenu::Create();
    CSprite* sheet = pNewButtonsSpr;
    int h = 60;
    // The row spacing is the vertical distance between the centres of frames 196 and 198; without
    // those frames, or with both centres at one height, it stays 60. The count must exceed 198 for
    // index 198 to exist.
    if (sheet && sheet->GetFrameCount() > 198) {
        CSprite::TRect16 a, b;
        sheet->GetFrameRect(a, 196, 0, 0, 0, 0, 0);
        sheet->GetFrameRect(b, 198, 0, 0, 0, 0, 0);
        if (b.getCenter().Y != a.getCenter().Y)
            h = std::abs(b.getCenter().Y - a.getCenter().Y);
    }
    const int texts[4] = {RANKED_TEXT, CUSTOM_TEXT, LEADERBOARDS_TEXT, STATISTICS_TEXT};
    // With h = 60 the offsets are -90, -30, 30 and 90: four rows, one h apart, balanced around the
    // screen's middle.
    const int offsets[4] = {-3 * h / 2, -h / 2, h / 2, 3 * h / 2};
    for (int i = 0; i < 4; ++i) {
        CButtonSpr* button = new CButtonSpr(0, 0, sheet, BUTTON_FRAME, BUTTON_PRESSED_FRAME, texts[i], 1, 17, 0, 0);
        // Built at the origin: its frame's centre from there.
        const auto centre = button->GetRect().getCenter();
        button->SetPos(SCR_W / 2 - centre.X, SCR_H / 2 + offsets[i] - centre.Y);
        m_buttonsInOrder[i] = button;
    }
    m_buttonsInOrder[4] = new CButtonSpr(0, 0, sheet, 67, 68, -1, 3, 17, 0, 0);
    for (CButtonSpr* button : m_buttonsInOrder)
        button->m_priority = BUTTON_PRIORITY;
    return 1;
}

void GS_OnlineRanked::Release() {
    GS_BaseMenu::Release();
    ReleaseButtons();
}

// Release and the destructor both come here. The loop takes each slot by reference and nulls it,
// so a second pass deletes nothing; unregistering comes first, while the button still exists.
void GS_OnlineRanked::ReleaseButtons() {
    for (CButtonSpr*& button : m_buttonsInOrder) {
        if (button)
            TouchScreenBase::UnRegisterForEvents(button);
        delete button;
        button = nullptr;
    }
}

void GS_OnlineRanked::Update() {
    GS_BaseMenu::Update();
    if (online::UpdateLobbyConnectionStatus())
        return;
    for (CButtonSpr* button : m_buttonsInOrder)
        button->Update();
    Application* app = Application::GetInstance();
    if (m_buttonsInOrder[0]->Pressed())
        app->PushState(new GS_SelectGameMode(true, true));
    else if (m_buttonsInOrder[1]->Pressed()) {
        // GS_OnlineRankedGame sets rankedPlay when its match is found, so a custom game has to
        // clear it.
        RTSMpManager::Singleton().GetMenuPath().rankedPlay = false;
        app->PushState(new GS_OnlineCreateJoin());
    }
    else if (m_buttonsInOrder[2]->Pressed())
        app->PushState(new GS_LeaderBoards());
    else if (m_buttonsInOrder[3]->Pressed())
        app->PushState(new GS_Statistics());
    else if (m_buttonsInOrder[4]->Pressed()) {
        RTSMpManager::Singleton().GetMenuPath().onlinePlay = false;
        app->PopState();
    }
}

void GS_OnlineRanked::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    for (CButtonSpr* button : m_buttonsInOrder)
        button->Draw(255);
    driver->endScene2D();
}
