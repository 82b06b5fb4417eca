#pragma once

class IStateSink;
class RTSStream;

// One computer player, owned by the match in the slot of its player id.
class IAIExecutor {
public:
    virtual ~IAIExecutor() {}

    // Runs the computer player's actions once (each tick).
    virtual void Update() = 0;
    // Writes the computer player's whole state, its record in a saved game.
    virtual void Save(RTSStream& out) const = 0;
    // Reads a record written by Save into a computer player just made for
    // loading; false, with a line logged, when the record is damaged.
    virtual bool Load(RTSStream& in) = 0;
    // Turns the entity ids that Load read back into handles, once every
    // entity of the saved game has been read.
    virtual void PostLoadResolvePointers() = 0;
    // The computer player's part of the saved game's continuation block:
    // what its record leaves out but its next ticks read. Read after the
    // whole saved game, handles resolved; false, with a line logged, when
    // it does not match the record. Nothing by default.
    virtual void WriteContinuation(RTSStream& out) const { (void)out; }
    virtual bool ReadContinuation(RTSStream& in) {
        (void)in;
        return true;
    }
    // What its next ticks read, for the match's state hash and dump.
    virtual void VisitState(IStateSink& sink) const { (void)sink; }
};
