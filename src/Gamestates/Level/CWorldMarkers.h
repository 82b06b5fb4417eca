#pragma once

#include "quarn/core/line3d.h"
#include "quarn/core/vector3d.h"

#include <vector>

class CGameObject;
class CLevel;
class Entity;
class Game;

// The level's markers in the world, kept from the presentation side: the
// tap markers that confirm a ground order, the two patrol flags of the
// first selected unit, the area-of-effect target while one is being
// chosen, the rally-point and resource-flow markers of the selected
// buildings, and the repair animations on the visible entities under
// repair. Each frame reads the match (selection, entities, the cursor's
// target area) and shows the level's interface objects and pooled
// elements accordingly; nothing here is read by a logic tick, so the
// match's state is the same with or without it. The marker objects are
// the ones the level loader made (click target A and B, the area target,
// two patrol flags, the rally target, in that order); a level without
// them shows no such marker. Main thread.
class CWorldMarkers {
public:
    enum {
        CLICK_TARGET_A = 0,
        CLICK_TARGET_B,
        AOE_TARGET,
        PATROL_FLAG_FIRST,
        PATROL_FLAG_SECOND,
        RALLY_TARGET,
        INTERFACE_OBJECT_COUNT
    };
    enum { MARKER_LAYER = -20000, RALLY_LAYER = -15000 };
    enum { REPAIR_POOL = 5, RALLY_POOL = 28, REFINERY_FLOW_POOL = 29, ENERGY_FLOW_POOL = 30, REPAIR_SLOTS = 20 };
    enum { PATROL_FLAG_LIFT = 200, AOE_LIFT = 20, RALLY_LIFT = 25 };
    // A tap marker whose model has no "click" clip stays this long (frame
    // time, ms): without a clip there is no end to wait for.
    enum { PLAIN_MARKER_MS = 600 };

    CWorldMarkers() = default;
    CWorldMarkers(const CWorldMarkers&) = delete;
    CWorldMarkers& operator=(const CWorldMarkers&) = delete;

    // The frame's markers of the current level (nothing without a level or
    // on the menu level): click targets, patrol flags, area target, rally
    // and flow markers, repair animations. dt: the frame's ms.
    void Update(CLevel* level, const Game* game, float dt);
    // The tap marker of the type (0: A, 1: B) at the point on the ground.
    void RestartClickTarget(CLevel& level, const Game& game, quarn::core::vector3df point, int type);

    void UpdateClickTargets(CLevel& level, int dt);
    void UpdatePatrolFlags(CLevel& level, const Game& game);
    void UpdateAOETarget(CLevel& level, bool show, quarn::core::vector3df point);
    void UpdateRallyTargets(CLevel& level, const Game& game);
    void UpdateRepairAnims(CLevel& level, const Game& game);

    // Hit effects, from the level's effect pools. A lifetime in ms (-1:
    // until the element's clip ends, its loop turned off; 0: until given
    // back). Null when nothing is shown.
    enum { SHOOT_EFFECT_LIFT = 100, SHOOT_EFFECT_BUILDING_LIFT = 200 };
    static CGameObject* StartShootEffectAtPos(CLevel& level, int pool, const quarn::core::vector3df& at, int lifetime);
    // Where the effect of a shot from source on target stands: short of the
    // target by its radius (half way when the radius is the longer),
    // raised, and raised further on a building. False at zero distance.
    static bool ShootEffectPosition(const Entity& source, const Entity& target, quarn::core::vector3df& at);
    // The pool's effect of a shot on a target the local player sees (pools
    // below 1 show nothing).
    static CGameObject* StartShootEffect(CLevel& level, int pool, const Entity& source, const Entity& target,
                                         int lifetime);
    // The same for the entity ids, the pool from the database's table of
    // the two templates; nothing on the fixed-function renderer.
    static CGameObject* StartShootEffect(CLevel& level, const Game& game, int sourceId, int targetId, int lifetime);

    // A rally or flow marker of a selected entity.
    struct SRallyRecord {
        int entityId;
        CGameObject* marker;
        int pool;
        bool seen;
    };
    const std::vector<SRallyRecord>& GetRallyRecords() const { return m_rally; }
    // From each shown rally marker's building to its point, both raised.
    const std::vector<quarn::core::line3df>& GetRallyLines() const { return m_rallyLines; }
    CGameObject* GetRepairSlot(int slot) const { return slot >= 0 && slot < REPAIR_SLOTS ? m_repair[slot] : nullptr; }
    // The element is one the pool has handed out and not taken back.
    // Compares addresses only, so an element kept from a level that has
    // gone (another one may stand at the same place) is never touched.
    static bool IsHandedOut(const CLevel& level, int poolType, const CGameObject* element);
    // The interface object of the index; null when the level has none.
    static CGameObject* InterfaceObject(const CLevel& level, int index);

    // Forgets the level's objects (they go with it) without touching them.
    void Forget();

private:
    // A new level: its markers start hidden, nothing of the last is kept.
    void bind(CLevel& level);
    void freeRally(CLevel& level, size_t index);

    const CLevel* m_level = nullptr;
    // ms a tap marker without a clip has still to show, per click target.
    int m_plainLeft[2] = {0, 0};
    std::vector<SRallyRecord> m_rally;
    std::vector<quarn::core::line3df> m_rallyLines;
    CGameObject* m_repair[REPAIR_SLOTS] = {};
};
