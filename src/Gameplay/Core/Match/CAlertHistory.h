#pragma once

#include "Gameplay/Core/Entities/ManagedPtr.h"

#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"

class Entity;

// The kinds of notable events of the local player's side.
enum ALERT_EVENT_TYPE {
    ALERT_NONE = 0,
    ALERT_UNIT_SPAWNED = 1,
    ALERT_BUILDING_COMPLETE = 2,
    ALERT_RESEARCH_COMPLETE = 3,
    ALERT_FORCES_UNDER_ATTACK = 4,
    ALERT_BASE_UNDER_ATTACK = 5,
    ALERT_NODE_LOW = 6,
    ALERT_NODE_DEPLETED = 7,
    ALERT_ENERGY_LOW = 8,
    ALERT_ENERGY_DEPLETED = 9,
    ALERT_IDLE = 10,
    ALERT_TYPE_COUNT = 11
};

// One recorded alert; type ALERT_NONE marks an empty record.
struct SAlertEvent {
    int type = ALERT_NONE;
    // The unit or building concerned; empty when none.
    ManagedPtr<Entity> entity;
    // Match time (ms) when it was raised.
    int time = 0;
    // Where it happened, for an alert without an entity.
    quarn::core::vector3df position = quarn::core::vector3df(0.f, 0.f, 0.f);
};

// The local player's recent alerts, newest first, at most CAPACITY of them.
// It is this device's view: nothing of the synced state reads it but the
// spacing of the local player's own alerts, it is not saved and it is not
// part of the peer hash.
class CAlertHistory {
public:
    enum { CAPACITY = 40 };

    CAlertHistory();

    // Whether alerts of the type are taken; a type outside 0 to 10 never is.
    bool IsEnabled(int type) const;
    // Only types 1 to 10 can be switched; others are ignored.
    void SetEnabled(int type, bool on);

    // Stores the alert as entry 0, the oldest falling out of a full history,
    // and points the cursor at it. True when the history grew. The caller
    // has checked that the type is enabled.
    bool Record(const SAlertEvent& alert);
    // Of the valid entries of the type, the one with the greatest time above
    // 0 (the newer of equal times); an empty record when there is none.
    SAlertEvent GetMostRecentOfType(int type) const;
    // The entry at the cursor, which then moves one older, back to the
    // newest past the oldest; an empty record while the history is empty.
    SAlertEvent ToggleNext();
    // Drops every entry (releasing its handle); the switches stay.
    void Clear();

    int GetCount() const { return m_count; }
    int GetCursor() const { return m_cursor; }
    // Entry i, 0 the newest; i below GetCount().
    const SAlertEvent& GetEntry(int i) const { return m_alerts[i]; }

private:
    SAlertEvent m_alerts[CAPACITY];
    bool m_enabled[ALERT_TYPE_COUNT];
    int m_count;
    int m_cursor;
};
