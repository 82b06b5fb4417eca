#pragma once
// The team room of a ranked two-against-two game: the player forms a team
// of two with a friend invited from the friends list, or goes alone, and
// starts the ranked search. The rows are the team's members from the lobby
// observer; a friend who leaves dissolves the team and the player is alone
// again.
#include "Gamestates/Menu/GS_LobbyScreenBase.h"

class CLobbySkin;

class GS_Online2v2 : public GS_LobbyScreenBase {
public:
    enum { TEAM_GONE_TEXT = 1180, INVITATION_SENT_TEXT = 1408, RANDOM_RACE = 3 };
    enum { ERROR_NO_TEAM = 16466, ERROR_TEAM_FULL = 16467, ERROR_TEAM_OFFLINE = 16469 };

    GS_Online2v2();

    void Update() override;
    void Resume() override;

    const char* GetPlayerName(int row) override;
    int GetPlayerRace(int row) override;
    int GetPlayerTeam(int) override { return 1; }
    bool IsPlayerReady(int) override { return true; }
    int GetCurrentPlayerRow() override;
    bool CanKick(int) override { return false; }
    bool CanInvite(int) override { return true; }
    bool CanAddFriend(int) override { return false; }
    bool IsLocal() override { return false; }
    bool CanStart() override;
    bool IsFriendInvited() override { return m_invited; }
    int OnBack() override;
    int OnStart() override;
    void OnPlayerReady(bool) override {}
    void OnChooseRace(int race) override;
    void OnChooseTeam(int) override {}
    void OnKick(const char*) override {}
    void OnInvite(int row) override;
    void OnAddFriend(const char*) override {}
    void OnCancelInvite() override;
    bool DrawLowerPanel() override { return false; }
    bool DrawTeam() override { return false; }

    bool IsJoined() const { return m_joined; }
    int GetRaceChoice() const { return m_raceChoice; }

private:
    CLobbySkin* lobby();
    int teamCount();
    void startSearch();

    int m_raceChoice = RANDOM_RACE;
    bool m_invited = false;
    bool m_joined = false;
};
