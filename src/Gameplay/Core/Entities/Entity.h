#pragma once

#include "Gameplay/Core/Entities/ManagedPtr.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"

#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"

#include <cstddef>
#include <list>
#include <vector>

class Action;
class EntityManager;
class Game;
struct SpecialsProps;
struct UnitProps;
struct WeaponProps;

// Movement layers, an entity's m_layer.
enum E_MOVEMENT_LAYER {
    EML_GROUND = 0,
    EML_AIR = 1
};

// The kinds the entity manager sorts entities by. An entity may be of
// several; the manager takes the first that matches in this order.
enum E_ENTITY_KIND {
    EEK_OBJECTIVE = 0,
    EEK_ATTACKABLE_PROPS,
    EEK_RESOURCE,
    EEK_ENERGY_RESOURCE,
    EEK_BUILDING,
    EEK_UNIT,
    // Not sorted by: read by the terrain's placement checks.
    EEK_GATHERING_BUILDING,
    EEK_ENERGY_BUILDING,
    EEK_TURRET,
    EEK_WORKER,
    // The upgrade classes of weapons and armour.
    EEK_INFANTRY,
    EEK_VEHICLE,
    EEK_AIR,
    EEK_COUNT
};

// What a new entity starts with.
struct SEntitySpawn {
    // Bits (1 << E_ENTITY_KIND) of the kinds the entity is of.
    quarn::u32 kinds = 0;
    int ownerId = -1;
    quarn::core::vector3df position;
    float health = 100.f;
    // An E_MOVEMENT_LAYER.
    int layer = EML_GROUND;
    // Half the footprint, world units; with a template SetRadius decides.
    int halfSize = 0;
    // The unit template, when the entity has one (sight and faction reveal).
    const UnitProps* props = nullptr;
};

// One simulation object of a match: a unit, a building, a resource, an
// objective or a prop. Entities are owned by the entity manager and reached
// through handles; each holds a handle to itself, moved when it dies.
// Operations that read the match take the entity manager, which knows it.
class Entity {
public:
    // The id counter of entities made without an id; the first of a match
    // gets 16000. Reset whenever an entity manager is built.
    // Ids from files stay at or below MAX_ID, so that the counter, which
    // goes on past every id placed, never wraps.
    enum { FIRST_UNIQUE_ID = 16000, MAX_ID = 0x3FFFFFFF };
    static int s_uniqueId;
    // Advances the counter and returns the new id.
    static int NextUniqueId() { return ++s_uniqueId; }
    // Keeps the counter at or past an id given to an entity (a placed one):
    // ids handed out later never equal it.
    static void ReserveUniqueId(int id) {
        if (id > s_uniqueId)
            s_uniqueId = id;
    }

    enum { TILE_SIZE = 200, PART_COUNT = 4, AGGRESSION_TIME = 2000 };
    // GetCommandCooldown: the command is not available / not offered.
    enum { COOLDOWN_UNAVAILABLE = 101, COOLDOWN_NOT_OFFERED = 100 };
    // HasCommand compares the low 22 bits of an interface-event key; the
    // command panel shows this key while the entity is under construction.
    enum { EVENT_KEY_MASK = 0x3FFFFF, EVENT_KEY_CONSTRUCTION = 16 };
    // Job kinds of the production behaviour.
    enum { JOB_RESEARCH = 1, JOB_TRAINING = 2, JOB_BOTH = 3 };

    // id 0 takes a new id.
    explicit Entity(int id);
    ~Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;
    // Entities live in the live entity manager's pool (CEntityPool).
    static void* operator new(std::size_t bytes);
    static void operator delete(void* memory);
    // Construction in memory the caller holds, which the class forms above would hide.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    // Sets the template, layer, size, health and owner (registering the
    // entity in its owner's lists of the manager that made it), the special
    // behaviours, and links a refinery or energy building to its source.
    void Init(EntityManager& manager, const SEntitySpawn& spawn);
    // The turret and altitude behaviours the template asks for (time: the
    // turret's start time).
    void InitBehaviors(EntityManager& manager, quarn::u32 time);
    // The behaviour a special record of the kind gives (regeneration buff,
    // natural stealth, stealth detector); other kinds give none.
    void InitSpecials(EntityManager& manager, const SpecialsProps* special, int kind);
    // The kind bits of a template's categories (none before the category
    // names are read).
    static quarn::u32 KindsOfTemplate(const UnitProps& props);

    int GetId() const { return m_id; }
    bool IsOfKind(E_ENTITY_KIND kind) const { return (m_kinds >> kind) & 1u; }
    bool IsObjective() const { return IsOfKind(EEK_OBJECTIVE); }
    bool IsAttackableProps() const { return IsOfKind(EEK_ATTACKABLE_PROPS); }
    bool IsResource() const { return IsOfKind(EEK_RESOURCE); }
    bool IsEnergyResource() const { return IsOfKind(EEK_ENERGY_RESOURCE); }
    bool IsBuilding() const { return IsOfKind(EEK_BUILDING); }
    bool IsUnit() const { return IsOfKind(EEK_UNIT); }
    bool IsRefinery() const { return IsOfKind(EEK_GATHERING_BUILDING); }
    bool IsEnergyBuilding() const { return IsOfKind(EEK_ENERGY_BUILDING); }
    bool IsTurret() const { return IsOfKind(EEK_TURRET); }
    bool IsWorker() const { return IsOfKind(EEK_WORKER); }
    bool IsFighterUnit() const { return !IsWorker() && !IsTurret(); }
    // Whether the template is the one the database names for the unit type
    // (an E_UNIT_TYPE); false without a template or before the names are read.
    bool IsOfUnitType(int unitType) const;

    // Sight radius in tiles (the template's), 0 without a template.
    int GetSightRange() const;
    // Whether the template's faction is revealed to a vision slot.
    bool IsFactionRevealed(int slot) const;
    // Whether the other entity's owner regards this entity's owner as an
    // enemy; false when either has no owner in the match.
    bool IsEnemy(const Game& game, const ManagedPtr<Entity>& other) const;
    // Whether the player (by id / by index) regards this entity's owner as
    // an enemy; false for a player the match does not have.
    bool IsEnemyByPlayerId(const Game& game, int playerId) const;
    bool IsEnemyByIndex(const Game& game, int index) const;

    // Stores the fine cell of offsets from the terrain's minimum corner.
    void UpdateMicroTile(float x, float y);
    // Half size, radius and fine half size from the template's footprint
    // (tile size s, always 200): buildings reach to whole tiles.
    void SetRadius(float tileSize);
    // Buildings and resource fields move onto the tile grid (odd widths on
    // a tile centre, even ones on a corner); those and props then block
    // their footprint.
    void SnapToGrid(EntityManager& manager);
    // Health to the value; the maximum rises to it.
    void SetHealth(float health);
    quarn::core::vector2df GetPos2D() const { return quarn::core::vector2df(m_position.X, m_position.Y); }

    // Changes the owner, moving the entity between the owners' lists of its
    // manager; initial is set when the entity gets its first owner.
    void SetPlayer(EntityManager& manager, int playerId, bool initial);
    // The entity leaves the map: it is recorded in the terrain once more and
    // its sight disc taken off its vision slot (fields, props and objectives
    // give none).
    void ClearLastPosition(EntityManager& manager);
    // Changes a "Megamite" between its unit and building forms in place:
    // template, lists, footprint and orders change; id, radius, layer,
    // cooldowns and health stay.
    void TransformInto(EntityManager& manager, int templateIndex);

    // Puts an order on top of the stack / appends a behaviour; ownership
    // passes to the entity, which attaches the action to itself.
    void PushAction(Action* action);
    void PushBehavior(Action* action);
    // Type of the top order, 0 without orders.
    int GetActionType() const;
    // Whether the entity plays its death (its current order is the death).
    bool IsDying() const;
    // True for an empty stack and for one whose bottom order is idle.
    bool IsIdle() const;
    // The first order (from the top) / behaviour of the type, or null.
    Action* FindActionByType(int type) const;
    Action* FindBehaviorByType(int type) const;
    // The order below the given one; null for the bottom one or a stranger.
    Action* GetActionBelowMe(const Action* action) const;
    // Deletes the orders above the given one, top first; every order when
    // it is not on the stack.
    void DestroyStackAbove(const Action* action);
    // Deletes every order (top first) and forgets the target.
    void ResetActions();
    void ResetBehaviors();

    // One tick of dt ms: counters, aggression, animation, the orders from
    // the top, then the behaviours. False when the entity was destroyed
    // (by its manager, here or by anything it ran); the caller must not
    // touch it then.
    bool Update(EntityManager& manager, quarn::u32 dt);
    bool UpdateBehaviors(EntityManager& manager, quarn::u32 dt);
    void GrowTowerTop(EntityManager& manager);

    // Removes the entity from its manager's match and deletes it (at the
    // end of its own update when it is inside it).
    void DestroyEntity(EntityManager& manager);

    // The cooldown counter of the command's slot (ms, writable); null when
    // the template gives the command no slot.
    int* Cooldown(int command);
    // Percent of the command's cooldown still to run (0 to 100),
    // COOLDOWN_NOT_OFFERED when the entity does not offer it, or
    // COOLDOWN_UNAVAILABLE when it cannot be used now (not enabled, an
    // upgrade missing, nothing to research or train). Finding the research or
    // training may create the production behaviour.
    int GetCommandCooldown(const Game& game, int command);
    // Whether the entity offers the command (template index) under the
    // interface-event key (0 = any key): a global command, the template's own
    // event, or an event of one of its categories.
    bool HasCommand(const Game& game, int command, quarn::u32 key) const;
    // The first production behaviour sharing a bit with the job kind; with
    // create, one is made through the match's host when there is none.
    Action* FindTrainingResearchBehavior(const Game& game, int jobKind, bool create);

    // Movement. A go-to (ground) or a straight no-collision move (air) to
    // the point: pushed on the stack, or else attached and put into the
    // caller's slot (whose old order is deleted). False only for a point
    // outside the map; an ignored entity gets no order.
    bool IssueMoveAction(EntityManager& manager, const quarn::core::vector2df& point, bool push, Action** slot);
    // Accelerates towards the template's top speed and returns the distance
    // to move in this tick of dt ms.
    float UpdateSpeed(const Game& game, quarn::u32 dt);

    // Construction and resources. Counts the construction down by dt ms and
    // adds the hit points built meanwhile.
    void UpdateConstruction(EntityManager& manager, int dt);
    float GetConstructionTimeRatio() const;
    // The command panel's event key: EVENT_KEY_CONSTRUCTION while building, else 0.
    int GetDefaultInterfaceEventType() const;
    // Links a refinery (energy building) and the first mineral field (energy
    // resource) of the manager within 200 units, both ways; the field, or
    // null when the entity is of another kind, already linked, or none is near.
    ManagedPtr<Entity> AttachMineral(EntityManager& manager);
    ManagedPtr<Entity> AttachEnergy(EntityManager& manager);
    bool HasAttachedMineral() const;
    // Length of the life bar: a refinery's and an energy building's follow
    // their capacity, any other's is the template's graphics record's (0
    // without one).
    int GetLifebarSize() const;

    // Combat. The weapon of the template that hits a movement layer (a
    // "Hellbreaker" needs its owner's upgrade 3 for its second weapon).
    const WeaponProps* GetUsedWeapon(const Game& game, int layer) const;
    // Ranges (tiles) of the weapons for ground and air targets; an output no
    // weapon sets keeps the caller's value.
    void CheckAttackLayers(int& ground, int& air) const;
    bool TargetIsInRange(const Entity& target, float rangeTiles) const;
    // Damage this entity takes from one hit of the attacker (0 when the
    // attacker is gone or cannot reach this layer, else at least 1).
    int ComputeDamage(const Game& game, const ManagedPtr<Entity>& attacker) const;
    // One hit: fixed damage (0 = computed) times factor. False when it killed
    // the entity; the death order (made by the match's host) then runs.
    bool DamageEntity(EntityManager& manager, int killerId, const ManagedPtr<Entity>& attacker, int fixedDamage,
                      float factor);
    void SetLastAggressor(const Game& game, const ManagedPtr<Entity>& attacker);
    // The nearest enemy unit / building in weapon range and within the
    // search reach (5 to 10 tiles); either may be null.
    void FindEnemyTargetUnit(const Game& game, ManagedPtr<Entity>& inRange, ManagedPtr<Entity>& inSearch) const;
    void FindEnemyTargetBuilding(const Game& game, ManagedPtr<Entity>& inRange, ManagedPtr<Entity>& inSearch) const;
    // Appends enemy units, then buildings, in weapon range until the list
    // holds max; the excluded entity is skipped.
    void FindMoreTargetUnits(const Game& game, std::list<ManagedPtr<Entity>>& list, int max,
                             const ManagedPtr<Entity>& excluded) const;
    // The next exit of weapon 1 (w = 1) or 2, cycling 2, 3 … exitCount, 1.
    int GetNextProjectileExit(int weapon);
    void SetDirectionToTarget(const quarn::core::vector3df& direction);
    void SetDirectionToTarget(const Entity& target);
    // False when the step to the point enters the other ground unit's fine
    // box while this entity is not already inside it.
    bool CheckEntityUnitCollisionsWithUnit(const quarn::core::vector2df& point, const Entity& other,
                                           float minX, float minY) const;

    // Animation: plays a clip of the kind (drawn from the match's
    // generator); false when none was chosen or idle was queued behind an
    // attack clip.
    bool SetAnim(EntityManager& manager, int kind, bool loop, bool interruptible, bool sound);
    void UpdateAnim(EntityManager& manager, quarn::u32 dt);
    bool IsCurrentAnimFinished() const;
    float GetCurrentAnimSpeedFactor() const;
    // Sounds go through the manager's sound requests, if it has any.
    void PlayAttackSound(EntityManager& manager, int kind, bool end, bool play);
    void PauseAttackSound(EntityManager& manager);
    void ResumeAttackSound(EntityManager& manager);
    // A voice event; ignored while the previous one still plays.
    void PlaySound(EntityManager& manager, const char* name);
    // The selection marker blinks from now (the application's frame time).
    void StartBlinkSelection();

    int m_id;
    quarn::u8 m_faceWeaponDir;
    // Set while a jump or drop-down carries the entity through the air.
    quarn::u8 m_jumping;
    // Index in this tick's ground-unit snapshot.
    int m_snapshotIndex;
    quarn::u8 m_flag0;
    int m_targetId;
    int m_highlighted;
    int m_aiWord1;
    int m_aiWord2;
    // Capacity level n: room for 2n + 3 gatherers (refinery) or n + 2.
    int m_gatherCapacity;
    // ms to the next shot; may go below 0.
    int m_weaponCooldown;
    int m_attackPause;
    // The local player may see the entity (the fog update writes it).
    quarn::u8 m_visible;
    quarn::core::vector2df m_partDirections[PART_COUNT];
    int m_playerId;
    // ms left per cooldown slot.
    std::vector<int> m_cooldowns;
    quarn::u32 m_kinds;
    quarn::core::vector3df m_direction;
    quarn::core::vector3df m_weaponDirection;
    quarn::core::vector3df m_position;
    // ms the aggressor links are still kept.
    int m_aggressionTimer;
    quarn::u8 m_busy;
    quarn::u8 m_invincible;
    // Target searches skip the entity, move orders are refused.
    quarn::u8 m_ignored;
    // Kept out of sight by an animation order.
    quarn::u8 m_hidden;
    quarn::u8 m_blocked;
    float m_health;
    float m_maxHealth;
    int m_regenTimer;
    quarn::u8 m_actionByte;
    quarn::u8 m_stealthed;
    float m_stealthProgress;
    int m_stealthValue;
    quarn::u8 m_holdPosition;
    // An E_MOVEMENT_LAYER.
    int m_layer;
    int m_armorBonus;
    int m_damageBonus;
    // Animation: clip id (-1 none), queued kind (-1 none), ms into the clip,
    // index of the clip in its kind's set.
    int m_clipId;
    int m_queuedAnim;
    int m_animTime;
    int m_clipIndex;
    // Half the footprint in world units, the collision and range radius,
    // and the half footprint in fine cells.
    int m_halfSize;
    float m_radius;
    int m_microHalfSize;
    // Fine cell counted from the terrain's minimum corner.
    int m_microX;
    int m_microY;
    // ms of construction still to run; 0 complete.
    int m_constructionLeft;
    // The health, truncated, of each worker locked inside: the builder of a
    // building under construction, the workers of a gathering or energy
    // building. A released worker comes out with it.
    std::vector<int> m_storedWorkerHealth;
    std::vector<int>& StoredWorkerHealth() { return m_storedWorkerHealth; }
    const std::vector<int>& StoredWorkerHealth() const { return m_storedWorkerHealth; }
    // (-1, -1, -1) none.
    quarn::core::vector3df m_rallyPoint;
    float m_speed;
    int m_reloadBonus;
    int m_speedBonus;
    int m_exitCounter1;
    int m_exitCounter2;
    // The template the entity is to become.
    int m_pendingType;
    quarn::u8 m_beingRepaired;
    quarn::u8 m_animLoop;
    quarn::u8 m_queuedAnimLoop;
    quarn::u8 m_attackAnimInterruptible;
    // Tile whose sight disc was last applied, -1 none.
    int m_visionTile;
    // Current E_ANIM_BASICS kind, -1 none.
    int m_anim;
    quarn::u32 m_blinkStart;
    // Sound handles of the entity's sound requests, 0 none.
    int m_attackSound;
    int m_sound;
    ManagedPtr<Entity> m_lastAggressor;
    ManagedPtr<Entity> m_assistTarget;
    ManagedPtr<Entity> m_attached;
    ManagedPtr<Entity> m_rallyEntity;
    // Order stack: the front is the current order.
    std::list<Action*> m_actions;
    std::list<Action*> m_behaviors;
    const SAnimDescriptor* m_animDescriptor;
    ManagedPtr<Entity> m_self;
    const UnitProps* m_props;
};
