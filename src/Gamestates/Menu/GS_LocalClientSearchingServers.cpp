/*
 * Lists the local hosts that discovery finds and lets the player join one, search again or go
 * back. The constructor starts the client and a timed search; while it runs Refresh is disabled
 * and a caption blinks. Update pumps the transport, rebuilds the table from the device slots, and
 * then acts on at most one of Join, Refresh and Back. Joining pushes the game room on top of this
 * screen, so a room that returns here lands in Resume, which drops the old selection.
 */
#include "Gamestates/Menu/GS_LocalClientSearchingServers.h"

#include <cmath>

#include "Gamestates/Menu/GS_ConnectionLost.h"
#include "Gamestates/Menu/GS_LocalClientGameRoom.h"
#include "Gamestates/Menu/MenuText.h"
#include "Gamestates/Game/GS_LoadingParam.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CTable.h"
#include "Multiplayer/Comms.h"
#include "Multiplayer/MpProtocol.h"
#include "Multiplayer/RTSMpManager.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <algorithm>
#include <cstdio>

namespace {

const quarn::u32 SEARCHING_FONT = 0x01000000;

// One long side is enough: 960 by 640 takes the large layout, 480 by 320 the small one.
bool largeLayout() { return SCR_W == 960 || SCR_W > 719 || SCR_H > 719; }

} // namespace

GS_LocalClientSearchingServers::GS_LocalClientSearchingServers() : GS_BaseMenu(false), m_mp(RTSMpManager::Singleton()) {
    m_mp.MP_StartClient(true);
    m_searching = true;
    m_searchTime = 0;
}

GS_LocalClientSearchingServers::~GS_LocalClientSearchingServers() { deleteOwn(); }

// Cuts at the last bar, so "Ann|12" gives "Ann" and "A|B|3" keeps "A|B". A name without a bar
// stays whole, and null gives an empty string.
std::string GS_LocalClientSearchingServers::ListedName(const char* name) {
    std::string listed = name ? name : "";
    const size_t bar = listed.rfind('|');
    if (bar != std::string::npos)
        listed.erase(bar);
    return listed;
}

// Three players in a FOUR_PLAYER_GAME give "3/4"; other game types show a capacity of 2. Even the
// longest negative int fits the 16 bytes with the slash, the digit and the terminator.
std::string GS_LocalClientSearchingServers::PlayersText(int gameType, int players) {
    char text[16];
    std::snprintf(text, sizeof text, "%d/%d", players, gameType == FOUR_PLAYER_GAME ? 4 : 2);
    return text;
}

int GS_LocalClientSearchingServers::Create() {
    GS_BaseMenu::Create();
    m_totalTime = 0;
    m_table = new CTable(COLUMNS, pNewButtonsSpr, TABLE_FRAME, TABLE_HEADER_FRAME);
    const bool large = largeLayout();
    const int x = large ? 110 : 55, y = large ? 66 : 33;
    m_table->SetScreenPosition(x, y);
    const int w = pNewButtonsSpr ? pNewButtonsSpr->GetFrameWidth(TABLE_FRAME) : 0;
    const int h = pNewButtonsSpr ? pNewButtonsSpr->GetFrameHeight(TABLE_FRAME) : 0;
    // The touch area matches the table's frame; without the sprite it is empty.
    m_table->setRect(quarn::core::rect<short>(short(x), short(y), short(x + w), short(y + h)));
    m_table->SetColumn(0, menu::Text(NAME_HEADER_TEXT), large ? 365 : 180, false);
    m_table->SetColumn(1, menu::Text(MAP_HEADER_TEXT), large ? 300 : 150, false);
    m_table->SetColumn(2, "", large ? 200 : 50, false);
    TouchScreenBase::RegisterForEvents(m_table);
    // The join frame is drawn from its top-left corner: along the foot, at the right.
    const int joinW = pNewButtonsSpr ? pNewButtonsSpr->GetFrameWidth(JOIN_FRAME) : 0;
    // Margins scale from a screen 600 high: at 320 the right margin 20 becomes 11 and the foot
    // offset 80 becomes 43, which puts the button at y 277.
    const int joinX = SCR_W - joinW - int(std::lround(20 * SCR_H / 600.0));
    const int joinY = SCR_H - int(std::lround(80 * SCR_H / 600.0));
    m_join = new CButtonSpr(joinX, joinY, pNewButtonsSpr, JOIN_FRAME, JOIN_FRAME + 1, JOIN_TEXT, 1, 17, 0, 0);
    m_join->SetEnabled(false);
    m_join->SetFrame(JOIN_DISABLED_FRAME, JOIN_DISABLED_FRAME);
    m_refresh = new CButtonSpr(0, 0, pNewButtonsSpr, REFRESH_FRAME, REFRESH_FRAME + 1, REFRESH_TEXT, 1, 17, 0, 0);
    m_refresh->SetTextOffset(0, large ? -5 : -3);
    // Refresh stays off until the search started in the constructor has run its time.
    m_refresh->SetEnabled(false);
    m_refresh->SetFrame(REFRESH_DISABLED_FRAME, REFRESH_DISABLED_FRAME);
    m_back = new CButtonSpr(0, 0, pNewButtonsSpr, 67, 68, -1, 3, 17, 0, 0);
    for (CButtonSpr* button : {m_join, m_refresh, m_back})
        button->m_priority = BUTTON_PRIORITY;
    m_joinEnabled = false;
    return 1;
}

// Both Release and the destructor come here; nulling the pointers makes the second call do
// nothing. The table leaves the touch receivers before it is deleted, so no event can reach a dead
// object.
void GS_LocalClientSearchingServers::deleteOwn() {
    if (m_table)
        TouchScreenBase::UnRegisterForEvents(m_table);
    delete m_table;
    m_table = nullptr;
    for (CButtonSpr** button : {&m_join, &m_refresh, &m_back}) {
        delete *button;
        *button = nullptr;
    }
}

void GS_LocalClientSearchingServers::Release() {
    GS_BaseMenu::Release();
    deleteOwn();
}

// Occupied slots are packed into consecutive rows: hosts in slots 0 and 2 fill rows 0 and 1. A row
// number is therefore not a slot number, and joining has to translate it. A selection past the
// last filled row is dropped, which also disables Join later in the same frame.
void GS_LocalClientSearchingServers::rebuildList() {
    const Comms* comms = m_mp.GetComms();
    if (!comms) {
        m_table->SetUsedRows(0);
        return;
    }
    m_table->SetUsedRows(comms->GetDevicesNo());
    int row = 0;
    for (int slot = 0; slot < mp::DEVICE_SLOTS; ++slot) {
        const SDeviceDetails* host = comms->GetDeviceDetails(slot);
        if (!host)
            continue;
        m_table->SetCell(row, 0, ListedName(host->name).c_str());
        m_table->SetCell(row, 1, GetLevelName(host->gameDetails[0]));
        m_table->SetCell(row, 2, PlayersText(host->gameDetails[1], host->gameDetails[2]).c_str());
        ++row;
    }
    if (m_table->GetSelectedRow() >= row)
        m_table->SetSelectedRow(-1);
}

// m_joinEnabled has to follow the button, since Update changes Join only when the selection
// differs from this flag. Refresh keeps its enabled state here because that depends on the search
// timer.
void GS_LocalClientSearchingServers::resetButtons() {
    m_join->ResetTouch();
    m_refresh->ResetTouch();
    m_join->SetEnabled(false);
    m_join->SetFrame(JOIN_DISABLED_FRAME, JOIN_DISABLED_FRAME);
    m_joinEnabled = false;
}

void GS_LocalClientSearchingServers::Update() {
    Application* app = Application::GetInstance();
    if (Comms* comms = m_mp.GetComms())
        comms->update();
    GS_BaseMenu::Update();
    m_totalTime += app->GetFrameTime();
    m_join->Update();
    m_refresh->Update();
    if (m_searching) {
        m_searchTime += app->GetFrameTime();
        // The end of the timed search frees Refresh and stops the caption; the list still follows
        // the transport afterwards.
        if (m_searchTime > SEARCH_MS) {
            m_searching = false;
            m_refresh->SetEnabled(true);
            m_refresh->SetFrame(REFRESH_FRAME, REFRESH_FRAME + 1);
        }
    }
    rebuildList();
    m_back->Update();
    m_table->Update();
    const bool selected = m_table->GetSelectedRow() >= 0;
    // Join is touched only when a selection appears or disappears, not on every frame.
    if (selected != m_joinEnabled) {
        m_joinEnabled = selected;
        m_join->SetEnabled(selected);
        m_join->SetFrame(selected ? JOIN_FRAME : JOIN_DISABLED_FRAME, selected ? JOIN_FRAME + 1 : JOIN_DISABLED_FRAME);
    }
    Comms* comms = m_mp.GetComms();
    if (comms && selected && m_join->Pressed()) {
        // The host may no longer be there, so both the slot and its details are tested before use.
        const int slot = comms->GetDeviceIdxFromMenu(m_table->GetSelectedRow());
        const SDeviceDetails* host = comms->GetDeviceDetails(slot);
        if (slot < 0 || !host) {
            app->ChangeState(new GS_ConnectionLost(GS_ConnectionLost::REASON_SEARCH_FAILED), true);
            return;
        }
        // The loading parameters are filled before the room is constructed. Whichever way the
        // connection attempt ends, the state stack changes, so the frame stops here.
        GS_LoadingParam* param = GS_LoadingParam::GetInstance();
        param->m_levelId = host->gameDetails[0];
        param->m_matchType = 6;
        if (comms->ConnectToServer_LocalWiFi(slot))
            app->PushState(new GS_LocalClientGameRoom());
        else
            app->ChangeState(new GS_ConnectionLost(GS_ConnectionLost::REASON_SEARCH_FAILED), true);
        return;
    }
    if (comms && m_refresh->Pressed()) {
        // The selection goes together with the device list it pointed into. Restarting the timer
        // gives the new search its full time with Refresh disabled.
        m_table->SetSelectedRow(-1);
        comms->ClearDevicesList();
        comms->ResetDiscover();
        resetButtons();
        m_refresh->SetEnabled(false);
        m_refresh->SetFrame(REFRESH_DISABLED_FRAME, REFRESH_DISABLED_FRAME);
        m_searching = true;
        m_searchTime = 0;
        return;
    }
    if (m_back->Pressed()) {
        m_mp.MP_EndCommunication();
        app->PopState();
    }
}

// Reached when the room above is popped. The rows may now stand for other hosts, so the player has
// to select again before joining.
void GS_LocalClientSearchingServers::Resume() {
    resetButtons();
    m_table->SetSelectedRow(-1);
    GS_BaseMenu::Resume();
}

void GS_LocalClientSearchingServers::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    m_table->Draw();
    const int content = m_table->GetUsedRows() * m_table->GetRowHeight();
    // Scroll is zero or negative as content moves up. With content 500, visible height 300 and
    // scroll -50, the range is 200 and the thumb sits at 0.25 of its travel; in an area 300 high
    // with a thumb of 40 that is 65 below the top. The minimum range of 1 avoids dividing by zero
    // when the content fits but is still scrolled.
    if (pNewButtonsSpr && (content > m_table->GetVisibleHeight() || m_table->GetScroll() != 0)) {
        const int range = std::max(1, content - m_table->GetVisibleHeight());
        const float at = std::min(1.f, std::max(0.f, float(-m_table->GetScroll()) / float(range)));
        const quarn::core::rect<short>& area = m_table->m_rect;
        const int thumbH = pNewButtonsSpr->GetFrameHeight(SCROLL_THUMB_FRAME);
        const int y = area.UpperLeftCorner.Y + int(at * float(area.LowerRightCorner.Y - area.UpperLeftCorner.Y - thumbH));
        pNewButtonsSpr->PaintFrame(SCROLL_THUMB_FRAME, area.LowerRightCorner.X, y, 0, 0, 0, 255);
    }
    m_join->Draw(255);
    m_refresh->Draw(255);
    m_back->Draw(255);
    // Shown for the first half of each second: at 1300 ms the remainder 300 draws it, at 1700 ms
    // the remainder 700 does not.
    if (m_searching && m_totalTime % 1000 < 500)
        menu::DrawText(menu::Text(SEARCHING_TEXT), SEARCHING_FONT, 100, 10, 0, 255);
    driver->endScene2D();
}
