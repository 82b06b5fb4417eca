#pragma once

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
};
