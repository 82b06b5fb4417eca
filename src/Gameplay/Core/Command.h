#pragma once

// A gameplay change scheduled on a tick. Commands are deleted through this
// destructor; the commander copies the ones it is given.
class Command {
public:
    virtual ~Command() {}

    // The command's name, in static storage (it outlives the command).
    virtual const char* GetName() const = 0;
};
