#pragma once

#include "Multiplayer/CPatchReceiver.h"
#include "Multiplayer/Comms.h"
#include "Multiplayer/IClock.h"
#include "Multiplayer/ICommsServices.h"
#include "Multiplayer/IDatagramSocketFactory.h"
#include "Multiplayer/Messages/SessionMessages.h"

#include "quarn/core/quarnTypes.h"

#include <memory>
#include <string>
#include <vector>

class GlobalStringTable;

// The session half of multiplayer: it owns the transport for the life of a
// session, keeps the (at most four) players and the device each plays on,
// synchronises the clocks of host and clients before the match and starts
// it on every device at the same moment, receives the host's patch files
// and posts short connection messages. The lockstep manager derives from
// it and takes over the turn messages. Main thread only, no locks.
class MpManager : public ICommsServices {
public:
    static constexpr int MAX_PLAYERS = mpmsg::MAX_PLAYERS;
    static constexpr int CONNECTION_MESSAGES = 32;
    static constexpr quarn::s32 CONNECTION_MESSAGE_MS = 4000;
    // Clock synchronisation: requests per device, frames of grace for late
    // replies, the limit without progress, and the start countdown.
    static constexpr int CLOCK_SAMPLES = 50;
    static constexpr int CLOCK_GRACE_FRAMES = 20;
    static constexpr quarn::u32 SYNC_PROGRESS_LIMIT_MS = 20000;
    static constexpr quarn::s32 START_COUNTDOWN_MS = 2000;
    enum E_SYNC { SYNC_IDLE = 0, SYNC_SAMPLING = 1, SYNC_COUNTDOWN = 2, SYNC_CLIENT_WAITING = 3 };
    // The patch files by index.
    enum E_PATCH { PATCH_GAME_DATABASE = 0, PATCH_STRING_TABLE = 1, PATCH_FILES = 2 };
    static const char* const PATCH_FILE_NAME[PATCH_FILES];

    struct SPlayer {
        mpmsg::SPlayerRecord record;
        quarn::u8 ping = 255;
    };
    struct SConnectionMessage {
        char text[mpmsg::NAME_BUFFER] = {};
        int kind = -1;
        quarn::s32 timeLeft = 0;
    };

    // The factory opens the sessions' sockets (null: the system's UDP sockets).
    explicit MpManager(const IClock& clock, IDatagramSocketFactory* sockets = nullptr);
    ~MpManager() override;
    MpManager(const MpManager&) = delete;
    MpManager& operator=(const MpManager&) = delete;

    // --- Session and transport
    // Where the next sessions' sockets go (tests move them off the fixed ports).
    void SetNetworkOptions(const Comms::SNetworkOptions& options) { m_networkOptions = options; }
    // An online session's match server, as the lobby delivered it.
    void SetMatchServer(const char* address, quarn::u16 port);
    // The level and game type of the loading parameters, for the game details.
    void SetLoadingParameters(quarn::u8 levelId, quarn::u8 gameType);
    // The name every new transport gives this device ("" lets it find its
    // own: the profile's login name, else the host name).
    void SetDeviceName(const char* name) { m_deviceName = name ? name : ""; }
    // A fresh transport; the local device name.
    const char* MP_BeginCommunication();
    bool MP_StartServer(bool local);
    bool MP_StartClient(bool local);
    void MP_QuitMultiplayerGame();
    void MP_Disconnect();
    void MP_EndCommunication();
    Comms* GetComms() { return m_comms.get(); }
    const Comms* GetComms() const { return m_comms.get(); }
    bool IsServer() const { return m_comms && m_comms->IsHost(); }
    bool IsLocal() const { return m_comms && m_comms->IsLocal(); }
    bool IsMultiplayerGame() const { return m_comms && m_comms->GetState() == Comms::COMMS_IN_GAME; }
    // Whether the wireless network is up (the platform's network status).
    static bool MP_IsWLanEnabled();
    int GetLocalPlayerId() const { return m_nPlayerIdx; }
    void SetLocalPlayerId(int playerId) { m_nPlayerIdx = playerId; }

    // --- The multiplayer menus the player came through; they outlive the
    // screens, and the menus are rebuilt from them after a match.
    struct SMenuPath {
        bool localPlay = false;
        bool wifiPlay = false;
        bool offline = false;
        bool rankedPlay = false;
        // Set by the online menu and the ranked search, cleared by the
        // online menu's back and by a broken lobby connection.
        bool onlinePlay = false;
    };
    SMenuPath& GetMenuPath() { return m_menuPath; }

    // --- Players and devices (the first matching record wins)
    void MP_ResetPlayersDetails();
    // False (logged) when all four records are taken.
    bool MP_AddPlayerDetails(const char* name, int device, int playerId, const quarn::u8 (&choices)[mpmsg::CHOICES_SIZE]);
    void MP_RemovePlayerDetails(int playerId);
    virtual void MP_RemoveGamePlayer(int playerId);
    void MP_SetPlayerDisconnected(int playerId);
    void MP_AddPingValueToPlayer(int device, int ping);
    const char* MP_GetPlayerNameForPlayer(int playerId) const;
    int MP_GetDeviceIndexForPlayer(int playerId) const;
    int MP_GetPlayerIndexForDevice(int device) const;
    const SPlayer& GetPlayer(int index) const { return m_players[index]; }
    // A player's room choices: the race (255 when the id is unknown), the
    // team (0) and the 16-bit rating (0).
    int MP_GetRaceForPlayer(int playerId) const;
    int MP_GetTeamForPlayer(int playerId) const;
    int MP_GetRatingForPlayer(int playerId) const;
    // The match now being joined is rated: its result goes to the
    // leaderboard. Set by the ranked search when the lobby launches the
    // match; kept until the communication ends.
    void SetRatedMatch(bool rated) { m_ratedMatch = rated; }
    bool IsRatedMatch() const { return m_ratedMatch; }

    // --- Game details and handshakes
    virtual void MP_ResetGameDetails();
    void MP_CreateGameDetails();
    void MP_UpdateGameDetails(int race, int colour, int team, int ready, int rating);
    void MP_ServerSendLocalLobbyDetails(int device, int revision);
    void MP_ClientSendLocalLobbyDetails(int race, int colour, int team, int ready);
    void MP_SendPlayersDetailsTo(int device);
    virtual void MP_ServerSendStartLoading(int device);
    virtual void MP_ClientSendFinishedLoading();
    void MP_SendKickTo(int device);
    void MP_ServerSendPlayerQuit(int playerId);
    void MP_SetClientReadyToStart(int device);
    bool MP_AreAllClientsReadyToStart() const;
    void MP_ResetClientsReadyToStart();

    // --- Clock synchronisation and start. Called once per frame by the
    // loading state once the level is in, until it returns true: the match
    // starts now. A client whose host is gone never starts: it waits with
    // HasLostTheHostBeforeStart set, and its loading state leaves.
    bool MP_SyncPlayers();
    bool HasLostTheHostBeforeStart() const;
    void MP_SendReqClock(int index, int device);
    void MP_SendClock(int index, quarn::s32 clock);
    // What the start messages carry beside the countdown (the lockstep's).
    void SetStartParameters(int turnDelay, quarn::s32 seed);
    int GetSyncState() const { return m_syncState; }
    // The transport clock minus this is the session time.
    quarn::s32 GetClockBase() const { return m_clockBase; }
    quarn::s32 GetSessionTime() const {
        return static_cast<quarn::s32>(m_clock.nowMs() - static_cast<quarn::u32>(m_clockBase));
    }
    // The host's turn delay and seed as a client's start message brought them.
    int GetReceivedTurnDelay() const { return m_receivedTurnDelay; }
    quarn::s32 GetReceivedSeed() const { return m_receivedSeed; }

    // --- Patches (online client)
    void MP_InitReceivePatch();
    void MP_SendPatchRequest(int first, int second);
    void MP_SendPatchFileReceivedSuccess();
    void MP_SetReadyToReceiveNewPatch();
    // A patch chunk that a menu read from the transport itself.
    void MP_ReceivePatchChunk(const quarn::u8* message, quarn::s32 length) {
        if (m_comms)
            onPatchChunk(message, length);
    }
    bool MP_IsPatchingFinished() const { return m_patchFilesReceived >= PATCH_FILES; }
    // A patch file was refused by its reader: the session cannot play with it.
    bool MP_IsPatchRefused() const { return m_patchRefused; }
    // The packaged string table, against which a patched one is checked.
    void SetPackagedStringTable(const GlobalStringTable* table) { m_packagedStrings = table; }
    // The accepted patch of a file, or null (none, or an empty file).
    const std::vector<quarn::u8>* GetPatch(int index) const;

    // --- Connection messages
    void AddNewConnectionMsg(const char* text, int kind);
    void RemoveConnectionMsg(int slot);
    void ResetConnectionMsg();
    const SConnectionMessage& GetConnectionMsg(int slot) const { return m_connectionMessages[slot]; }

    // --- Incoming messages: drains the transport's ring.
    virtual void MP_HandleIncomingMessages();

    // --- What the transport asks (ICommsServices)
    void MP_RemovePlayer(int device, bool forced) override;
    int MP_GetMaxNbPlayers() const override { return m_maxPlayers; }
    bool MP_IsGameStateLoading() const override { return m_loading; }
    void MP_ServerSendPings(int device) override;
    // The saved profile's login name, which names this device before its
    // host name does; "" while no profile source is installed or no name is saved.
    const char* MP_GetProfileLoginName() const override;
    // Where the login name comes from: the online manager installs it (the
    // text is copied at once); null removes it.
    using ProfileNameSource = const char* (*)();
    static void SetProfileNameSource(ProfileNameSource source) { s_profileName = source; }
    void SetMaxNbPlayers(int players) { m_maxPlayers = players; }
    void SetGameStateLoading(bool loading) { m_loading = loading; }

protected:
    // The turn messages (commands, empty turn, turn delay) and the
    // reconnection pair belong to the lockstep; the session ignores them.
    virtual void MP_HandleLockstepMessage(const quarn::u8* message, quarn::s32 length, int device);
    virtual void MP_SyncSetStartGame() {}
    virtual void MP_InitStartGame() {}
    virtual void MP_ServerSendStartGame(int device);
    // A client took the host's first start message (the lockstep's turns).
    virtual void MP_OnStartGameReceived(const mpmsg::SStartGame& start) { (void)start; }
    // Hands an accepted, complete patch file on (the lockstep's match loading).
    virtual void MP_ApplyGamePatch(int index);
    // Builds the message and queues it; false when either failed (logged).
    template <typename T>
    bool sendMessage(const T& message, int device, bool reliable, const char* what, bool includeKnown = false);
    int playerRecordOfDevice(int device) const;

private:
    const SPlayer* findPlayer(int playerId) const;
    void handleOneMessage(const quarn::u8* message, quarn::s32 length, int device);
    void onPlayersDetails(const quarn::u8* message, quarn::s32 length);
    void onTimeSync(const quarn::u8* message, quarn::s32 length);
    void onClockRequest(const quarn::u8* message, quarn::s32 length);
    void onClock(const quarn::u8* message, quarn::s32 length, int device);
    void onQuit(int device);
    void onPlayerQuit(const quarn::u8* message, quarn::s32 length);
    void onPings(const quarn::u8* message, quarn::s32 length);
    void onFinishedLoading(int device);
    void onStartGame(const quarn::u8* message, quarn::s32 length);
    void onPatchChunk(const quarn::u8* message, quarn::s32 length);

    bool syncHostSampling();
    void evaluateClockSamples(int device);
    bool syncCountdown();
    bool syncClientWaiting();
    bool acceptPatch(int index, const std::vector<quarn::u8>& bytes);
    void MP_WritePatchToFile(int index);

    const IClock& m_clock;
    IDatagramSocketFactory* m_sockets;
    Comms::SNetworkOptions m_networkOptions;
    std::string m_matchServerAddress;
    quarn::u16 m_matchServerPort = 0;
    std::string m_deviceName;
    static ProfileNameSource s_profileName;
    SMenuPath m_menuPath;
    quarn::s32 m_clockBase = 0;
    bool m_clockBaseSet = false;
    SConnectionMessage m_connectionMessages[CONNECTION_MESSAGES];
    SPlayer m_players[MAX_PLAYERS];
    int m_nPlayerIdx = -1;
    bool m_ratedMatch = false;
    std::unique_ptr<Comms> m_comms;
    quarn::u8 m_levelId = 0;
    quarn::u8 m_gameType = 0;
    int m_maxPlayers = MAX_PLAYERS;
    bool m_loading = false;

    bool m_ready[mp::DEVICE_SLOTS] = {};
    int m_syncState = SYNC_IDLE;
    quarn::u32 m_lastProgressTime = 0;
    // Transport clock from which the start countdown runs, once set.
    quarn::s32 m_startReference = 0;
    bool m_startReferenceSet = false;
    int m_turnDelay = 2;
    quarn::s32 m_seed = 0;
    int m_receivedTurnDelay = 0;
    quarn::s32 m_receivedSeed = 0;
    quarn::s32 m_roundTripSamples[mp::DEVICE_SLOTS][CLOCK_SAMPLES] = {};
    quarn::s32 m_offsetSamples[mp::DEVICE_SLOTS][CLOCK_SAMPLES] = {};
    // A request went out and its reply has not come yet.
    bool m_sampleAwaited[mp::DEVICE_SLOTS][CLOCK_SAMPLES] = {};
    // -1 idle, 0..49 the next request, 50..69 waiting for late replies, 70 evaluate.
    int m_sampleIndex[mp::DEVICE_SLOTS];

    CPatchReceiver m_patchReceiver;
    int m_patchFilesReceived = 0;
    bool m_patchRefused = false;
    std::vector<quarn::u8> m_patches[PATCH_FILES];
    bool m_patchAccepted[PATCH_FILES] = {};
    const GlobalStringTable* m_packagedStrings = nullptr;
};
