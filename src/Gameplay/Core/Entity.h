#pragma once

#include "Gameplay/Core/ManagedPtr.h"

#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"

#include <list>

class Action;
class EntityManager;
class Game;
struct UnitProps;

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
    // Half the footprint, world units.
    int halfSize = 0;
    // The unit template, when the entity has one (sight and faction reveal).
    const UnitProps* props = nullptr;
};

// One simulation object of a match: a unit, a building, a resource, an
// objective or a prop. Entities are owned by the entity manager and reached
// through handles; each holds a handle to itself, moved when it dies.
class Entity {
public:
    // The id counter of entities made without an id; the first of a match
    // gets 16000. Reset whenever an entity manager is built.
    enum { FIRST_UNIQUE_ID = 16000 };
    static int s_uniqueId;
    // Advances the counter and returns the new id.
    static int NextUniqueId() { return ++s_uniqueId; }

    // id 0 takes a new id.
    explicit Entity(int id);
    ~Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    // Sets the health and the owner (registering the entity in its owner's
    // lists of the manager that made it).
    void Init(EntityManager& manager, const SEntitySpawn& spawn);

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

    // Stores the fine cell of offsets from the terrain's minimum corner.
    void UpdateMicroTile(float x, float y);

    // Changes the owner, moving the entity between the owners' lists of its
    // manager; initial is set when the entity gets its first owner.
    void SetPlayer(EntityManager& manager, int playerId, bool initial);

    // Puts an order on top of the stack / appends a behaviour; ownership
    // passes to the entity, which attaches the action to itself.
    void PushAction(Action* action);
    void PushBehavior(Action* action);
    // Type of the top order, 0 without orders.
    int GetActionType() const;
    // Deletes every order (top first) and forgets the target.
    void ResetActions();
    void ResetBehaviors();

    // One tick of dt ms: the orders from the top, then the behaviours.
    // False when the entity was destroyed (by its manager); the caller must
    // not touch it then.
    bool Update(EntityManager& manager, quarn::u32 dt);
    bool UpdateBehaviors(EntityManager& manager, quarn::u32 dt);

    // Removes the entity from its manager's match and deletes it.
    void DestroyEntity(EntityManager& manager);

    int m_id;
    int m_targetId;
    int m_playerId;
    quarn::u32 m_kinds;
    float m_health;
    float m_maxHealth;
    quarn::core::vector3df m_direction;
    quarn::core::vector3df m_position;
    // Set while a jump or drop-down carries the entity through the air.
    quarn::u8 m_jumping;
    // Index in this tick's ground-unit snapshot.
    int m_snapshotIndex;
    // The local player may see the entity (the fog update writes it).
    quarn::u8 m_visible;
    // Kept out of sight by an animation order.
    quarn::u8 m_hidden;
    // An E_MOVEMENT_LAYER.
    int m_layer;
    // Half the footprint in world units, and in fine cells.
    int m_halfSize;
    int m_microHalfSize;
    // Fine cell counted from the terrain's minimum corner.
    int m_microX;
    int m_microY;
    // Tile whose sight disc was last applied, -1 none.
    int m_visionTile;
    const UnitProps* m_props;
    ManagedPtr<Entity> m_lastAggressor;
    // Order stack: the front is the current order.
    std::list<Action*> m_actions;
    std::list<Action*> m_behaviors;
    ManagedPtr<Entity> m_self;
};
