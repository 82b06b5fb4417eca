#pragma once

#include "quarn/core/vector3d.h"

#include <functional>
#include <memory>
#include <vector>

class CSprite;
class CSpriteInstance;

// The minimap's pings: slots that play an animation of the interface sheet
// (its index is the ping type: green 0, red 1, white 2) once, then wait
// their repeat delay and play again, as many times as asked (forever for 0
// or less). A ping may follow a level object, and stops when it is gone.
// Slots are reused and never shrink; the first is there from the start.
// The minimap widget draws the active ones. Main thread.
class CMinimapPings {
public:
    enum E_PING_TYPE { PING_GREEN = 0, PING_RED = 1, PING_WHITE = 2 };

    struct MINIMAP_PING {
        std::unique_ptr<CSpriteInstance> animation;
        bool active = false;
        int followedId = 0; // 0: none
        quarn::core::vector3df position;
        int countdown = 0;   // ms
        int repeatDelay = 0; // ms
        int repeats = 0;     // 0 or less: unlimited
    };

    // The position of a way point / level object with the id; false when
    // there is none.
    typedef std::function<bool(int, quarn::core::vector3df&)> TLookup;

    // sheet: the interface sheet the pings play from (not owned, may be null).
    explicit CMinimapPings(CSprite* sheet = nullptr);
    ~CMinimapPings();

    void SetSheet(CSprite* sheet) { m_sheet = sheet; }
    void SetLookups(TLookup wayPoints, TLookup objects);

    // A ping at the id's way point or object (id -1: at the position);
    // the slot index, or -1 (logged) when no way point or object has the id.
    int AddMinimapPing(int id, const quarn::core::vector3df& position, int type, int repeatDelay, int startDelay,
                       int repeats);
    // The ping of a slot stops and plays no more (a slot that does not
    // exist: nothing); -1 stops every slot.
    void StopMinimapPing(int slot);
    // A free slot, growing the slots by an empty one when none is free.
    int FindEmptyMinimapPing();
    // One interface update of frameMs.
    void Update(int frameMs);

    const std::vector<MINIMAP_PING>& GetPings() const { return m_pings; }

private:
    CSprite* m_sheet;
    TLookup m_wayPoints, m_objects;
    std::vector<MINIMAP_PING> m_pings;
};
