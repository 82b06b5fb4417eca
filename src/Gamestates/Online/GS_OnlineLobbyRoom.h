#pragma once
// The room of a custom online game: up to four players of the lobby's room
// choose race and team, declare themselves ready, and the room's master
// launches the game. Every row comes from the lobby observer; every choice
// goes to the lobby as a request. When the lobby hands over the match
// server, the connection screen takes over.
#include "Gamestates/Menu/GS_LobbyScreenBase.h"

class CLobbySkin;
struct SLobbyPlayerInfo;

class GS_OnlineLobbyRoom : public GS_LobbyScreenBase {
public:
    enum {
        KIND = 42,
        LEFT_ROOM_TEXT = 1220,
        ROOM_GONE_TEXT = 1180,
        ROOM_CLOSED_TEXT = 1214,
        ROOM_FULL_TEXT = 1179,
        INVITATION_SENT_TEXT = 1408
    };
    enum { ERROR_ROOM_GONE = 16399, ERROR_ROOM_CLOSED = 16430, ERROR_ROOM_FULL = 16398 };

    GS_OnlineLobbyRoom();

    bool isKindOf(int kind) override { return kind == KIND || GS_LobbyScreenBase::isKindOf(kind); }
    void Update() override;
    void Resume() override;

    const char* GetPlayerName(int row) override;
    int GetPlayerRace(int row) override;
    int GetPlayerTeam(int row) override;
    bool IsPlayerReady(int row) override;
    int GetCurrentPlayerRow() override;
    bool CanKick(int row) override;
    bool CanInvite(int row) override;
    bool CanAddFriend(int row) override;
    bool IsLocal() override { return false; }
    bool CanStart() override;
    int OnBack() override;
    int OnStart() override;
    void OnPlayerReady(bool ready) override;
    void OnChooseRace(int race) override;
    void OnChooseTeam(int team) override;
    void OnKick(const char* name) override;
    void OnInvite(int row) override;
    void OnAddFriend(const char* name) override;
    void OnCancelInvite() override {}

    // The message for a lobby error in the room, -1 for none.
    static int ErrorText(int errorId);

private:
    CLobbySkin* lobby();
    const SLobbyPlayerInfo* player(int row);
    // The own player's text with one field changed (-1 keeps it).
    void sendOwnParameter(int race, int team);
    // A message over the room, once per cause.
    void message(int textId);
    int m_shownError = 0;
    bool m_toldLeft = false;
};
