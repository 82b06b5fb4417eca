#pragma once

// The command-button panel of the heads-up display, owned by the match.
class ICommandButtonsManager {
public:
    virtual ~ICommandButtonsManager() {}

    // Rebuilds the buttons for the current selection.
    virtual void Refresh(bool force) = 0;
};
