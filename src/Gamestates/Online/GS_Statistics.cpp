/*
 * Shows the rankings of three races on four pages, with one tab for the best players and one for
 * the player's own standing. Create asks for the first sub-board of page 0; Update then watches
 * the board state, stores each answer through TakeRows and sends the next request, so loading is
 * spread over several updates. The same answers fill both tabs, so a tab press only changes which
 * half of m_entries DrawList reads. A page change clears m_loaded and starts the chain again. The
 * table supplies the scroll offset, while DrawList paints the rows itself.
 */
#include "Gamestates/Online/GS_Statistics.h"

#include "Gamestates/Online/COnline.h"
#include "Gamestates/Online/KestrelManager.h"
#include "Gamestates/Online/OnlineLobbyCheck.h"

#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CTable.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstdio>

namespace {

// Text numbers indexed by m_page. They are not in numeric order: page 2 shows 1203 and page 3
// shows 1202.
const int PAGE_TITLES[GS_Statistics::PAGE_COUNT] = {1200, 1201, 1203, 1202};

// A missing board reads as LB_FAILED, so callers can switch on the state without a null check of
// their own.
KestrelLeaderBoard::leaderBoardState boardState() {
    KestrelLeaderBoard* board = KestrelManager::LeaderBoard();
    return board ? board->getLeaderboardState() : KestrelLeaderBoard::LB_FAILED;
}

void setAvatarIdle() {
    KestrelManager* manager = KestrelManager::Singleton;
    if (CVelune* account = manager ? manager->GetAccount() : nullptr)
        account->SetAvatarState(AVATAR_IDLE);
}

} // namespace

GS_Statistics::GS_Statistics() : GS_BaseMenu(false) { m_needsConnection = true; }

// Release may already have run; ReleaseWidgets leaves null pointers behind, so the second pass
// deletes nothing twice.
GS_Statistics::~GS_Statistics() { ReleaseWidgets(); }

int GS_Statistics::Create() {
    setAvatarIdle();
    GS_BaseMenu::Create();
    CSprite* sheet = pNewButtonsSpr;
    m_back = new CButtonSpr(0, 0, sheet, 67, 68, -1, 3, 17, 0, 0);
    m_previous = new CButtonSpr(-20, -58, sheet, 45, 46, -1, 7, 17, 0, 0);
    m_next = new CButtonSpr(30, -58, sheet, 47, 48, -1, 7, 17, 0, 0);
    // The division by 32 is done in whole numbers first: a height of 480 gives 15, then int(37.5)
    // = 37, so the tabs sit at 443.
    const int y = SCR_H - int(2.5f * float(SCR_H / 32));
    m_ownTabButton = new CButtonSpr(7 * (SCR_W / 96) + SCR_W / 4, y, sheet, 197, 200, OWN_TEXT, 1, 17, 0, 0);
    m_bestTabButton =
        new CButtonSpr(SCR_W / 4 + SCR_W / 2 - 5 * (SCR_W / 96), y, sheet, 197, 200, BEST_TEXT, 1, 17, 0, 0);
    for (CButtonSpr* button : {m_back, m_previous, m_next, m_ownTabButton, m_bestTabButton})
        button->m_priority = BUTTON_PRIORITY;
    // The screen opens on page 0, which has no page before it.
    m_previous->SetEnabled(false);
    // Starts the chain for page 0. Update sends the requests for sub-boards 2 and 3 as the answers
    // come in.
    if (KestrelLeaderBoard* board = KestrelManager::LeaderBoard())
        board->SendGetRankingTop(1, 0, 1, 0);
    // One side of 720 or more is enough for the doubled margins. A height of 720 gives a list top
    // of 180 - 14 = 166 and a list height of 720 - 260 = 460.
    const bool large = SCR_W >= 720 || SCR_H >= 720;
    m_listTop = SCR_H / 4 - (large ? 14 : 7);
    m_rowOffset = large ? 30 : 15;
    m_listHeight = SCR_H - (large ? 260 : 130);
    m_rowWidth = sheet ? sheet->GetFrameWidth(131) : SCR_W / 2;
    m_rowHeight = SCR_W / 18;
    m_ownTab = false;
    if (KestrelLeaderBoard* board = KestrelManager::LeaderBoard())
        CreateTable(board->getLeaderboardSize());
    return 1;
}

void GS_Statistics::ReleaseWidgets() {
    // The loop takes the addresses of the members, so that each member itself is set to null after
    // its button is deleted.
    for (CButtonSpr** button : {&m_back, &m_previous, &m_next, &m_ownTabButton, &m_bestTabButton}) {
        if (*button)
            TouchScreenBase::UnRegisterForEvents(*button);
        delete *button;
        *button = nullptr;
    }
    ClearTable();
}

void GS_Statistics::Release() {
    GS_BaseMenu::Release();
    ReleaseWidgets();
}

void GS_Statistics::Resume() {
    if (m_buttons)
        m_buttons->Reset();
    GS_BaseMenu::Resume();
}

// Builds the table on the first call with a positive row count and afterwards only adjusts that
// count. It relies on the list measures set in Create.
void GS_Statistics::CreateTable(int rows) {
    if (rows <= 0)
        return;
    if (!m_table) {
        m_table = new CTable(1, pNewButtonsSpr, -1, -1);
        // Centres the row on the screen, then shifts it right by the offset: width 800, row width
        // 600 and offset 30 give 400 + 30 - 300 = 130.
        const int x = SCR_W / 2 + m_rowOffset - m_rowWidth / 2;
        m_table->setRect(quarn::core::rect<short>(short(x), short(m_listTop), short(x + m_rowWidth),
                                                  short(m_listTop + m_listHeight)));
        m_table->SetColumn(0, "", m_rowWidth, false);
        m_table->SetUsedRows(rows);
        m_table->m_priority = BUTTON_PRIORITY;
        TouchScreenBase::RegisterForEvents(m_table);
    } else if (m_table->GetUsedRows() != rows) {
        m_table->SetUsedRows(rows);
    }
}

// Unregisters the table before deleting it, so that no touch event is sent to a dead object.
// Without a table it does nothing harmful.
void GS_Statistics::ClearTable() {
    if (m_table)
        TouchScreenBase::UnRegisterForEvents(m_table);
    delete m_table;
    m_table = nullptr;
}

// Race 1, for example, puts the best player in entry 4 and the player's own standing in entry 1. A
// failed read stores an empty name, which DrawList takes as the sign to leave out name and
// numbers. The numeric locals are shared by both reads, so the best player must be stored before
// the second one.
void GS_Statistics::TakeRows(int race) {
    KestrelLeaderBoard* board = KestrelManager::LeaderBoard();
    KestrelManager* manager = KestrelManager::Singleton;
    std::string name;
    int position = 0, score = 0, matches = 0, wins = 0;
    if (board && board->getLeaderboardEntry(0, name, position, score, matches, wins))
        m_entries[RACE_COUNT + race].Set(name, position, score, matches, wins);
    else
        m_entries[RACE_COUNT + race].Set("", 0, 0, 1, 0);
    if (board && manager && board->getCurrentPlayerLeaderboardStats(score, matches, wins))
        m_entries[race].Set(manager->m_username, 0, score, matches, wins);
    else
        m_entries[race].Set("", 0, 0, 1, 0);
}

void GS_Statistics::Update() {
    GS_BaseMenu::Update();
    m_previous->Update();
    m_next->Update();
    if (m_table) {
        m_table->Update();
        m_scroll = m_table->GetScroll();
    }
    // When this returns true the rest of the update is skipped, including the back button and the
    // reading of ranking answers.
    if (online::UpdateLobbyConnectionStatus())
        return;
    const bool ready = boardState() == KestrelLeaderBoard::LB_SUB3_RECEIVED;
    m_back->Update();
    m_ownTabButton->Update();
    m_bestTabButton->Update();
    KestrelLeaderBoard* board = KestrelManager::LeaderBoard();
    if (m_previous->IsEnabled() && m_previous->Pressed() && ready) {
        --m_page;
        // Previous is enabled only above page 0 and next only below page 3, which keeps m_page a
        // valid index into PAGE_TITLES.
        if (m_page <= 0)
            m_previous->SetEnabled(false);
        m_next->SetEnabled(true);
        m_loaded = false;
        if (board)
            board->SendGetRankingTop(1, m_page, 1, 0);
    } else if (m_next->IsEnabled() && m_next->Pressed() && ready) {
        ++m_page;
        if (m_page > PAGE_COUNT - 2)
            m_next->SetEnabled(false);
        m_previous->SetEnabled(true);
        m_loaded = false;
        if (board)
            board->SendGetRankingTop(1, m_page, 1, 0);
    } else if (m_back->Pressed()) {
        Application::GetInstance()->PopState();
        return;
    } else if (m_ownTabButton->Pressed() && ready) {
        m_ownTab = true;
    } else if (m_bestTabButton->Pressed() && ready) {
        m_ownTab = false;
    }
    if (m_loaded)
        return;
    // The table is dropped on each update that is still loading; DrawList builds it again once the
    // rows are there.
    ClearTable();
    // The board is used unchecked in these cases because boardState gives LB_FAILED when there is
    // none. Any state not listed leaves the rows alone until a later update.
    switch (boardState()) {
    case KestrelLeaderBoard::LB_SUB1_RECEIVED:
        TakeRows(0);
        board->SendGetRankingTop(1, m_page, 2, 0);
        break;
    case KestrelLeaderBoard::LB_SUB2_RECEIVED:
        TakeRows(1);
        board->SendGetRankingTop(1, m_page, 3, 0);
        break;
    case KestrelLeaderBoard::LB_SUB3_RECEIVED:
        TakeRows(2);
        m_loaded = true;
        break;
    default:
        break;
    }
    if (!m_loaded)
        setAvatarIdle();
}

void GS_Statistics::DrawList() {
    CSprite* sheet = pNewButtonsSpr;
    if (sheet) {
        sheet->PaintFrame(131, 0, 0, 0, 0, 0, 255);
        sheet->PaintFrame(132, SCR_W - SCR_W / 15, SCR_H / 4 - 35, 0, 0, 0, 255);
    }
    const int headerY = SCR_H / 6;
    const int valueX = SCR_W == 800 ? 691 : SCR_W == 854 ? 735 : 19 * SCR_W / 48 + SCR_W / 2;
    menu::DrawText(menu::Text(1181), 0, SCR_W / 2, headerY, 17, 255);
    menu::DrawText(menu::Text(1192), 0, SCR_W / 2 + SCR_W / 5, headerY, 18, 255);
    menu::DrawText(menu::Text(1355), 0, valueX, headerY, 18, 255);
    // The background and headings are drawn even while loading. Both tests count: the third answer
    // can have arrived before Update has stored it.
    if (boardState() != KestrelLeaderBoard::LB_SUB3_RECEIVED || !m_loaded)
        return;
    CreateTable(RACE_COUNT);
    CSpriteManager* sprites = CSpriteManager::Singleton;
    CSprite* icons = sprites ? sprites->GetSprite(IN_GAME_SHEET) : nullptr;
    const int rowValueX = SCR_W == 800 ? 691 : SCR_W == 854 ? 725 : 19 * SCR_W / 48 + SCR_W / 2;
    const int raceDx = SCR_W == 800 ? 27 : SCR_W == 854 ? 50 : 0;
    const int iconDx = SCR_W == 800 ? 20 : SCR_W == 854 ? 30 : 0;
    int y = m_scroll + SCR_H / 3 + 15;
    for (int k = 0; k < RACE_COUNT; ++k, y += SCR_W / 18) {
        // For the third race, k = 2, the own tab reads entry 2 and the best tab entry 5.
        const SStatsEntry& entry = m_entries[(m_ownTab ? 0 : RACE_COUNT) + k];
        menu::DrawText(menu::Text(FIRST_RACE_TEXT + k), 0, SCR_W / 8 + raceDx, y, 0, 255);
        if (icons)
            icons->PaintFrame(77 + k, SCR_W / 3 + iconDx, y, 0, 0, 0, 255);
        // The race name and icon stay visible for a race without a standing.
        if (entry.name.empty())
            continue;
        std::string name = entry.name;
        if (CFont* font = menu::Font(0))
            name = CTable::FitText(font, name.c_str(), SCR_W / 5);
        menu::DrawText(name.c_str(), 0, SCR_W / 2, y, CFont::FLAG_CENTER, 255);
        char text[32];
        std::snprintf(text, sizeof(text), "%d", entry.score);
        menu::DrawText(text, 0, SCR_W / 2 + SCR_W / 5, y, CFont::FLAG_RIGHT, 255);
        std::snprintf(text, sizeof(text), "%d/%d", entry.wins, entry.matches);
        menu::DrawText(text, 0, rowValueX, y, CFont::FLAG_RIGHT, 255);
    }
}

void GS_Statistics::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    m_back->Draw(255);
    for (CButtonSpr* tab : {m_ownTabButton, m_bestTabButton}) {
        // The comparison picks frame 230 for the open tab. With m_ownTab false, the own tab gives
        // true == false and gets 197, the best tab false == false and gets 230.
        tab->SetFrame((tab == m_ownTabButton) == m_ownTab ? 230 : 197, -1);
        tab->Draw(255);
    }
    if (m_previous->IsEnabled())
        m_previous->Draw(255);
    if (m_next->IsEnabled())
        m_next->Draw(255);
    DrawMenuTitle(PAGE_TITLES[m_page]);
    DrawList();
    driver->endScene2D();
}
