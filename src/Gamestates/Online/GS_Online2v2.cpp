/*
 * Runs the room in which a player teams up with one friend or goes alone before the ranked search.
 * The team itself lives in the lobby object, and the name, race and row queries read it afresh on
 * each call. A friend is picked on a separate screen that leaves an index in KestrelManager;
 * Update notices it there and creates the team. The flags m_invited and m_joined record how far
 * that invitation has come.
 */
#include "Gamestates/Online/GS_Online2v2.h"

#include "Gamestates/Online/GS_OnlineFriendsList.h"
#include "Gamestates/Online/GS_OnlineRankedGame.h"
#include "Gamestates/Online/GS_OnlineRooms.h"
#include "Gamestates/Online/KestrelManager.h"
#include "Gamestates/Online/OnlineLobbyCheck.h"

#include "Gamestates/Game/GS_LoadingParam.h"
#include "Gamestates/Menu/CPanel.h"
#include "Gamestates/Menu/GS_MsgPanel.h"

#include "Application/Application.h"

GS_Online2v2::GS_Online2v2() {
    m_needsConnection = true;
    // Clears any earlier pick, since Update treats an index of 0 or more as a new invitation and
    // would create a team at once.
    if (KestrelManager::Singleton)
        KestrelManager::Singleton->m_selectedFriendIndex = -1;
}

CLobbySkin* GS_Online2v2::lobby() { return KestrelManager::Singleton ? KestrelManager::Singleton->GetLobby() : nullptr; }

int GS_Online2v2::teamCount() {
    CLobbySkin* skin = lobby();
    return skin ? skin->GetTeamCount() : 0;
}

const char* GS_Online2v2::GetPlayerName(int row) {
    CLobbySkin* skin = lobby();
    if (!skin)
        return nullptr;
    if ((skin->GetRoomRole() & CLobbySkin::E_ROLE_TEAM) && teamCount() > 0) {
        const SLobbyPlayerInfo* member = skin->GetTeamMember(row);
        return member ? member->name.c_str() : nullptr;
    }
    return row == 0 ? skin->GetOwnName().c_str() : nullptr;
}

// A team member's race is read from the parameter string held by the lobby, and -1 means it could
// not be read. Without a team only row 0 exists, and it shows the local choice.
int GS_Online2v2::GetPlayerRace(int row) {
    CLobbySkin* skin = lobby();
    if (skin && row < teamCount()) {
        int race = -1, team = 0, rating = 0;
        const SLobbyPlayerInfo* member = skin->GetTeamMember(row);
        if (member && online::ReadPlayerParameter(member->parameter, race, team, rating))
            return race;
        return -1;
    }
    return row == 0 ? m_raceChoice : -1;
}

int GS_Online2v2::GetCurrentPlayerRow() {
    CLobbySkin* skin = lobby();
    for (int row = 0; skin && row < teamCount(); ++row)
        if (const SLobbyPlayerInfo* member = skin->GetTeamMember(row); member && member->name == skin->GetOwnName())
            return row;
    return 0;
}

// After an invitation the start has to wait for the second member: a team of 1 cannot start, a
// team of 2 can. Without an invitation it is the reverse, and a team of 2 cannot start from here.
bool GS_Online2v2::CanStart() { return m_invited ? teamCount() == 2 : teamCount() != 2; }

void GS_Online2v2::startSearch() {
    // A random choice is turned into an actual race only here, so the room keeps showing
    // RANDOM_RACE until the search begins.
    GS_LoadingParam::GetInstance()->m_playerRace = m_raceChoice == RANDOM_RACE ? online::RandomRace() : m_raceChoice;
    Application::GetInstance()->PushState(new GS_OnlineRankedGame());
}

int GS_Online2v2::OnStart() {
    startSearch();
    return 0;
}

int GS_Online2v2::OnBack() {
    if (CLobbySkin* skin = lobby(); skin && teamCount() > 0)
        skin->IsHandleEventLeaveTeam();
    return GS_LobbyScreenBase::OnBack();
}

void GS_Online2v2::OnChooseRace(int race) {
    m_raceChoice = race;
    CLobbySkin* skin = lobby();
    // Without a team the choice is only stored; Update sends it along when it creates one.
    if (!skin || teamCount() < 1)
        return;
    const std::string text = online::PlayerParameter(race, 0, 0);
    skin->SetOnlineState(LOBBY_STATE_SET_PLAYER_PARAM, LOBBY_STATE_IN_TEAM);
    skin->IsHandleEventSetPlayerParam(text.c_str());
}

void GS_Online2v2::OnInvite(int) { Application::GetInstance()->PushState(new GS_OnlineFriendsList()); }

void GS_Online2v2::OnCancelInvite() {
    if (CLobbySkin* skin = lobby()) {
        skin->SetOnlineState(LOBBY_STATE_LEAVE_TEAM, LOBBY_STATE_IN_LOBBY);
        skin->IsHandleEventLeaveTeam();
    }
    m_invited = m_joined = false;
}

void GS_Online2v2::Update() {
    if (UpdateRoom() == 0)
        return;
    if (online::UpdateLobbyConnectionStatus())
        return;
    CLobbySkin* skin = lobby();
    if (!skin)
        return;
    Application* app = Application::GetInstance();
    const int error = skin->GetErrorID();
    // If the error is still set when this screen resumes after the panel, Resume leaves the room
    // through OnBack.
    if (error == ERROR_NO_TEAM || error == ERROR_TEAM_FULL || error == ERROR_TEAM_OFFLINE) {
        CPanel* panel = new CPanel();
        panel->SetActive(0, TEAM_GONE_TEXT, nullptr);
        app->PushState(panel);
        return;
    }
    if (skin->GetOnlineState() == LOBBY_STATE_IN_ROOM) {
        // The team's creator started the search for both.
        startSearch();
        return;
    }
    KestrelManager* manager = KestrelManager::Singleton;
    // Resetting the index and setting m_invited make this run once per pick. The friends list uses
    // row numbers from 0, so 0 is a valid friend and -1 means none.
    if (manager && manager->m_selectedFriendIndex >= 0 && !m_invited) {
        const std::string text = online::PlayerParameter(m_raceChoice, 0, 0);
        skin->SetOnlineState(LOBBY_STATE_CREATE_TEAM, LOBBY_STATE_IN_LOBBY);
        skin->IsHandleEventCreateTeam(2, nullptr, 0, text.c_str(), int(text.size()));
        m_joined = false;
        m_invited = true;
        manager->m_selectedFriendIndex = -1;
        app->PushState(new GS_MsgPanel(INVITATION_SENT_TEXT, false));
        return;
    }
    // m_joined tells a friend who has not arrived yet from one who has left. Right after the
    // invitation the team has one member and nothing happens; only a drop from 2 back to 1 cancels
    // the invitation.
    if (m_invited && teamCount() > 1)
        m_joined = true;
    if (m_joined && teamCount() < 2)
        OnCancelInvite();
}

void GS_Online2v2::Resume() {
    GS_LobbyScreenBase::Resume();
    CLobbySkin* skin = lobby();
    if (skin && skin->GetErrorID() != 0) {
        OnBack();
        skin->IsHandleEventBack(false);
    }
}
