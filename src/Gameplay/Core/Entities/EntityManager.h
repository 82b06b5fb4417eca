#pragma once

#include "Gameplay/Core/Entities/CAnimDescriptorTable.h"
#include "Gameplay/Core/Entities/CEntityPool.h"
#include "Gameplay/Core/Entities/CHandleList.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/ManagedPtr.h"
#include "Gameplay/Core/Entities/Manager.h"

#include "quarn/core/quarnTypes.h"

#include <map>
#include <vector>

class Game;
class RTSStream;
class IEntitySounds;

extern template class Manager<Entity>;

// Owner of every entity of a match. It keeps them in lists by kind and by
// owner, finds them by id, runs their per-tick update and keeps dying
// entities on a dead list where handles made while they lived no longer
// reach them.
//
// The entities' storage is the pool base, listed first so that it is built
// before the slot table and outlives it: the table deletes the entities
// still in its slots when it goes.
class EntityManager : private CEntityPool, public Manager<Entity> {
public:
    typedef CHandleList HandleList;

    enum { SNAPSHOT_SIZE = 512 };

    // The live entities by id, read in ascending id order like a std::map
    // (entries give .first, the id, and .second, the handle). Ids are handed
    // out in sequence from Entity::FIRST_UNIQUE_ID, so those within
    // DENSE_IDS of it sit in a table indexed by the id; any other id (one
    // kept from a save or placed by a level) goes to a sorted map, so a
    // stray id costs one node, not a table reaching it.
    class CIdMap {
    public:
        enum { DENSE_IDS = 1 << 20 };
        typedef std::map<int, ManagedPtr<Entity>> SparseMap;
        typedef std::pair<int, const ManagedPtr<Entity>&> Entry;

        class const_iterator {
        public:
            Entry operator*() const;
            const_iterator& operator++();
            bool operator!=(const const_iterator& other) const {
                return m_sparse != other.m_sparse || m_dense != other.m_dense;
            }
            bool operator==(const const_iterator& other) const { return !(*this != other); }

        private:
            friend class CIdMap;
            const_iterator(const CIdMap& map, SparseMap::const_iterator sparse, size_t dense);
            // Steps over empty table entries, then on to the ids above the table.
            void Settle();

            const CIdMap* m_map;
            SparseMap::const_iterator m_sparse;
            // Index in the table while the ids below it are done and the
            // ids above it not begun; the table's size otherwise.
            size_t m_dense;
        };

        CIdMap() : m_count(0) {}
        // The handle of the id, or null when no entity has it.
        // Inline: the tick finds entities by id all the time.
        const ManagedPtr<Entity>* Find(int id) const {
            if (IsDense(id)) {
                const size_t index = (size_t)(id - Entity::FIRST_UNIQUE_ID);
                return index < m_dense.size() && !m_dense[index].IsNull() ? &m_dense[index] : nullptr;
            }
            return FindSparse(id);
        }
        void Set(int id, const ManagedPtr<Entity>& handle);
        void Erase(int id);
        void Clear();
        size_t size() const { return m_count; }
        bool empty() const { return m_count == 0; }
        const_iterator begin() const;
        const_iterator end() const;

    private:
        const ManagedPtr<Entity>* FindSparse(int id) const;
        static bool IsDense(int id) { return id >= Entity::FIRST_UNIQUE_ID && id - Entity::FIRST_UNIQUE_ID < DENSE_IDS; }

        std::vector<ManagedPtr<Entity>> m_dense;
        SparseMap m_sparse;
        size_t m_count;
    };

    // Open while code walks entity lists and may remove entities as it goes:
    // removal then leaves a null entry, erased when the last walk closes.
    // The tick holds one for its whole pass.
    class CListWalk {
    public:
        explicit CListWalk(EntityManager& manager);
        ~CListWalk();
        CListWalk(const CListWalk&) = delete;
        CListWalk& operator=(const CListWalk&) = delete;

    private:
        EntityManager& m_manager;
    };

    // The manager of the match's entities; the match's players own the owner
    // lists it keeps, and its tick reads the match's terrain, level and
    // generator. Without a match (null) entities have no owner lists and the
    // tick moves nobody. Also sets the id counter back, so that the first new
    // entity gets 16000.
    explicit EntityManager(Game* match);
    ~EntityManager() override;

    // A new entity; id 0 takes the next new id, any other id is kept (and
    // leaves the counter alone).
    ManagedPtr<Entity> CreateEntity(int id, const SEntitySpawn& spawn);
    // Registers an entity in the containers: a live or new one in its kind
    // list, the creation list (unless loaded) and the id map; every one in
    // the update list.
    ManagedPtr<Entity> InitVectors(const ManagedPtr<Entity>& handle, bool loaded, bool alive);

    // The saved-game section (EntityManagerSave.cpp): the live entities, the
    // dead ones, then the id counter. Load empties the manager first (the
    // entities' scene objects go back to the level), reads every record,
    // re-links the entities' handles among the entities read and restores
    // the counter. False, with one line naming the entity and the field,
    // when the section is damaged; the manager then holds only part of it.
    void Save(RTSStream& out) const;
    bool Load(RTSStream& in);
    // The entities' part of the continuation block, after the saved game's
    // last binding row: per entity of the section, in its order, the id and
    // its snapshot index (its place in the match's snapshot of ground units)
    // and its orders' and behaviours' continuation chains, then the last spawn's
    // entity and rally entity. Read after Load, into
    // the entities it built; false, with a line, when the block does not
    // match them.
    void SaveContinuation(RTSStream& out) const;
    bool LoadContinuation(RTSStream& in);

    // The unit or building lists of the manager and of the owner.
    void AddToLists(const ManagedPtr<Entity>& handle);
    void RemoveFromLists(const ManagedPtr<Entity>& handle);
    // Moves the entity between its owners' unit or building lists after an
    // owner change; previousOwner -1 is none.
    void UpdateEntityLists(const ManagedPtr<Entity>& handle, int previousOwner);

    // Takes a live entity out of every live container.
    void RemoveEntityFromVectors(const ManagedPtr<Entity>& handle);
    // Moves a dying entity to a new slot on the dead list, so that every
    // handle made while it lived yields null; returns the new handle.
    ManagedPtr<Entity> MoveToDeadList(const ManagedPtr<Entity>& handle);
    // Deletes a live or dead entity; false (and nothing changed) when no
    // entity has the id.
    bool RemoveEntity(int id);
    void RemoveAllEntities();

    // Brackets one entity's own update: a removal of that entity inside it
    // takes it off every list at once but deletes it only at the end.
    // EndEntityUpdate returns false when the entity was deleted then; pass
    // it what BeginEntityUpdate returned.
    Entity* BeginEntityUpdate(Entity* entity);
    bool EndEntityUpdate(Entity* outer);
    // Whether the entity in its own update has been removed.
    bool IsUpdatingEntityRemoved() const { return m_updatingRemoved; }

    // The live entity with the id, or the null handle.
    ManagedPtr<Entity> FindEntity(int id) const {
        const ManagedPtr<Entity>* found = m_entityMap.Find(id);
        return found ? *found : ManagedPtr<Entity>();
    }
    // The first dead entity with the id, or the null handle.
    ManagedPtr<Entity> FindDeadEntity(int id) const;

    // A player's unit or building list; an empty list for an id that names
    // no player (ids come from commands and scripts).
    const HandleList& GetPlayerUnitsById(int playerId) const;
    const HandleList& GetPlayerBuildingsById(int playerId) const;
    // The index must name a player.
    HandleList& GetPlayerUnitsByIndex(int index) const;
    HandleList& GetPlayerBuildingsByIndex(int index) const;

    // One tick of dt ms for every entity, live and dead; then, with a
    // terrain, stuck ground units are moved off blocked tiles and flyers
    // separated; entries of entities deleted meanwhile are pruned at the end.
    void Update(quarn::u32 dt);

    // Replaces the entity by a new one of the template (an index of the
    // template table) that takes over its id, owner, place, facing, health
    // (truncated), cooldowns, selection, orders and behaviours (but the
    // altitude, buff and stealth behaviours, which the new template sets up
    // itself). A template that does not exist is refused with a log line and
    // the entity's pending type is set back to its own.
    void TransformEntityIntoNewEntity(const ManagedPtr<Entity>& handle, int templateIndex);

    // Links every building to its field or energy source (once the level has
    // loaded, when fields placed after their building are in).
    void AttachAllMinerals();

    // The containers, read only: they change through the operations above.
    // Every live entity in creation order; by id; the kind lists; the dead
    // list; and every entity that gets the tick (handles of deleted ones
    // until the next prune).
    const HandleList& GetEntities() const { return m_entities; }
    const CIdMap& GetEntityMap() const { return m_entityMap; }
    const HandleList& GetResources() const { return m_resources; }
    const HandleList& GetEnergyResources() const { return m_energyResources; }
    const HandleList& GetUnits() const { return m_units; }
    const HandleList& GetBuildings() const { return m_buildings; }
    const HandleList& GetDeadEntities() const { return m_deadEntities; }
    const HandleList& GetUpdateList() const { return m_updateList; }

    // The ground unit at each index of the match's per-tick unit snapshot.
    const ManagedPtr<Entity>& GetSnapshotHandle(int index) const;
    void SetSnapshotHandle(int index, const ManagedPtr<Entity>& handle);

    // The match, null for a manager on its own.
    Game* GetMatch() const { return m_match; }
    // Where entities send their sound requests; null (the default) for none.
    IEntitySounds* GetSounds() const { return m_sounds; }
    void SetSounds(IEntitySounds* sounds) { m_sounds = sounds; }
    // The match's animation descriptors (Init gives each entity its pair's).
    CAnimDescriptorTable& GetAnimDescriptors() { return m_animDescriptors; }
    const CAnimDescriptorTable& GetAnimDescriptors() const { return m_animDescriptors; }

    ManagedPtr<Entity> m_lastSpawned;
    ManagedPtr<Entity> m_spawnRallyEntity;

private:
    // Ground units carrying out an order on a blocked tile get a
    // no-collision move to the nearest free tile.
    void UnstickGroundUnits(Game& game);
    // Allied flyers closer than 200 units push one another apart.
    void SeparateFlyingUnits(Game& game);
    // Entities of the list whose pending type differs from their template's
    // are transformed (buildings also lose their being-repaired flag).
    void TransformPending(HandleList& list, bool clearRepaired);
    // Clears the tiles of a leaving building, field, energy source or prop.
    void FreeFootprint(const Entity& entity);
    HandleList* KindList(const Entity& entity);
    HandleList* OwnerList(int playerId, bool buildings) const;
    // Takes out the first entry whose entity has the id (see CListWalk).
    bool RemoveById(HandleList& list, int id);
    void PruneWalkedLists();

    // The match this manager belongs to; null for a manager on its own.
    Game* m_match;
    IEntitySounds* m_sounds;
    CAnimDescriptorTable m_animDescriptors;
    ManagedPtr<Entity> m_snapshotHandles[SNAPSHOT_SIZE];
    HandleList m_entities;
    CIdMap m_entityMap;
    HandleList m_resources;
    HandleList m_energyResources;
    HandleList m_units;
    HandleList m_buildings;
    HandleList m_deadEntities;
    HandleList m_updateList;
    // Open list walks, and the lists that hold null entries meanwhile.
    int m_walkDepth;
    std::vector<HandleList*> m_dirtyLists;
    // The entity inside its own update, and whether it was removed there.
    Entity* m_updating;
    bool m_updatingRemoved;
};
