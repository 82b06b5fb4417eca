#pragma once

// The command cursor of the local player, owned by the match.
class IRTSCursor {
public:
    virtual ~IRTSCursor() {}

    // Back to the default cursor mode.
    virtual void Reset() = 0;
    // Reloads the unit-icon sprite sheet (after the local player changed).
    virtual void Reload() = 0;
    // Sets the mode it is in again, so that it follows buttons that moved.
    virtual void ReenterMode() = 0;
};
