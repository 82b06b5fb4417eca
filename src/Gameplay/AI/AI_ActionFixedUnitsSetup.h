#pragma once

#include "Gameplay/AI/AI_Action.h"

#include "quarn/core/vector3d.h"

#include <list>

// Remembers the player's starting units and their places (Start, keeping
// them with reservation code 11), sends an idle one that strayed more than
// 300 units back with an attack-move, and replaces a lost one by a free
// unit of its template or else by training one. It never ends.
class AI_ActionFixedUnitsSetup : public AI_Action {
public:
    // A saved game holds at most this many remembered units.
    enum { MAX_SAVED_SLOTS = 4096 };

    struct UnitSlot {
        int m_templateId = 0;
        quarn::core::vector3df m_position;
        ManagedPtr<Entity> m_holder;
        // The holder's id read from a save, until it is resolved.
        uint32_t m_loadedHolderId = 0;
    };

    int GetType() const override { return AI_ACTION_FIXED_UNITS_SETUP; }
    void Start() override;
    int Run() override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    void PostLoadResolvePointers() override;

    std::list<UnitSlot> m_unitSlots;

private:
    void SendBack(const ManagedPtr<Entity>& unit, const quarn::core::vector3df& to) const;
    void Replace(UnitSlot& slot);
};
