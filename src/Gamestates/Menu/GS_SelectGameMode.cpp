/*
 * Offers the match types and pushes the screen that follows the chosen one. The constructor's two
 * flags steer it: m_ranked picks the set of buttons and the table that turns a button into a match
 * type, m_online picks between the local menu and the online road. Update sets m_matchType first
 * and then calls CreateNextState, which reads it.
 */
#include "Gamestates/Menu/GS_SelectGameMode.h"

#include "Gamestates/Menu/GS_LaterState.h"
#include "Gamestates/Menu/GS_MultiplayerMenuLocal.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Log/CGameLog.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "quarn/video/driver/IVideoDriver.h"

namespace {

// The vertical centre of a frame drawn at (0, 0).
int centreY(CSprite* sprite, int frame) {
    if (!sprite)
        return 0;
    CSprite::TRect16 area;
    sprite->GetFrameRect(area, frame, 0, 0, 0, 0, 0);
    return (area.UpperLeftCorner.Y + area.LowerRightCorner.Y) / 2;
}

void deleteAll(std::vector<CButtonSpr*>& buttons) {
    for (CButtonSpr* button : buttons)
        delete button;
    buttons.clear();
}

} // namespace

GS_SelectGameMode::~GS_SelectGameMode() {
    deleteAll(m_choices);
    delete m_back;
}

// Maps by table, as the buttons are not in match type order: ranked button 1 gives 3, ranked
// button 3 gives 0, unranked button 0 gives 4. An index outside the form's own table gives -1, so
// unranked button 2 does too.
int GS_SelectGameMode::MatchTypeOf(bool ranked, int button) {
    static const int s_ranked[4] = {1, 3, 2, 0};
    static const int s_unranked[2] = {4, 5};
    if (ranked)
        return button >= 0 && button < 4 ? s_ranked[button] : -1;
    return button >= 0 && button < 2 ? s_unranked[button] : -1;
}

int GS_SelectGameMode::Create() {
    GS_BaseMenu::Create();
    const int cx = SCR_W / 2, cy = SCR_H / 2;
    if (m_ranked) {
        // Half the distance between the centres of the two unranked frames. With centres at 100
        // and 160 it is 30, and the four buttons sit at cy - 90, - 30, + 30 and + 90, one full
        // distance apart. Without the sheet both centres are 0 and the buttons share one place.
        const int l = (centreY(pNewButtonsSpr, 198) - centreY(pNewButtonsSpr, 196)) / 2;
        const int texts[4] = {1376, 1377, 1378, 1379};
        const int offsets[4] = {-3, -1, 1, 3};
        for (int i = 0; i < 4; ++i)
            m_choices.push_back(new CButtonSpr(cx, cy + offsets[i] * l, pNewButtonsSpr, 197, 200, texts[i], 1, 17, 0, 0));
    } else {
        // Both buttons get the same point; the places held in their frames set them apart.
        m_choices.push_back(new CButtonSpr(cx, cy, pNewButtonsSpr, 196, 199, 1380, 1, 17, 0, 0));
        m_choices.push_back(new CButtonSpr(cx, cy, pNewButtonsSpr, 198, 201, 1381, 1, 17, 0, 0));
    }
    for (CButtonSpr* button : m_choices)
        button->ChangeTextSprite(true);
    m_back = new CButtonSpr(0, 0, pNewButtonsSpr, 67, 68, -1, 3, 17, 0, 0);
    m_back->m_priority = BACK_PRIORITY;
    return 1;
}

void GS_SelectGameMode::Release() {
    GS_BaseMenu::Release();
    deleteAll(m_choices);
    delete m_back;
    // The destructor deletes m_back again, so it has to be null after a Release.
    m_back = nullptr;
}

void GS_SelectGameMode::Resume() {
    for (CButtonSpr* button : m_choices)
        button->ChangeTextSprite(true);
    GS_BaseMenu::Resume();
}

std::function<gxGameState*(int, bool)> GS_SelectGameMode::s_onlineNext;

gxGameState* GS_SelectGameMode::CreateNextState() {
    if (!m_online)
        return new GS_MultiplayerMenuLocal();
    if (s_onlineNext)
        if (gxGameState* next = s_onlineNext(m_matchType, m_ranked))
            return next;
    // Without the online layer the lobby screens are stand-ins.
    if (!m_ranked)
        return new GS_LaterState("GS_OnlineCreateJoin", 33);
    if (m_matchType == 1 || m_matchType == 2 || m_matchType == 3)
        CGameLog::log("leaderboard %d: the online service is not part of this build", m_matchType);
    if (m_matchType == 3)
        return new GS_LaterState("GS_Online2v2", menu::KIND_BASE_MENU);
    return new GS_LaterState("GS_MultiplayerMenuSelectFaction", menu::KIND_BASE_MENU);
}

void GS_SelectGameMode::Update() {
    Application* app = Application::GetInstance();
    GS_BaseMenu::Update();
    if (m_back)
        m_back->Update();
    for (CButtonSpr* button : m_choices)
        button->Update();
    // The first pressed button in list order wins and the return skips the back button, so one
    // frame can't both push and pop.
    for (size_t i = 0; i < m_choices.size(); ++i) {
        if (!m_choices[i]->Pressed())
            continue;
        m_matchType = MatchTypeOf(m_ranked, int(i));
        app->PushState(CreateNextState());
        return;
    }
    if (m_back && m_back->Pressed())
        app->PopState();
}

void GS_SelectGameMode::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    for (CButtonSpr* button : m_choices)
        button->Draw(255);
    if (m_back)
        m_back->Draw(255);
    driver->endScene2D();
}
