#pragma once

#include "quarn/core/vector3d.h"

// A gameplay change scheduled on a tick. Commands are deleted through this
// destructor; the commander copies the ones it is given.
class Command {
public:
    virtual ~Command() {}

    // The command's name, in static storage (it outlives the command).
    virtual const char* GetName() const = 0;
    // The player the command runs for.
    virtual void SetPlayerId(int playerId) = 0;
    // Writable parameter slots, as an integer or as a position; null when
    // the command has no parameter at the index.
    virtual int* IntValue(int index) = 0;
    virtual quarn::core::vector3df* PositionValue(int index) = 0;
};
