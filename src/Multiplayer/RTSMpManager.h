#pragma once

#include "Multiplayer/CTurnWindow.h"
#include "Multiplayer/ILockstepMatch.h"
#include "Multiplayer/MpManager.h"

#include "Gameplay/Core/Seams/IRTSMpManager.h"

#include <string>
#include <vector>

// The lockstep half of multiplayer: every gameplay command runs on the same
// tick on every device. A tick is 66 ms, a turn four ticks. A client sends
// its commands to the host; the host stamps each for the first tick of the
// turn D + 1 turns ahead (the turn delay D), runs it itself and sends every
// turn the commands it gathered in one message labelled with the turn in
// which they run. A client simulates a turn only once it holds the host's
// message for it; the host holds at a turn boundary while a client is more
// than D + 5 turns behind. After the last tick of every turn each device
// sends a hash of the match's state; a differing hash, or a command that
// arrives after its tick, ends the match on every device as out of sync
// with a dump of the state. Main thread only.
class RTSMpManager : public MpManager, public IRTSMpManager {
public:
    static constexpr int TURN_TICKS = 4;
    static constexpr int TICK_MS = 66;
    static constexpr int TURN_MS = TURN_TICKS * TICK_MS;
    // A host command runs this far into its turn: inside the first tick.
    static constexpr int TURN_FIRST_TICK_MS = 65;
    // Resends of a stalled client's turn message, in frames.
    static constexpr int STALL_RESENDS = 20;
    // A client this many turns beyond D behind makes the host wait.
    static constexpr int LEFT_BEHIND_MARGIN = 5;
    static constexpr int FAST_FORWARD_MS = 132;
    // The longest serialised command, for its one-byte length.
    static constexpr int MAX_COMMAND_BYTES = 255;
    static constexpr int COMMAND_SCRATCH = 256;
    static constexpr int LATE_NAME_SIZE = 30;
    // Turn hashes kept for comparison, by turn modulo this.
    static constexpr int HASH_HISTORY = 256;
    // Every this many agreeing hashes, a line in the log.
    static constexpr int AGREED_TURNS_LOGGED = 25;
    // An empty commands datagram, header included, and the length beyond
    // which a send is logged.
    static constexpr int EMPTY_COMMANDS_DATAGRAM = 20;
    static constexpr int LOGGED_COMMANDS_LENGTH = 116;

    // The turn delay D for the largest round trip R (ms): local sessions
    // keep half a round trip plus a turn in hand, online ones half a turn.
    static int TurnDelayFor(quarn::s32 roundTripMs, bool local);

    explicit RTSMpManager(const IClock& clock, IDatagramSocketFactory* sockets = nullptr);
    ~RTSMpManager() override;

    // The program's session manager, which the multiplayer screens share:
    // made on first use on the monotonic clock, unless one was set. Set
    // replaces it (borrowed, for tests; null: back to the program's own).
    static RTSMpManager& Singleton();
    static void SetSingleton(RTSMpManager* manager);

    // The match the lockstep drives (borrowed; null when none is running),
    // set once it has loaded: the host's start message carries its random
    // seed, which a client's match then takes.
    void SetMatch(ILockstepMatch* match);
    // Where the state dump of a match out of sync goes ("" keeps it in the log only).
    void SetDumpFolder(const std::string& folder) { m_dumpFolder = folder; }
    // For a test: this device drops the next command it receives (one side
    // of the match diverges).
    void DropNextPeerCommandForTest() { m_dropNextPeerCommand = true; }

    void MP_ResetGameDetails() override;
    void MP_ResetTurnsManagement();
    void MP_InitCommandsMessage();
    void MP_AddCommandBytes(const quarn::u8* record, int length);
    void MP_AcknowledgeTurn(int device, quarn::s32 turn);
    bool MP_AreAllClientsSynced() const;
    bool MP_IsAClientLeftBehind() const;
    void MP_ComputeTurnExecutionDelay();
    void MP_SendTurnDelayDifference(int difference);
    void MP_ClientSendReconnectMessage();
    void MP_RemoveGamePlayer(int playerId) override;

    // --- IRTSMpManager
    bool IsMultiplayerGame() const override { return MpManager::IsMultiplayerGame(); }
    bool IsServer() const override { return MpManager::IsServer(); }
    bool IsStalled() const override { return m_stalled; }
    int GetTurnDelay() const override { return m_turnDelay; }
    int GetLocalPlayerId() const override { return MpManager::GetLocalPlayerId(); }
    bool HasLateCommand() const override { return m_scheduleError; }
    void SetLateCommandFlag() override;
    void RecordLateCommand(quarn::u32 commandTime, int currentTime, const char* name) override;
    void AddCommand(const Command& command) override;
    void CommsLog(int level, const char* line) override;
    bool IsLocal() const override { return MpManager::IsLocal(); }
    bool IsWLanEnabled() const override { return MP_IsWLanEnabled(); }
    void HandleIncomingMessages() override { MP_HandleIncomingMessages(); }
    bool ClientCheckTurnStatus() override;
    void DecrementFrameCounter() override;
    void AttemptReconnect() override;
    bool ServerCheckTurnStatus() override;
    void ServerSendCommands() override;
    void ClientSendCommands() override;
    int UpdateLobbyConnectionStatus() override { return 0; }
    bool IsConnected() const override { return GetComms() && GetComms()->IsConnected(); }
    bool IsBluetoothTransport() const override;
    bool HasDroppedConnection() const override { return GetComms() && GetComms()->IsReconnecting(); }
    void OnTickSimulated() override;
    bool IsOutOfSync() const override { return m_outOfSync; }
    bool IsFastForward() const override { return m_fastForward; }
    void Disconnect() override { MP_Disconnect(); }

    // --- State, for the display and tests.
    bool IsHostWaiting() const { return m_hostWaiting; }
    quarn::u32 GetStallStart() const { return m_stallStart; }
    int GetResendCountdown() const { return m_resendCountdown; }
    int GetDeltaTurnDelay() const { return m_deltaTurnDelay; }
    quarn::s32 GetCurrentLabel() const { return m_currentLabel; }
    const CTurnWindow& GetTurnRecord(int device) const { return m_turns[device]; }
    // The commands gathered for the current label.
    int GetQueuedCommandCount() const { return static_cast<int>(m_entries.size()); }
    quarn::s32 GetLastTurnReceived() const { return m_lastTurnReceived; }
    quarn::s32 GetLastTurnAcknowledgedTwice() const { return m_lastTurnTwice; }
    quarn::u32 GetLateCommandTime() const { return m_lateCommandTime; }
    int GetLateCurrentTime() const { return m_lateCurrentTime; }
    const char* GetLateCommandName() const { return m_lateCommandName; }
    // Out of sync: what was found, in which turn, and the dump's file ("" when none was written).
    const std::string& GetOutOfSyncReason() const { return m_outOfSyncReason; }
    quarn::s32 GetOutOfSyncTurn() const { return m_outOfSyncTurn; }
    const std::string& GetDumpPath() const { return m_dumpPath; }
    // Commands put in this device's commands messages so far.
    int GetCommandsSent() const { return m_commandsSent; }
    // Turns whose hashes were compared with another device's and agreed.
    int GetComparedTurns() const { return m_comparedTurns; }

protected:
    void MP_HandleLockstepMessage(const quarn::u8* message, quarn::s32 length, int device) override;
    void MP_SyncSetStartGame() override;
    void MP_InitStartGame() override;
    void MP_OnStartGameReceived(const mpmsg::SStartGame& start) override;

private:
    struct STurnHash {
        quarn::s32 turn = -1;
        quarn::u64 hash = 0;
    };

    int tickCount() const { return m_match ? m_match->GetTickCount() : 0; }
    quarn::u32 now() const;
    quarn::u32 hostStamp() const;
    void holdTick();
    void onCommands(const quarn::u8* message, quarn::s32 length, int device);
    void onEmptyTurn(const quarn::u8* message, quarn::s32 length, int device);
    void onTurnDelay(const quarn::u8* message, quarn::s32 length, int device);
    void onReconnect(const quarn::u8* message, quarn::s32 length, int device);
    void onReconnectAccepted(int device);
    void onTurnHash(const quarn::u8* message, quarn::s32 length, int device);
    void onOutOfSync(const quarn::u8* message, quarn::s32 length, int device);
    void receiveCommand(const std::vector<quarn::u8>& entry, int device);
    // Sends the turn's commands message (with the pending turn hash behind it).
    bool sendCommandsMessage(bool reliable, int device, const char* what);
    bool sendEmptyTurn(int device, quarn::u16 size, const char* what);
    bool sendPendingHashAlone();
    template <typename T>
    bool sendLockstep(const T& message, int device, bool reliable, const char* what);
    // Appends the pending hash's message to a built datagram; its new length.
    quarn::s32 appendPendingHash(quarn::u8* datagram, quarn::s32 length, quarn::s32 capacity);
    void compareHash(int device, quarn::s32 turn, quarn::u64 hash);
    void declareOutOfSync(int cause, quarn::s32 turn, const std::string& reason, bool tellPeers);
    void writeDump();

    const IClock& m_clock;
    ILockstepMatch* m_match = nullptr;
    quarn::s32 m_matchSeed = 0;
    bool m_seedReceived = false;
    std::string m_dumpFolder;

    // The commands message being gathered: its label and entries.
    std::vector<std::vector<quarn::u8>> m_entries;
    int m_entryBytes = 0;
    quarn::u8 m_scratch[COMMAND_SCRATCH] = {};

    bool m_hostWaiting = false;
    bool m_stalled = false;
    quarn::u32 m_stallStart = 0;
    int m_resendCountdown = 0;
    bool m_fastForward = false;
    CTurnWindow m_turns[mp::DEVICE_SLOTS];

    bool m_scheduleError = false;
    quarn::u32 m_lateCommandTime = 0;
    int m_lateCurrentTime = 0;
    quarn::s32 m_lastTurnReceived = 0;
    char m_lateCommandName[LATE_NAME_SIZE] = {};
    quarn::s32 m_lastTurnTwice = 0;

    int m_turnDelay = 0;
    int m_previousTurnDelay = 0;
    int m_deltaTurnDelay = 0;
    quarn::s32 m_currentLabel = 0;

    // This device's turn hashes, the others' that came before this device
    // reached their turn, and the one still to go out.
    STurnHash m_ownHashes[HASH_HISTORY];
    STurnHash m_peerHashes[mp::DEVICE_SLOTS][HASH_HISTORY];
    STurnHash m_pendingHash;
    bool m_hashPending = false;
    int m_comparedTurns = 0;
    int m_commandsSent = 0;

    bool m_outOfSync = false;
    quarn::s32 m_outOfSyncTurn = -1;
    std::string m_outOfSyncReason;
    std::string m_dumpPath;
    bool m_dropNextPeerCommand = false;
};
