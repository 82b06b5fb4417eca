#pragma once

#include "quarn/core/quarnTypes.h"

class Command;

// What the commander needs of the lockstep multiplayer manager: the state
// of the session, the turn delay, the late-command record and the road of a
// command to the other players. Main thread.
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
};
