#pragma once

#include "Gamestates/Menu/GS_LobbyScreenBase.h"

#include "Multiplayer/Messages/SessionMessages.h"

class RTSMpManager;

// The room of a player who joined a local host, on the transport the host
// search connected. Until the host's first room details arrive it shows a
// waiting panel; then the room as the host last described it (details
// with a revision not above the last applied one are stale and ignored),
// the player's own choices going to the host whenever they change. A full
// room returns to a fresh search after 3000 ms, the host's leave at once;
// a kick and a lost host end on the connection-lost screen. The host's
// start-loading message takes every peer into the level load. Main thread.
class GS_LocalClientGameRoom : public GS_LobbyScreenBase {
public:
    enum {
        KIND = 44,
        REFUSAL_MS = 3000,
        RANDOM_RACE = 3,
        CAPTION_TEXT = 1168,
        WAITING_TEXT = 1167,
        REFUSED_TEXT = 1170,
        WAIT_PANEL_FRAME = 167
    };
    struct SEntry {
        char name[mpmsg::NAME_BUFFER] = {};
        int race = -1;
        int colour = 0;
        int team = -1;
        bool ready = false;
    };

    GS_LocalClientGameRoom();

    bool isKindOf(int kind) override { return kind == KIND || GS_LobbyScreenBase::isKindOf(kind); }
    int Create() override;
    void Update() override;
    void Render() override;
    void Resume() override {}

    const char* GetPlayerName(int row) override;
    int GetPlayerRace(int row) override;
    int GetPlayerTeam(int row) override;
    bool IsPlayerReady(int row) override;
    int GetCurrentPlayerRow() override { return m_myRow; }
    bool CanKick(int) override { return false; }
    bool CanInvite(int) override { return false; }
    bool CanAddFriend(int) override { return false; }
    bool IsLocal() override { return true; }
    void InitMapData() override;
    int OnBack() override;
    void OnPlayerReady(bool ready) override { m_ready = ready && m_sentTeam >= 1; }
    void OnChooseRace(int race) override { m_race = race; }
    void OnChooseTeam(int team) override { m_team = team; }
    void OnKick(const char*) override {}
    void OnInvite(int) override {}
    void OnAddFriend(const char*) override {}
    void OnCancelInvite() override {}

    bool HasDetails() const { return m_detailsReceived; }
    bool IsRefused() const { return m_refused; }
    int GetLastRevision() const { return m_lastRevision; }
    int GetListedCount() const { return m_listed; }
    int GetLevelId() const { return m_levelId; }
    // The text id the waiting panel shows.
    int WaitingText() const { return m_refused ? REFUSED_TEXT : WAITING_TEXT; }

private:
    // False when a message left the state (it is deleted then).
    bool handleIncomingMessages();
    void applyDetails(const mpmsg::SLobbyDetails& details);
    void startLoading(const quarn::u8* message, quarn::s32 length);
    // Back to a fresh search: the room is popped.
    void backToSearch();
    void sendChoicesIfChanged();

    RTSMpManager& m_mp;
    bool m_detailsReceived = false;
    bool m_mapLoaded = false;
    int m_lastRevision = -1;
    bool m_refused = false;
    int m_sinceRefusal = 0;
    SEntry m_entries[mpmsg::MAX_PLAYERS];
    int m_levelId = 0;
    int m_listed = 0;
    // -1 until the host lists this device.
    int m_myRow = -1;
    int m_race = RANDOM_RACE;
    int m_team = 0;
    bool m_ready = false;
    int m_sentRace = RANDOM_RACE;
    int m_sentTeam = 0;
    bool m_sentReady = false;
};
