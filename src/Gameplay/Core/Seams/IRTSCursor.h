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
    // What a saved game keeps of it: the interface mask a panel put away
    // when it opened, 0 while no panel is open.
    virtual int GetSavedInterfaceState() const { return 0; }
    // A game saved with a panel open: the interface the panel put away
    // comes back (the panel itself is not restored).
    virtual void RestoreSavedInterface(int state) { (void)state; }
};
