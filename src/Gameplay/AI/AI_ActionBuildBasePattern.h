#pragma once

#include "Gameplay/AI/AI_Action.h"

#include <vector>

// Keeps the skirmish base layout filled: an ordered list of building slots,
// each held by a building of its template (claim code 10) or by the worker
// putting one up; one building is ordered at a time, for the first open
// slot. It never ends.
class AI_ActionBuildBasePattern : public AI_Action {
public:
    // A pattern holds at most this many slots in a saved game.
    enum { MAX_SAVED_SLOTS = 1024 };

    struct BuildingSlot {
        // The base template, mapped to the player's race when used.
        int m_templateId = 0;
        ManagedPtr<Entity> m_holder;
        // The holder's id read from a save, until it is resolved.
        uint32_t m_loadedHolderId = 0;
    };

    int GetType() const override { return AI_ACTION_BUILD_BASE_PATTERN; }
    int Run() override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    void PostLoadResolvePointers() override;

    // Appends an open slot for the template.
    void AddBuildingToPattern(int templateId);

    std::vector<BuildingSlot> m_slots;

private:
    // Puts a holder into the open slot, or orders its building.
    void Fill(BuildingSlot& slot);
};
