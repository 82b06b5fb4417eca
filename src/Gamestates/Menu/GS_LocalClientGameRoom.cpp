/*
 * Runs the joined player's side of a local multiplayer room: it takes in the host's messages,
 * draws the room and reports the player's choices back. The rows on screen come from the details
 * the host sent, so a choice made here is stored locally, sent to the host, and appears in its row
 * once newer details carry it. Once the transport is pumped, a frame steps the shared lobby
 * screen, checks the connection, reads messages, sends changed choices and times a refusal.
 * Several of these steps can leave the state, and the frame must then end without touching a
 * member.
 */
#include "Gamestates/Menu/GS_LocalClientGameRoom.h"

#include "Gamestates/Menu/GS_ConnectionLost.h"
#include "Gamestates/Menu/MenuText.h"
#include "Gamestates/Game/GS_Loading.h"
#include "Gamestates/Game/GS_LoadingParam.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Multiplayer/Comms.h"
#include "Multiplayer/MpProtocol.h"
#include "Multiplayer/RTSMpManager.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>
#include <vector>

namespace {

const quarn::u32 PANEL_FONT = 0;

} // namespace

GS_LocalClientGameRoom::GS_LocalClientGameRoom() : m_mp(RTSMpManager::Singleton()) {}

int GS_LocalClientGameRoom::Create() {
    GS_LobbyScreenBase::Create();
    m_listed = 0;
    m_refused = false;
    m_detailsReceived = false;
    return 1;
}

// Row 0 is the host and rows 1 to m_listed are the other players, so the upper bound is inclusive:
// with two listed players, rows 0, 1 and 2 answer. The getters below use the same bound.
const char* GS_LocalClientGameRoom::GetPlayerName(int row) {
    if (!m_detailsReceived || row < 0 || row > m_listed)
        return nullptr;
    return m_entries[row].name;
}

int GS_LocalClientGameRoom::GetPlayerRace(int row) {
    return m_detailsReceived && row >= 0 && row <= m_listed ? m_entries[row].race : -1;
}

int GS_LocalClientGameRoom::GetPlayerTeam(int row) {
    return m_detailsReceived && row >= 0 && row <= m_listed ? m_entries[row].team : -1;
}

bool GS_LocalClientGameRoom::IsPlayerReady(int row) {
    return m_detailsReceived && row >= 0 && row <= m_listed && m_entries[row].ready;
}

void GS_LocalClientGameRoom::InitMapData() {
    // The preview is the room's level, which only the host's details name.
    if (m_detailsReceived)
        GS_LobbyScreenBase::InitMapData();
}

// The 0 marks the state as ended, so Update returns at once instead of running its connection
// check on a popped room.
int GS_LocalClientGameRoom::OnBack() {
    // The search screen below goes with the room, so no new search starts.
    Application* app = Application::GetInstance();
    m_mp.MP_EndCommunication();
    app->PopState();
    app->PopState();
    return 0;
}

// Unlike OnBack this pops one state, so the search screen underneath resumes, with the client
// already restarted. Callers must return right after it.
void GS_LocalClientGameRoom::backToSearch() {
    m_mp.MP_EndCommunication();
    m_mp.MP_StartClient(true);
    Application::GetInstance()->PopState();
}

void GS_LocalClientGameRoom::Update() {
    Application* app = Application::GetInstance();
    if (Comms* comms = m_mp.GetComms())
        comms->update();
    // Messages are read further down, so the map loads on a frame after the first details, and
    // Render keeps the waiting panel until then. The level id is stored before InitMapData because
    // that call works on the current level.
    if (m_detailsReceived && !m_mapLoaded) {
        GS_LoadingParam::GetInstance()->m_levelId = m_levelId;
        InitMapData();
        m_mapLoaded = true;
    }
    if (UpdateRoom() == 0)
        return;
    Comms* comms = m_mp.GetComms();
    // An idle transport or an empty device list counts as a lost host. The null test also covers
    // handleIncomingMessages, which uses the pointer unchecked.
    if (!comms || comms->GetState() == Comms::COMMS_IDLE || comms->GetConnectedDevicesNo() == 0) {
        m_mp.MP_EndCommunication();
        app->ChangeState(new GS_ConnectionLost(GS_ConnectionLost::REASON_CONNECTION_LOST), true);
        return;
    }
    if (!handleIncomingMessages())
        return;
    sendChoicesIfChanged();
    // The frame that brings the refusal already counts. With frames of 100 ms the sum is 3000 on
    // the 30th, which is not yet above the limit, and the 31st leaves.
    if (m_refused) {
        m_sinceRefusal += app->GetFrameTime();
        if (m_sinceRefusal > REFUSAL_MS)
            backToSearch();
    }
}

// The sent values start equal to the chosen ones (random race, no team, not ready), so nothing
// goes out until the player changes something. OnPlayerReady tests m_sentTeam, so a team has to
// pass through here before ready can be set.
void GS_LocalClientGameRoom::sendChoicesIfChanged() {
    if (m_race == m_sentRace && m_team == m_sentTeam && m_ready == m_sentReady)
        return;
    m_sentRace = m_race;
    m_sentTeam = m_team;
    m_sentReady = m_ready;
    m_mp.MP_UpdateGameDetails(m_race, 255, m_team, m_ready ? 1 : 0, 0);
    m_mp.MP_ClientSendLocalLobbyDetails(m_race, -1, m_team, m_ready ? 1 : 0);
}

bool GS_LocalClientGameRoom::handleIncomingMessages() {
    Application* app = Application::GetInstance();
    Comms* comms = m_mp.GetComms();
    quarn::s32 length = 0;
    int device = -1;
    while (quarn::u8* message = comms->RecvData(length, device)) {
        if (length < 1)
            continue;
        comms->CommsLog(Comms::LOG_INFO, "GS_LocalClientGameRoom::HandleIncomingMessages() rec=%d\n", int(message[0]));
        switch (message[0]) {
        case mp::MP_MESSAGE_SERVER_FULL:
            // A repeated refusal must not restart the running countdown.
            if (!m_refused)
                m_sinceRefusal = 0;
            m_refused = true;
            break;
        case mp::MP_MESSAGE_LOBBYDETAILS: {
            mpmsg::SLobbyDetails details;
            if (!mpmsg::read(message, length, details))
                break;
            // Readable details end the waiting even when their revision is stale. m_lastRevision
            // starts at -1, so revision 0 is applied; after 7, a second 7 or a late 5 is skipped
            // and 8 is taken.
            m_detailsReceived = true;
            comms->CommsLog(Comms::LOG_INFO, "MP_MESSAGE_LOBBYDETAILS _msgUniqueId %d\n", int(details.revision));
            if (details.revision > m_lastRevision)
                applyDetails(details);
            break;
        }
        case mp::MP_MESSAGE_QUIT:
            comms->CommsLog(Comms::LOG_INFO, "GS_LocalClientGameRoom: Received QUIT from %d\n", device);
            comms->RemoveDevice(device);
            backToSearch();
            return false;
        case mp::MP_MESSAGE_KICK:
            m_mp.MP_EndCommunication();
            app->ChangeState(new GS_ConnectionLost(GS_ConnectionLost::REASON_KICKED), true);
            return false;
        case mp::MP_MESSAGE_STARTLOADING:
            // On success this state is already deleted, so the test that follows goes through the
            // local comms pointer and not through a member.
            startLoading(message, length);
            // A refused message leaves the room as it was.
            if (comms->GetState() == Comms::COMMS_IN_GAME)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

// Choices arrive as bytes; the signed casts turn 255 into -1, which the lobby screen reads as no
// race or no team. Guests move up by one row, so details.entries[0] lands in m_entries[1]. Rows
// beyond the new count keep old data, but the getters hide them.
void GS_LocalClientGameRoom::applyDetails(const mpmsg::SLobbyDetails& details) {
    Comms* comms = m_mp.GetComms();
    m_lastRevision = details.revision;
    SEntry& host = m_entries[0];
    std::memcpy(host.name, details.hostName, sizeof host.name);
    host.race = int(static_cast<quarn::s8>(details.hostDetails[0]));
    host.colour = details.hostDetails[1];
    host.team = int(static_cast<quarn::s8>(details.hostDetails[2]));
    host.ready = details.hostDetails[3] == 1;
    m_levelId = details.levelId;
    comms->CommsLog(Comms::LOG_INFO, "MP_MESSAGE_LOBBYDETAILS server name %s\n", host.name);
    // The reader takes no more entries than the room holds beside the host.
    m_listed = details.count;
    comms->CommsLog(Comms::LOG_INFO, "MP_MESSAGE_LOBBYDETAILS m_nbPlayers %d\n", m_listed);
    for (int i = 0; i < m_listed; ++i) {
        SEntry& entry = m_entries[i + 1];
        std::memcpy(entry.name, details.entries[i].name, sizeof entry.name);
        entry.race = int(static_cast<quarn::s8>(details.entries[i].details[0]));
        entry.colour = details.entries[i].details[1];
        entry.team = int(static_cast<quarn::s8>(details.entries[i].details[2]));
        entry.ready = details.entries[i].details[3] == 1;
    }
    // Positions count from 1 because row 0 is the host's. With three guests, position 2 gives row
    // 2, while 0 or 4 gives -1.
    m_myRow = details.position > 0 && details.position <= m_listed ? int(details.position) : -1;
    comms->CommsLog(Comms::LOG_INFO, "MP_MESSAGE_LOBBYDETAILS m_myIndexInDetails %d\n", int(details.position));
}

// EnterGame runs only after the message was read, which is how the caller tells an accepted start
// from a rejected one. Player details are reset before the records are added, so none from the
// room remain beside them.
void GS_LocalClientGameRoom::startLoading(const quarn::u8* message, quarn::s32 length) {
    mpmsg::SStartLoading loading;
    if (!mpmsg::read(message, length, loading))
        return;
    Comms* comms = m_mp.GetComms();
    comms->EnterGame();
    m_mp.MP_ResetGameDetails();
    m_mp.SetLocalPlayerId(loading.playerId);
    comms->CommsLog(Comms::LOG_INFO, "MpManager: HandleincomingMessages I am player %d\n", int(loading.playerId));
    for (const mpmsg::SPlayerRecord& record : loading.records)
        if (record.state != mpmsg::SPlayerRecord::STATE_FREE)
            m_mp.MP_AddPlayerDetails(record.name, record.device, record.playerId, record.choices);
    GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    param->m_levelId = loading.levelId;
    param->m_gameKind = GS_LoadingParam::KIND_MULTIPLAYER;
    param->m_localPlayerId = loading.playerId;
    // The player's row doubles as the index into the records. While the host has not listed this
    // device it is -1, and the race parameter stays as it was.
    if (m_myRow >= 0 && m_myRow < mpmsg::MAX_PLAYERS)
        param->m_playerRace = loading.records[m_myRow].choices[0];
    // Deletes this state: nothing of it is touched below.
    GS_Loading::Start(new GS_Loading());
}

void GS_LocalClientGameRoom::Render() {
    if (m_detailsReceived && m_mapLoaded && !m_refused) {
        GS_LobbyScreenBase::Render();
        return;
    }
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    RenderBackButton();
    menu::DrawText(menu::Text(CAPTION_TEXT), PANEL_FONT, SCR_W / 2, 20, 17, 255);
    if (pNewButtonsSpr) {
        const int w = pNewButtonsSpr->GetFrameWidth(WAIT_PANEL_FRAME), h = pNewButtonsSpr->GetFrameHeight(WAIT_PANEL_FRAME);
        pNewButtonsSpr->PaintFrame(WAIT_PANEL_FRAME, (SCR_W - w) / 2, (SCR_H - h) / 2, 0, 0, 0, 255);
        const char* text = menu::Text(WaitingText());
        std::string wrapped = text;
        if (CFont* font = menu::Font(PANEL_FONT)) {
            // The buffer holds the text and its terminator, no more, so wrapping must not lengthen
            // the text.
            std::vector<char> out(std::strlen(text) + 1);
            font->SplitText(text, out.data(), w - 80, ' ');
            wrapped = out.data();
        }
        menu::DrawText(wrapped.c_str(), PANEL_FONT, SCR_W / 2 + 15, SCR_H / 2, 17, 255);
    }
    DrawMenuTitle(TITLE_TEXT);
    driver->endScene2D();
}
