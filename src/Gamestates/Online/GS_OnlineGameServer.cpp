/*
 * Two screens share one RTSMpManager transport and carry a player from a launched room into the
 * level load. The first points the client at the lobby's match server, fills its table from the
 * devices that answer, selects row 0, connects one update later and pushes the second. The second
 * requests patches, polls messages and starts loading once patching is finished and a
 * start-loading message has come. A full server leads back: the transport restarts and the state
 * is popped, so the choice is made anew. A lost link or the server's quit message switches to the
 * connection-lost state.
 */
#include "Gamestates/Online/GS_OnlineGameServer.h"

#include "Gamestates/Online/GS_OnlineRooms.h"
#include "Gamestates/Online/KestrelManager.h"
#include "Gamestates/Online/OnlineTables.h"

#include "Gamestates/Game/GS_Loading.h"
#include "Gamestates/Game/GS_LoadingParam.h"
#include "Gamestates/Menu/GS_ConnectionLost.h"
#include "Gamestates/Menu/MenuText.h"

#include "Application/Application.h"
#include "Application/Log/CGameLog.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CTable.h"
#include "Multiplayer/Comms.h"
#include "Multiplayer/Messages/SessionMessages.h"
#include "Multiplayer/MpProtocol.h"
#include "Multiplayer/RTSMpManager.h"
#include "quarn/core/Timer.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr quarn::u32 SERVER_TEXT_FONT = 0x097BF3FF;

// Null when the manager does not exist yet, so callers test the result before they use the lobby.
CLobbySkin* serverLobby() { return KestrelManager::Singleton ? KestrelManager::Singleton->GetLobby() : nullptr; }

quarn::u32 serverNow() { return quarn::os::Timer::getRealTime(); }

// The current state is replaced here, not covered by another, so callers return straight after it.
void serverConnectionLost() {
    Application::GetInstance()->ChangeState(new GS_ConnectionLost(GS_ConnectionLost::REASON_SEARCH_FAILED), true);
}

// The caller owns the returned button and has to delete it.
CButtonSpr* serverCancelButton() {
    CSprite* sheet = GS_BaseMenu::pNewButtonsSpr;
    CButtonSpr* cancel =
        new CButtonSpr(0, 0, sheet, 24, 29, GS_OnlineClientConnectToServer::CANCEL_TEXT, 1, 17, 0, 0);
    cancel->m_priority = GS_BaseMenu::BUTTON_PRIORITY;
    // Built at the origin: centred, its bottom 5 pixels above the screen's.
    const auto rect = cancel->GetRect();
    // The rectangle's own corner is subtracted because it need not lie at the origin. On a screen
    // 1024 wide, a button 200 wide whose rectangle starts at -10 gets x = 412 + 10 = 422, which
    // puts its left edge at 412.
    cancel->SetPos((SCR_W - rect.getWidth()) / 2 - rect.UpperLeftCorner.X,
                   SCR_H - 5 - rect.getHeight() - rect.UpperLeftCorner.Y);
    return cancel;
}

// The panel with its text, split to the panel's width less 80.
void serverDrawPanel(int textId, CButtonSpr* cancel) {
    CSprite* sheet = GS_BaseMenu::pNewButtonsSpr;
    const int frame = GS_OnlineClientConnectToServer::PANEL_FRAME;
    // Frames count from 0, so frame 167 needs a sheet of at least 168 frames. A smaller or missing
    // sheet leaves out the panel but still draws the text.
    if (sheet && sheet->GetFrameCount() > frame)
        sheet->PaintFrame(frame, SCR_W / 2, SCR_H / 2, 0, 0, 0, 255);
    const char* text = menu::Text(textId);
    // The unsplit text is the fallback when there is no font or no panel frame to take a width
    // from.
    std::string shown = text;
    if (CFont* font = menu::Font(SERVER_TEXT_FONT); font && sheet && sheet->GetFrameCount() > frame) {
        // The buffer has room for the text's own length and its terminator, so the split may
        // exchange characters but not add any.
        std::vector<char> out(std::strlen(text) + 1);
        font->SplitText(text, out.data(), sheet->GetFrameWidth(frame) - 80, ' ');
        shown = out.data();
    }
    menu::DrawText(shown.c_str(), SERVER_TEXT_FONT, SCR_W / 2 + 15, SCR_H / 2, 17, 255);
    if (cancel)
        cancel->Draw(255);
}

} // namespace

// ---- Connection.

GS_OnlineClientConnectToServer::GS_OnlineClientConnectToServer()
    : GS_BaseMenu(false), m_mp(RTSMpManager::Singleton()) {
    m_needsConnection = true;
    CLobbySkin* skin = serverLobby();
    // The address has to be set before the client starts below. Without a lobby no address is set
    // here.
    if (skin)
        m_mp.SetMatchServer(skin->GetGameServerAddress().c_str(), skin->GetGameServerPort());
    m_mp.MP_StartClient(false);
    // A drawn race with team 0 and rating 0 stands until the own player's lobby text is read.
    int race = online::RandomRace(), team = 0, rating = 0;
    if (skin && skin->GetOwnPlayer() &&
        !online::ReadPlayerParameter(skin->GetOwnPlayer()->parameter, race, team, rating))
        CGameLog::log("connection: the own player's lobby text is no race, team and rating");
    const GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    // For match types 1 to 3 the loading parameters override the race and rating read from the
    // lobby text. Type 3 also takes the team from the lobby's player record; types 1 and 2 keep
    // the team found above.
    if (param->m_matchType >= 1 && param->m_matchType <= 3) {
        race = param->m_playerRace;
        rating = param->m_rating;
        if (param->m_matchType == 3 && skin && skin->GetOwnPlayer())
            team = skin->GetOwnPlayer()->team;
    }
    m_mp.MP_UpdateGameDetails(race, 0, team, 1, rating);
}

GS_OnlineClientConnectToServer::~GS_OnlineClientConnectToServer() { deleteOwn(); }

int GS_OnlineClientConnectToServer::Create() {
    GS_BaseMenu::Create();
    // Both sides must be under 720 for the narrow columns: 480 by 320 gives 180 + 150 + 50 = 380
    // pixels in total, while 1024 by 600 gives the wide 760.
    const bool small = SCR_W < 720 && SCR_H < 720;
    const int widths[3] = {small ? 180 : 360, small ? 150 : 300, small ? 50 : 100};
    m_table = online::NewRoomTable(widths);
    m_cancel = serverCancelButton();
    m_elapsed = 0;
    return 1;
}

// Release and the destructor both come through here. The pointers are nulled so that the second
// call finds nothing to delete, and the table leaves the touch events before it is freed.
void GS_OnlineClientConnectToServer::deleteOwn() {
    if (m_table)
        TouchScreenBase::UnRegisterForEvents(m_table);
    delete m_table;
    m_table = nullptr;
    delete m_cancel;
    m_cancel = nullptr;
}

void GS_OnlineClientConnectToServer::Release() {
    GS_BaseMenu::Release();
    deleteOwn();
}

void GS_OnlineClientConnectToServer::Resume() {
    // Back from a full server: a fresh transport, so the choice starts over.
    if (m_table)
        m_table->SetSelectedRow(-1);
    GS_BaseMenu::Resume();
}

// Rebuilds the table from the transport's device slots at each update. Slots may have gaps while
// rows may not: with devices in slots 0 and 2, slot 0 fills row 0, slot 1 is skipped and slot 2
// fills row 1.
void GS_OnlineClientConnectToServer::UpdateHostList() {
    Comms* comms = m_mp.GetComms();
    const int devices = comms ? comms->GetDevicesNo() : 0;
    m_table->SetUsedRows(devices);
    int row = 0;
    for (int slot = 0; comms && slot < mp::DEVICE_SLOTS && row < devices; ++slot) {
        const SDeviceDetails* details = comms->GetDeviceDetails(slot);
        if (!details)
            continue;
        // The length is bounded by the array, as a name that fills it has no terminator.
        std::string name(details->name, strnlen(details->name, sizeof details->name));
        // Cuts at the last bar, so a bar within the name survives: "a|b|7" is shown as "a|b".
        const size_t bar = name.rfind('|');
        if (bar != std::string::npos)
            name.resize(bar);
        m_table->SetCell(row, 0, name.c_str());
        const char* level = GetLevelName(details->gameDetails[0]);
        m_table->SetCell(row, 1, level ? level : "");
        char players[16];
        // Sixteen characters suffice for any 32-bit int: at most 11 for the number, 2 for "/2" and
        // 1 for the terminator.
        std::snprintf(players, sizeof players, "%d/2", int(details->gameDetails[2]));
        m_table->SetCell(row, 2, players);
        ++row;
    }
}

// The kind of match is read from the state stack before anything is popped, since it decides both
// the lobby request and the state to return to. The popping comes last, and both callers do
// nothing more once this returns.
void GS_OnlineClientConnectToServer::Cancel() {
    Application* app = Application::GetInstance();
    RTSMpManager::Singleton().MP_EndCommunication();
    CLobbySkin* skin = serverLobby();
    if (app->IsStateActive(RANKED_SEARCH_KIND)) {
        if (skin) {
            skin->SetOnlineState(LOBBY_STATE_AUTO_MATCH_CANCEL, LOBBY_STATE_IN_LOBBY);
            skin->IsHandleEventAutoMatchCancel();
        }
        app->PopStatesToState(ONLINE_MENU_KIND);
    } else {
        if (skin) {
            skin->SetOnlineState(LOBBY_STATE_LEAVE_ROOM, LOBBY_STATE_IN_LOBBY);
            skin->IsHandleEventLeaveRoom();
        }
        app->PopStatesToState(CREATE_JOIN_KIND);
    }
}

// The transport is polled first, so that the host list and the row read below reflect what has
// just arrived. Cancel is looked at only in an update that neither selects nor connects.
void GS_OnlineClientConnectToServer::Update() {
    GS_BaseMenu::Update();
    Application* app = Application::GetInstance();
    m_elapsed += app->GetFrameTime();
    Comms* comms = m_mp.GetComms();
    if (comms)
        comms->update();
    UpdateHostList();
    m_table->Update();
    m_cancel->Update();
    const int row = m_table->GetSelectedRow();
    // No choice by the player is needed: the first host to answer is selected for him.
    if (comms && comms->GetDevicesNo() > 0 && row < 0) {
        // The connection follows on the next update.
        m_table->SetSelectedRow(0);
        return;
    }
    if (comms && row >= 0) {
        // The table row is translated to a device index first, and a negative index ends the
        // attempt before any connect is tried.
        const int device = comms->GetDeviceIdxFromMenu(row);
        if (device < 0 || !comms->ConnectToServer_LocalWiFi(device)) {
            serverConnectionLost();
            return;
        }
        // With the selection left in place, this screen would connect to the old row as soon as it
        // was on top again.
        m_table->SetSelectedRow(-1);
        app->PushState(new GS_OnlineClientWaitingStart());
        return;
    }
    if (m_cancel->Pressed())
        Cancel();
}

void GS_OnlineClientConnectToServer::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    serverDrawPanel(SEARCHING_TEXT, m_cancel);
    driver->endScene2D();
}

// ---- Waiting for the start.

GS_OnlineClientWaitingStart::GS_OnlineClientWaitingStart() : GS_BaseMenu(false), m_mp(RTSMpManager::Singleton()) {
    m_needsConnection = true;
}

GS_OnlineClientWaitingStart::~GS_OnlineClientWaitingStart() {
    delete m_cancel;
    m_cancel = nullptr;
}

// The flags start afresh for each attempt. The patch receiver is initialised before the request
// goes out, so that it is ready when the first chunk arrives.
int GS_OnlineClientWaitingStart::Create() {
    GS_BaseMenu::Create();
    m_cancel = serverCancelButton();
    m_serverFull = false;
    m_startLoading = false;
    m_serverFullTime = 0;
    m_patchReceived = false;
    m_mp.MP_InitReceivePatch();
    m_mp.MP_SendPatchRequest(1, Application::GetInstance()->GetLanguage());
    return 1;
}

void GS_OnlineClientWaitingStart::Release() {
    delete m_cancel;
    m_cancel = nullptr;
    GS_BaseMenu::Release();
}

// Keeps the id of a player who quits before the start-loading message. The value -1 marks a free
// place: quits of 2 and then 3 give {2, 3, -1, -1}. With no place free the id is not kept.
void GS_OnlineClientWaitingStart::AddMenuPlayerHasQuit(int playerId) {
    for (int& slot : m_quitSlots) {
        if (slot == -1) {
            slot = playerId;
            return;
        }
    }
}

// Carries out the removals held back while waiting. They are due only now because the players'
// details are added by the start-loading message, and each place is freed again afterwards.
void GS_OnlineClientWaitingStart::RemoveMenuPlayerHasQuit() {
    for (int& slot : m_quitSlots) {
        if (slot != -1)
            m_mp.MP_RemovePlayer(m_mp.MP_GetDeviceIndexForPlayer(slot), false);
        slot = -1;
    }
}

// Drains the queue until it is empty or a message ends the wait. True comes back after a quit or a
// start-loading message, and messages behind that one stay queued.
bool GS_OnlineClientWaitingStart::HandleIncomingMessages() {
    Comms* comms = m_mp.GetComms();
    // The ring holds at most its size: the loop is bounded by it.
    for (int n = 0; comms && n < 1024; ++n) {
        quarn::s32 length = 0;
        int device = -1;
        const quarn::u8* message = comms->RecvData(length, device);
        if (!message)
            return false;
        // The type is read from the first byte, so an empty message is passed over.
        if (length < 1)
            continue;
        switch (message[0]) {
        case mp::MP_MESSAGE_SERVER_FULL:
            // The server answers every join datagram with its refusal: the
            // retry counts from the first, or it would never come.
            if (!m_serverFull)
                m_serverFullTime = serverNow();
            m_serverFull = true;
            break;
        case mp::MP_MESSAGE_QUIT:
            serverConnectionLost();
            return true;
        case mp::MP_MESSAGE_PLAYER_QUIT: {
            comms->CommsLog(Comms::LOG_INFO, "OnlineClientWaitingStart: Received MP_MESSAGE_PLAYER_QUIT\n");
            mpmsg::SPlayerQuit quit;
            if (!mpmsg::read(message, length, quit))
                break;
            // After start-loading the players are registered and can be removed directly; before
            // it the id is stored for RemoveMenuPlayerHasQuit.
            if (m_startLoading)
                m_mp.MP_RemovePlayer(m_mp.MP_GetDeviceIndexForPlayer(quit.playerId), false);
            else
                AddMenuPlayerHasQuit(quit.playerId);
            break;
        }
        case mp::MP_MESSAGE_STARTLOADING: {
            mpmsg::SStartLoading loading;
            if (!mpmsg::read(message, length, loading)) {
                comms->CommsLog(Comms::LOG_ERROR, "OnlineClientWaitingStart: a start-loading message unread\n");
                break;
            }
            // Old game details are reset before the local id and this match's player records are
            // entered; a reset after them could undo that.
            comms->EnterGame();
            m_mp.MP_ResetGameDetails();
            m_mp.SetLocalPlayerId(loading.playerId);
            comms->CommsLog(Comms::LOG_INFO, "MpManager: HandleincomingMessages I am player %d\n",
                            int(loading.playerId));
            GS_LoadingParam* param = GS_LoadingParam::GetInstance();
            for (const mpmsg::SPlayerRecord& record : loading.records) {
                if (record.state == mpmsg::SPlayerRecord::STATE_FREE)
                    continue;
                // The record with the local id also sets the race for loading, so the server's
                // value replaces the one chosen earlier.
                m_mp.MP_AddPlayerDetails(record.name, record.device, record.playerId, record.choices);
                if (record.playerId == loading.playerId)
                    param->m_playerRace = record.choices[0];
            }
            param->m_levelId = loading.levelId;
            param->m_gameKind = GS_LoadingParam::KIND_MULTIPLAYER;
            param->m_localPlayerId = loading.playerId;
            m_startLoading = true;
            return true;
        }
        case mp::MP_MESSAGE_PATCHCHUNK: {
            mpmsg::SPatchChunk chunk;
            // This flag merely selects the panel's text. The data itself is taken in by the call
            // below.
            if (mpmsg::read(message, length, chunk) && chunk.remaining != 0)
                m_patchReceived = true;
            m_mp.MP_ReceivePatchChunk(message, length);
            break;
        }
        default:
            // Patch requests and confirmations are for a host, which this
            // device never is in an online match.
            break;
        }
    }
    return false;
}

// The link is checked before messages are read, and messages before the retry, cancel and loading
// tests. The update that receives start-loading stops early, so loading begins in a later one at
// the earliest.
void GS_OnlineClientWaitingStart::Update() {
    GS_BaseMenu::Update();
    Comms* comms = m_mp.GetComms();
    if (comms)
        comms->update();
    if (!comms || comms->GetState() == Comms::COMMS_IDLE || !comms->IsConnected()) {
        serverConnectionLost();
        return;
    }
    if (HandleIncomingMessages())
        return;
    Application* app = Application::GetInstance();
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFF00 to 0x00000C00 it
    // gives 0xD00, or 3328, which is past the 3000 limit.
    if (m_serverFull && serverNow() - m_serverFullTime > quarn::u32(SERVER_FULL_RETRY_MS)) {
        // The refused connection is closed and a new client started before the pop, so the
        // connection screen resumes with a transport already running.
        m_mp.MP_EndCommunication();
        m_mp.MP_StartClient(false);
        app->PopState();
        return;
    }
    m_cancel->Update();
    if (m_cancel->Pressed()) {
        GS_OnlineClientConnectToServer::Cancel();
        return;
    }
    // Patches and the start-loading message can finish in either order, so both are tested in each
    // update.
    if (m_mp.MP_IsPatchingFinished() && m_startLoading) {
        RemoveMenuPlayerHasQuit();
        comms->CommsLog(Comms::LOG_INFO, "Received start loading and all patch files! -> go to loading! \n");
        // Deletes this state: nothing of it is touched below.
        GS_Loading::Start(new GS_Loading());
    }
}

void GS_OnlineClientWaitingStart::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    // The patching text appears only between the first chunk that announces more and the end of
    // patching. Before and after that the waiting text stands.
    serverDrawPanel(m_patchReceived && !m_mp.MP_IsPatchingFinished() ? PATCHING_TEXT : WAITING_TEXT, m_cancel);
    driver->endScene2D();
}
