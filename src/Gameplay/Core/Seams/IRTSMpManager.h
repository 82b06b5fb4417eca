#pragma once

#include "quarn/core/quarnTypes.h"

class Command;

// What the commander and the match tick need of the lockstep multiplayer
// manager: the state of the session, the turn delay, the late-command
// record, the road of a command to the other players, the turn checks and
// the transport's state. Main thread.
class IRTSMpManager {
public:
    // The transport's log levels.
    enum { LOG_INFO = 1, LOG_WARNING = 2, LOG_ERROR = 3 };

    virtual ~IRTSMpManager() {}

    // True while a session is in its in-game state.
    virtual bool IsMultiplayerGame() const = 0;
    // True when this device hosts the session.
    virtual bool IsServer() const = 0;
    // True while the game waits at a turn boundary for the other players.
    virtual bool IsStalled() const = 0;
    // The turn delay D in turns (a turn is four ticks).
    virtual int GetTurnDelay() const = 0;
    // The id of this device's player.
    virtual int GetLocalPlayerId() const = 0;

    // The late-command record: the flag, and the first late command's time,
    // the current time (ms) and name; both kept until the game details reset.
    virtual bool HasLateCommand() const = 0;
    virtual void SetLateCommandFlag() = 0;
    virtual void RecordLateCommand(quarn::u32 commandTime, int currentTime, const char* name) = 0;

    // Serialises the command into the commands message of the current turn
    // (extra flag Command::FLAG_MULTIPLAYER); the command is not kept.
    virtual void AddCommand(const Command& command) = 0;
    // One line of the transport's log at a level.
    virtual void CommsLog(int level, const char* line) = 0;

    // The turn of the match tick.
    // True for a match over the local network.
    virtual bool IsLocal() const = 0;
    // Whether the wireless network is up.
    virtual bool IsWLanEnabled() const = 0;
    virtual void HandleIncomingMessages() = 0;
    // Client: false when the commands of the turn that starts at this tick
    // have not all arrived; the manager has then taken the tick back
    // (Game::TakeBackTick).
    virtual bool ClientCheckTurnStatus() = 0;
    // Takes the tick back (Game::TakeBackTick).
    virtual void DecrementFrameCounter() = 0;
    virtual void AttemptReconnect() = 0;
    // Host: whether the turn's commands may go out (it waits for clients
    // left behind).
    virtual bool ServerCheckTurnStatus() = 0;
    virtual void ServerSendCommands() = 0;
    virtual void ClientSendCommands() = 0;
    // Non-zero when the lobby connection was lost.
    virtual int UpdateLobbyConnectionStatus() = 0;

    // The match has run a tick (its state is that tick's end): after the
    // last tick of a turn the lockstep compares the state with the others'.
    virtual void OnTickSimulated() {}
    // Set once the devices no longer agree on the match (a differing state
    // or a command too late for its tick): the match ends.
    virtual bool IsOutOfSync() const { return false; }
    // A client running behind the turns it already holds catches up.
    virtual bool IsFastForward() const { return false; }

    // Ends the session: the quit message goes out and the transport forgets
    // its devices (the connection-lost screen).
    virtual void Disconnect() {}

    // The transport.
    virtual bool IsConnected() const = 0;
    // The Bluetooth transport keeps no wireless network.
    virtual bool IsBluetoothTransport() const = 0;
    // Set when the transport dropped its connection.
    virtual bool HasDroppedConnection() const = 0;
};
