/*
 * Connects the room screen of the base class to the lobby: rows are read straight from the lobby's
 * player list, and choices go out as requests without changing anything here. Each request first
 * sets the online state and then calls the matching handler. Update follows the lobby's state and
 * error and opens a message, the connection screen or an invitation notice. Closing a message
 * brings Resume, which leaves the room if the lobby reported an error or has already dropped the
 * player back to the lobby.
 */
#include "Gamestates/Online/GS_OnlineLobbyRoom.h"

#include "Gamestates/Online/GS_OnlineFriendsList.h"
#include "Gamestates/Online/GS_OnlineGameServer.h"
#include "Gamestates/Online/GS_OnlineRooms.h"
#include "Gamestates/Online/KestrelManager.h"
#include "Gamestates/Online/OnlineLobbyCheck.h"

#include "Application/Application.h"
#include "Gamestates/Menu/CPanel.h"
#include "Gamestates/Menu/GS_MsgPanel.h"

namespace {

// The -1 values mean that race and team are unknown, while team 0 is a readable "no team". Code
// that needs a real team tests for 1 or more.
struct SRoomParameter {
    int race = -1;
    int team = -1;
    int rating = 0;
};

// A text that cannot be read resets all three fields, so values stored before the failure are not
// mixed with defaults. A null player gives the defaults too.
SRoomParameter roomParameterOf(const SLobbyPlayerInfo* player) {
    SRoomParameter p;
    if (player && !online::ReadPlayerParameter(player->parameter, p.race, p.team, p.rating))
        p = SRoomParameter{};
    return p;
}

} // namespace

GS_OnlineLobbyRoom::GS_OnlineLobbyRoom() {
    m_needsConnection = true;
    // Clears an earlier friend choice, which Update would otherwise announce as an invitation just
    // sent.
    if (KestrelManager::Singleton)
        KestrelManager::Singleton->m_selectedFriendIndex = -1;
}

CLobbySkin* GS_OnlineLobbyRoom::lobby() {
    return KestrelManager::Singleton ? KestrelManager::Singleton->GetLobby() : nullptr;
}

// The row queries go through this bounds check. A row past the lobby's player count is an empty
// place and yields null.
const SLobbyPlayerInfo* GS_OnlineLobbyRoom::player(int row) {
    CLobbySkin* skin = lobby();
    return skin && row >= 0 && row < skin->GetPlayerCount() ? skin->GetPlayer(row) : nullptr;
}

// Lobby errors without a text of their own give -1, and Update lets them pass. Resume is stricter
// and leaves the room on any nonzero error.
int GS_OnlineLobbyRoom::ErrorText(int errorId) {
    switch (errorId) {
    case ERROR_ROOM_GONE:
        return ROOM_GONE_TEXT;
    case ERROR_ROOM_CLOSED:
        return ROOM_CLOSED_TEXT;
    case ERROR_ROOM_FULL:
        return ROOM_FULL_TEXT;
    default:
        return -1;
    }
}

// The pointer leads into the lobby's player record, so it should be used at once and not stored.
const char* GS_OnlineLobbyRoom::GetPlayerName(int row) {
    const SLobbyPlayerInfo* p = player(row);
    return p ? p->name.c_str() : nullptr;
}

int GS_OnlineLobbyRoom::GetPlayerRace(int row) { return player(row) ? roomParameterOf(player(row)).race : -1; }

int GS_OnlineLobbyRoom::GetPlayerTeam(int row) { return player(row) ? roomParameterOf(player(row)).team : -1; }

bool GS_OnlineLobbyRoom::IsPlayerReady(int row) {
    const SLobbyPlayerInfo* p = player(row);
    return p && p->status == 3;
}

// Finds the own row by comparing names, as the lobby's order need not put the own player first.
// Row 0 is the answer when there is no match.
int GS_OnlineLobbyRoom::GetCurrentPlayerRow() {
    CLobbySkin* skin = lobby();
    const SLobbyPlayerInfo* own = skin ? skin->GetOwnPlayer() : nullptr;
    if (!own)
        return 0;
    for (int row = 0; row < skin->GetPlayerCount(); ++row)
        if (player(row) && player(row)->name == own->name)
            return row;
    return 0;
}

// For the room's master, a row with a player can be kicked and a row without one can be invited
// to, so the two never hold together.
bool GS_OnlineLobbyRoom::CanKick(int row) {
    CLobbySkin* skin = lobby();
    return skin && skin->GetRoomRole() == CLobbySkin::E_ROLE_MASTER && GetPlayerName(row);
}

bool GS_OnlineLobbyRoom::CanInvite(int row) {
    CLobbySkin* skin = lobby();
    return skin && skin->GetRoomRole() == CLobbySkin::E_ROLE_MASTER && !GetPlayerName(row);
}

// False comes only from a name already on the friends list.
bool GS_OnlineLobbyRoom::CanAddFriend(int row) {
    const char* name = GetPlayerName(row);
    CVelune* account = KestrelManager::Account();
    if (!name || !account)
        return true;
    KestrelUserFriend& friends = account->GetFriends();
    for (int i = 0; i < friends.GetFriendsCount(); ++i)
        if (const char* known = friends.GetName(i); known && std::string(known) == name)
            return false;
    return true;
}

// Demands that every player is ready and that at least two different teams are present. With all
// ready, teams 2, 0, 1 pass: 2 becomes the first team, 0 is skipped and 1 differs. Teams 1, 1 do
// not. A launch already under way also gives false, so it is not requested twice.
bool GS_OnlineLobbyRoom::CanStart() {
    CLobbySkin* skin = lobby();
    if (!skin || skin->GetRoomRole() != CLobbySkin::E_ROLE_MASTER || skin->GetOnlineState() == LOBBY_STATE_LAUNCH)
        return false;
    const int count = skin->GetPlayerCount();
    if (count <= 0)
        return false;
    int firstTeam = -1;
    bool twoTeams = false;
    for (int row = 0; row < count; ++row) {
        if (!IsPlayerReady(row))
            return false;
        const int team = GetPlayerTeam(row);
        if (team < 1)
            continue;
        if (firstTeam < 0)
            firstTeam = team;
        else if (team != firstTeam)
            twoTeams = true;
    }
    return twoTeams;
}

// The leave request goes out before the states are popped. Resume uses this same way out.
int GS_OnlineLobbyRoom::OnBack() {
    if (CLobbySkin* skin = lobby()) {
        skin->SetOnlineState(LOBBY_STATE_LEAVE_ROOM, LOBBY_STATE_IN_LOBBY);
        skin->IsHandleEventLeaveRoom();
    }
    Application::GetInstance()->PopStatesToState(GS_OnlineCreateJoin::KIND);
    return 0;
}

// The screen stays where it is after the request; Update moves on when the lobby reports that the
// game server is ready.
int GS_OnlineLobbyRoom::OnStart() {
    if (CLobbySkin* skin = lobby()) {
        skin->SetOnlineState(LOBBY_STATE_LAUNCH, LOBBY_STATE_IN_ROOM);
        skin->IshandleEventLaunch();
    }
    return 0;
}

// A player without a team cannot become ready, since an unreadable own text gives -1 and no choice
// gives 0.
void GS_OnlineLobbyRoom::OnPlayerReady(bool ready) {
    CLobbySkin* skin = lobby();
    // Readiness is never withdrawn through the lobby.
    if (!ready || !skin || roomParameterOf(skin->GetOwnPlayer()).team < 1)
        return;
    skin->SetOnlineState(LOBBY_STATE_SET_READY, LOBBY_STATE_IN_ROOM);
    skin->IsHandleEventSetReady();
}

// The lobby takes race, team and rating as one text, so the present values are read, one is
// replaced and the whole is sent. With race 2, team 1 and rating 1500, choosing team 2 sends 2, 2
// and 1500. An unknown team goes out as 0.
void GS_OnlineLobbyRoom::sendOwnParameter(int race, int team) {
    CLobbySkin* skin = lobby();
    if (!skin)
        return;
    SRoomParameter own = roomParameterOf(skin->GetOwnPlayer());
    if (race >= 0)
        own.race = race;
    if (team >= 0)
        own.team = team;
    // An own text the lobby garbled names no race: a drawn one goes instead.
    if (own.race < 0)
        own.race = online::RandomRace();
    const std::string text = online::PlayerParameter(own.race, own.team < 0 ? 0 : own.team, own.rating);
    skin->SetOnlineState(LOBBY_STATE_SET_PLAYER_PARAM, LOBBY_STATE_IN_ROOM);
    skin->IsHandleEventSetPlayerParam(text.c_str());
}

void GS_OnlineLobbyRoom::OnChooseRace(int race) { sendOwnParameter(race, -1); }

void GS_OnlineLobbyRoom::OnChooseTeam(int team) {
    // The two-row room puts the player on the team of its row every update:
    // only a change goes to the lobby.
    CLobbySkin* skin = lobby();
    if (skin && roomParameterOf(skin->GetOwnPlayer()).team == team)
        return;
    sendOwnParameter(-1, team);
}

void GS_OnlineLobbyRoom::OnKick(const char* name) {
    CLobbySkin* skin = lobby();
    if (!skin || !name)
        return;
    skin->SetOnlineState(LOBBY_STATE_KICK, LOBBY_STATE_IN_ROOM);
    skin->IsHandleEventKickOut(name);
}

// The row is not passed on; Update notices the outcome through the manager's
// m_selectedFriendIndex.
void GS_OnlineLobbyRoom::OnInvite(int) { Application::GetInstance()->PushState(new GS_OnlineFriendsList()); }

void GS_OnlineLobbyRoom::OnAddFriend(const char* name) {
    if (CVelune* account = KestrelManager::Account())
        account->GetFriends().sendAddUserFriend(name, nullptr, false);
}

void GS_OnlineLobbyRoom::message(int textId) {
    CPanel* panel = new CPanel();
    panel->SetActive(0, textId, nullptr);
    Application::GetInstance()->PushState(panel);
}

// At most one state is pushed per update, with each case returning. Losing the room is tested
// first, then the ready game server, then errors, and the invitation notice comes last.
void GS_OnlineLobbyRoom::Update() {
    if (UpdateRoom() == 0)
        return;
    if (online::UpdateLobbyConnectionStatus())
        return;
    CLobbySkin* skin = lobby();
    if (!skin)
        return;
    Application* app = Application::GetInstance();
    // The lobby no longer has the player in a room. Once the message is closed, Resume sees the
    // same state and calls OnBack.
    if (skin->GetOnlineState() == LOBBY_STATE_IN_LOBBY) {
        message(LEFT_ROOM_TEXT);
        return;
    }
    if (skin->GetOnlineState() == LOBBY_STATE_GAME_SERVER_READY) {
        app->PushState(new GS_OnlineClientConnectToServer());
        return;
    }
    if (const int text = ErrorText(skin->GetErrorID()); text >= 0) {
        message(text);
        return;
    }
    KestrelManager* manager = KestrelManager::Singleton;
    if (manager && manager->m_selectedFriendIndex >= 0) {
        // Reset before the push so that the notice appears once for each invitation.
        manager->m_selectedFriendIndex = -1;
        app->PushState(new GS_MsgPanel(INVITATION_SENT_TEXT, false));
    }
}

void GS_OnlineLobbyRoom::Resume() {
    GS_LobbyScreenBase::Resume();
    CLobbySkin* skin = lobby();
    if (!skin)
        return;
    // Errors are handled first, and the return keeps OnBack from popping further states after
    // these two.
    if (skin->GetErrorID() != 0) {
        skin->IsHandleEventBack(false);
        Application* app = Application::GetInstance();
        // The room and the screen that led to it.
        app->PopState();
        app->PopState();
        return;
    }
    if (skin->GetOnlineState() == LOBBY_STATE_IN_LOBBY)
        OnBack();
}
