#pragma once

#include "Gamestates/Menu/GS_LobbyScreenBase.h"

class RTSMpManager;

// The room of the player who hosts a local match: it opens the host
// transport, shows the host in row 0 and up to three joined devices below
// in slot order, tells every client of each change with a room-details
// message carrying a new revision, takes in the clients' choices and
// leaves, kicks, and starts the match: the player records, the
// start-loading message to every client and the level load. A client's
// choices live in its device record's game details (3 race, 4 colour = its
// row, 5 team, 6 ready, 7 and 8 rating). Main thread.
class GS_LocalServerGameRoom : public GS_LobbyScreenBase {
public:
    enum { KIND = 43, LISTED_ROWS = 3, RACE_CHOICES = 4, RANDOM_RACE = 3, LOCAL_MENU_KIND = 50 };

    GS_LocalServerGameRoom();

    bool isKindOf(int kind) override { return kind == KIND || GS_LobbyScreenBase::isKindOf(kind); }
    void Update() override;

    const char* GetPlayerName(int row) override;
    int GetPlayerRace(int row) override;
    int GetPlayerTeam(int row) override;
    bool IsPlayerReady(int row) override;
    int GetCurrentPlayerRow() override { return 0; }
    bool CanKick(int) override { return true; }
    bool CanInvite(int) override { return false; }
    bool CanAddFriend(int) override { return false; }
    bool IsLocal() override { return true; }
    int OnBack() override;
    int OnStart() override;
    void OnPlayerReady(bool ready) override;
    void OnChooseRace(int race) override { m_chosenRace = race; }
    void OnChooseTeam(int team) override { m_chosenTeam = team; }
    void OnKick(const char* name) override;
    void OnInvite(int) override {}
    void OnAddFriend(const char*) override {}
    void OnCancelInvite() override {}

    // The device slot of rows 1 to 3, -1 for an empty row.
    int GetRowSlot(int row) const { return row >= 1 && row <= LISTED_ROWS ? m_rowSlots[row - 1] : -1; }
    int GetRevision() const { return m_revision; }
    // A race choice as the match stores it: random (the last choice), or
    // any value that is no race, is drawn into 0..2 with the random-race bit.
    static int StartRace(int race, int randomDraw);

private:
    void mapRows();
    void broadcastIfChanged();
    void handleIncomingMessages();
    void start();

    RTSMpManager& m_mp;
    int m_rowSlots[LISTED_ROWS] = {-1, -1, -1};
    int m_race = RANDOM_RACE;
    int m_chosenRace = RANDOM_RACE;
    int m_team = 0;
    int m_chosenTeam = 0;
    bool m_ready = false;
    bool m_sentReady = false;
    int m_sentDevices = 0;
    bool m_clientDetails = false;
    bool m_anyClientDetails = false;
    int m_revision = 0;
};
