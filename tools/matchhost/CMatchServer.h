#pragma once

#include "Multiplayer/IClock.h"
#include "Multiplayer/IDatagramSocketFactory.h"
#include "Multiplayer/Messages/SessionMessages.h"
#include "Multiplayer/MpManager.h"

#include "quarn/core/quarnTypes.h"

#include <string>
#include <vector>

// The online match server: the host of one online match, which plays no
// side and simulates nothing. It takes in the room's players, sends each
// the two patch files, starts loading with the players' records, runs the
// session's clock synchronisation and start, and then keeps the turns of
// the host-centred lockstep: every 66 ms tick a datagram to every client,
// every fourth tick the turn's commands message with what the clients sent
// during the turn, each command stamped to run in the turn the label names.
// It also judges the players' state hashes of every turn: alike, the agreed
// hash goes to every player, which compares it with its own; apart, every
// player hears that the match is out of sync.
// Main thread only; Update once per frame.
class CMatchServer : public MpManager {
public:
    static constexpr int TICK_MS = 66;
    static constexpr int TICKS_PER_TURN = 4;
    static constexpr int TURN_MS = TICK_MS * TICKS_PER_TURN;
    // A client this many turns past the turn delay behind holds everyone.
    static constexpr int LEFT_BEHIND_TURNS = 5;
    // Patch chunks handed to the transport per device and frame, and the
    // unacknowledged datagrams a device may have before more are sent.
    static constexpr int CHUNKS_PER_FRAME = 8;
    static constexpr int MAX_UNACKED_CHUNKS = 24;
    // Ticks run in one frame at most, after a long frame.
    static constexpr int MAX_TICKS_PER_FRAME = 8;

    enum E_PHASE { PHASE_GATHERING = 0, PHASE_LOADING = 1, PHASE_PLAYING = 2, PHASE_OVER = 3, PHASE_FAILED = 4 };

    struct SSettings {
        // The host's port on 127.0.0.1 (0: the system picks one).
        quarn::u16 port = 0;
        int players = 2;
        quarn::u8 level = 0;
        quarn::u8 gameType = 4;
        quarn::s32 seed = 1;
        // Who may join, by device name; empty: anyone, up to the players.
        std::vector<std::string> names;
        // The game database and string table patches (empty: none).
        std::vector<quarn::u8> patches[PATCH_FILES];
        // Gathering and loading give up after this long.
        quarn::u32 startLimitMs = 120000;
    };

    CMatchServer(const IClock& clock, IDatagramSocketFactory* sockets, const SSettings& settings);

    // Opens the host's socket; false (logged) when it could not be bound.
    bool Start();
    quarn::u16 GetPort() const;
    void Update();
    E_PHASE GetPhase() const { return m_phase; }
    int GetTick() const { return m_tick; }
    int GetTurnDelay() const { return m_turnDelay; }
    int GetCommandsRelayed() const { return m_commandsRelayed; }
    int GetCommandsRefused() const { return m_commandsRefused; }
    // Turns whose hashes every player sent and that agreed; the turn whose
    // hashes differed (-1 while none did).
    int GetTurnsAgreed() const { return m_turnsAgreed; }
    quarn::s32 GetTurnOutOfSync() const { return m_turnOutOfSync; }
    // Turns whose hashes are kept until every player has sent its own.
    static constexpr int HASH_TURNS_KEPT = 64;

    // Where a command record keeps its execution time and player id.
    static constexpr int COMMAND_TIME_OFFSET = 1;
    static constexpr int COMMAND_SIZE_OFFSET = 5;
    static int commandPlayerOffset(const std::vector<quarn::u8>& record);

protected:
    void MP_HandleLockstepMessage(const quarn::u8* message, quarn::s32 length, int device) override;
    void MP_SyncSetStartGame() override;
    void MP_InitStartGame() override;

private:
    // One turn's hashes as the players sent them, by device.
    struct STurnHashes {
        quarn::s32 turn = -1;
        bool sent[mp::DEVICE_SLOTS] = {};
        quarn::u64 hash[mp::DEVICE_SLOTS] = {};
    };
    struct SPatchSend {
        int file = -1;      // -1: not asked yet; PATCH_FILES: all confirmed
        int nextChunk = 0;  // -1: the file's chunks are out, its confirmation awaited
    };

    // Queues one message for a device or all (mp::ALL_DEVICES); false (logged) when refused.
    template <typename T>
    bool queueMessage(const T& message, int device, bool reliable, const char* what);
    void gather();
    void sendPatchChunks(int device);
    void onPatchMessage(int device, int type);
    bool admitted(int device) const;
    void kick(int device, const char* why);
    // Once the players are set, a device that is none of them is sent away.
    void dropStrangers();
    void startLoading();
    void play();
    bool tick();
    void sendTurn();
    void initCommandsMessage();
    int computeTurnDelay();
    void sendTurnDelayDifference(int grown);
    void acknowledge(int device, quarn::s32 label);
    void onCommands(const quarn::u8* message, quarn::s32 length, int device);
    void onReconnect(int device);
    void onTurnHash(const quarn::u8* message, quarn::s32 length, int device);
    bool allClientsSynced() const;
    bool aClientLeftBehind() const;
    int connectedClients() const;
    quarn::u32 now() const { return m_clock.nowMs(); }

    const IClock& m_clock;
    SSettings m_settings;
    E_PHASE m_phase = PHASE_GATHERING;
    quarn::u32 m_startedAt = 0;
    SPatchSend m_patchSend[mp::DEVICE_SLOTS];
    int m_tick = 0;
    quarn::u32 m_nextTickTime = 0;
    bool m_waiting = false;
    int m_turnDelay = 0;
    mpmsg::SCommands m_commands;
    int m_commandsBytes = 0;
    quarn::s32 m_highest[mp::DEVICE_SLOTS] = {};
    int m_commandsRelayed = 0;
    int m_commandsRefused = 0;
    STurnHashes m_hashes[HASH_TURNS_KEPT];
    int m_turnsAgreed = 0;
    quarn::s32 m_turnOutOfSync = -1;
};
