#pragma once

#include "quarn/core/quarnTypes.h"

#include <string>
#include <vector>

// What the lockstep manager needs of the match it keeps in step: the tick
// count, holding a tick, the road of a received command into the
// commander, the players leaving, and the state to compare and dump. The
// running game's is CGameLockstepMatch; tests give a small match of their
// own. Main thread.
class ILockstepMatch {
public:
    virtual ~ILockstepMatch() {}

    // Ticks completed (the frame counter f; the tick being simulated is f).
    virtual int GetTickCount() const = 0;
    // Holds the current tick: the tick loop neither counts it nor keeps the
    // rest of the time it accumulated.
    virtual void TakeBackTick() = 0;

    struct SReceived {
        int playerId = -1;
        // The command's name, for the log.
        std::string name;
    };
    // Reads one serialised command of a commands message. A host passes the
    // execution time it gives it (stamp > 0) and the player whose device
    // sent it: a record of another player is refused; the stamped record is
    // then written to relay, the form the host sends on. A client passes
    // stamp 0 and sender -1 and the command keeps the host's time. Accepted
    // commands go to the commander as network input. False, logged, when
    // the record is refused.
    virtual bool ReceiveCommand(const quarn::u8* record, int length, int senderPlayerId, quarn::u32 stamp,
                                std::vector<quarn::u8>& relay, SReceived& received) = 0;
    // The match's random seed: the host's goes to its clients' matches.
    virtual quarn::s32 GetSeed() const = 0;
    virtual void SetSeed(quarn::s32 seed) = 0;
    // The player with this id has left the match.
    virtual void PlayerQuit(int playerId) = 0;

    // The state every peer must agree on after a turn, and its named dump.
    virtual quarn::u64 StateHash() const = 0;
    virtual std::string StateDump() const = 0;
};
