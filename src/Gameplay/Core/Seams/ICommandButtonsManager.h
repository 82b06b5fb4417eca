#pragma once

// The command-button panel of the heads-up display, owned by the match.
class ICommandButtonsManager {
public:
    virtual ~ICommandButtonsManager() {}

    // Rebuilds the buttons for the current selection.
    virtual void Refresh(bool force) = 0;
    // The command cursor entered or left a mode: the slot whose command
    // uses cursorMode shows as held while on.
    virtual void SetCommandButtonEnabled(int cursorMode, bool on) { (void)cursorMode, (void)on; }
};
