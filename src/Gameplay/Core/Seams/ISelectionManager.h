#pragma once

class EntityList;

// The local player's unit selection, owned by the match.
class ISelectionManager {
public:
    virtual ~ISelectionManager() {}

    // Makes a player's selection list the current selection; the list is
    // kept alive by its player.
    virtual void SetCurrentSelection(EntityList* list) = 0;
    // The current selection, or null before one was set.
    virtual EntityList* GetCurrentSelection() const = 0;
};
