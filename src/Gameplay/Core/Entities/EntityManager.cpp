/*
 * Creates, indexes, updates and destroys the entities of a match. A new entity takes a handle
 * slot, is initialised, and is then filed by InitVectors; the owner lists live in the players and
 * are kept in step by separate calls. Update lets these lists change while it walks them, which is
 * why removal goes through RemoveById, where an open walk turns erasing into blanking. Death moves
 * an entity to a new slot and the dead list, while a change of type destroys it and builds another
 * under the same id.
 */
#include "Gameplay/Core/Entities/EntityManager.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Gameplay/Core/Terrain/Grid/PathPoint.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Log/CGameLog.h"

#include "quarn/core/quarnAssert.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>

// Explicit instantiation: the members of the Manager template are generated for Entity here, so
// their definitions have to be visible at this point.
template class Manager<Entity>;

// Lists are walked by orders and searches that may kill, create or move
// entities while they walk (a hit that kills, a death order that moves its
// entity to the dead list). While any walk is open (CListWalk), taking an
// entity off a list leaves a null handle in its place instead of freeing the
// node a walker may stand on; the last walk to close erases those entries,
// front to back. Appending is always safe: list nodes never move.
EntityManager::CListWalk::CListWalk(EntityManager& manager) : m_manager(manager) { ++manager.m_walkDepth; }

// Only the outermost walk prunes. With one walk inside another the depth goes 2, 1, 0, and blanked
// entries stay until it reaches 0, since the outer walker may be standing on one.
EntityManager::CListWalk::~CListWalk() {
    if (--m_manager.m_walkDepth == 0)
        m_manager.PruneWalkedLists();
}

// The dirty lists are held as plain pointers, owner lists inside the players among them, so a
// blanked list must still exist when the last walk closes.
void EntityManager::PruneWalkedLists() {
    std::vector<HandleList*> dirty;
    dirty.swap(m_dirtyLists);
    for (HandleList* list : dirty)
        for (HandleList::iterator it = list->begin(); it != list->end();)
            it = it->IsNull() ? list->erase(it) : std::next(it);
}

// Takes off the first entry whose handle still leads to an entity with this id; null entries are
// passed over. An entity must therefore leave its lists before its slot is detached or it is
// destroyed, or it would no longer be recognised here.
bool EntityManager::RemoveById(HandleList& list, int id) {
    for (HandleList::iterator it = list.begin(); it != list.end(); ++it) {
        if (*it && (*it)->m_id == id) {
            if (m_walkDepth == 0) {
                list.erase(it);
            } else {
                *it = ManagedPtr<Entity>();
                // Each list is noted once, however many of its entries are blanked during the
                // walk.
                if (std::find(m_dirtyLists.begin(), m_dirtyLists.end(), &list) == m_dirtyLists.end())
                    m_dirtyLists.push_back(&list);
            }
            return true;
        }
    }
    return false;
}

// The pointer leads into the map itself and is good only until that entry is erased.
const ManagedPtr<Entity>* EntityManager::CIdMap::FindSparse(int id) const {
    const SparseMap::const_iterator found = m_sparse.find(id);
    return found != m_sparse.end() ? &found->second : nullptr;
}

// Ids in the dense range live in a table indexed by their distance from FIRST_UNIQUE_ID, the
// others in the sparse map. The count rises only when the id had no entry, so overwriting a handle
// leaves it alone.
void EntityManager::CIdMap::Set(int id, const ManagedPtr<Entity>& handle) {
    // A null handle is never stored: the table reads null as "no entry".
    if (handle.IsNull()) {
        Erase(id);
        return;
    }
    if (!IsDense(id)) {
        std::pair<SparseMap::iterator, bool> placed = m_sparse.emplace(id, handle);
        if (placed.second)
            ++m_count;
        else
            placed.first->second = handle;
        return;
    }
    // FIRST_UNIQUE_ID itself gets index 0. With 100 slots in the table, index 100 grows it to 200
    // and index 500 to 501, unless DENSE_IDS caps the size lower.
    const size_t index = (size_t)(id - Entity::FIRST_UNIQUE_ID);
    // Grown by doubling: ids arrive one above the other, and a resize per
    // new id would cost a call each time.
    if (index >= m_dense.size())
        m_dense.resize(std::min(std::max(index + 1, 2 * m_dense.size()), (size_t)DENSE_IDS));
    if (m_dense[index].IsNull())
        ++m_count;
    m_dense[index] = handle;
}

// Erasing an unknown id is harmless to the count: the sparse erase reports 0 entries removed, and
// a dense id past the table's end or on a null slot is skipped.
void EntityManager::CIdMap::Erase(int id) {
    if (!IsDense(id)) {
        m_count -= m_sparse.erase(id);
        return;
    }
    const size_t index = (size_t)(id - Entity::FIRST_UNIQUE_ID);
    if (index < m_dense.size() && !m_dense[index].IsNull()) {
        m_dense[index] = ManagedPtr<Entity>();
        --m_count;
    }
}

void EntityManager::CIdMap::Clear() {
    // The table keeps its capacity: a match reuses it as ids come back.
    m_dense.clear();
    m_sparse.clear();
    m_count = 0;
}

// The table may begin with empty slots; without Settle a new iterator could stand on a null
// handle.
EntityManager::CIdMap::const_iterator EntityManager::CIdMap::begin() const {
    const_iterator it(*this, m_sparse.begin(), 0);
    it.Settle();
    return it;
}

// The end is reached when both cursors are at their ends. Settle leaves the dense cursor at the
// table's size once no filled slot remains, so a finished walk compares equal to this.
EntityManager::CIdMap::const_iterator EntityManager::CIdMap::end() const {
    return const_iterator(*this, m_sparse.end(), m_dense.size());
}

EntityManager::CIdMap::const_iterator::const_iterator(const CIdMap& map, SparseMap::const_iterator sparse,
                                                      size_t dense)
    : m_map(&map), m_sparse(sparse), m_dense(dense) {}

// A walk visits the sparse ids below the table, then the table, then the sparse ids above it. This
// relies on the sparse map giving its keys in ascending order.
void EntityManager::CIdMap::const_iterator::Settle() {
    const std::vector<ManagedPtr<Entity>>& table = m_map->m_dense;
    // The ids below the table come first.
    if (m_sparse != m_map->m_sparse.end() && m_sparse->first < Entity::FIRST_UNIQUE_ID)
        return;
    while (m_dense < table.size() && table[m_dense].IsNull())
        ++m_dense;
}

// Reads the table while it has slots left and the sparse cursor is not on a lower id. The
// condition must match the one in operator++, or the step would advance a cursor other than the
// one just read. Not to be used on end().
EntityManager::CIdMap::Entry EntityManager::CIdMap::const_iterator::operator*() const {
    if (m_dense < m_map->m_dense.size() &&
        (m_sparse == m_map->m_sparse.end() || m_sparse->first >= Entity::FIRST_UNIQUE_ID))
        return Entry(Entity::FIRST_UNIQUE_ID + (int)m_dense, m_map->m_dense[m_dense]);
    return Entry(m_sparse->first, m_sparse->second);
}

EntityManager::CIdMap::const_iterator& EntityManager::CIdMap::const_iterator::operator++() {
    if (m_dense < m_map->m_dense.size() &&
        (m_sparse == m_map->m_sparse.end() || m_sparse->first >= Entity::FIRST_UNIQUE_ID))
        ++m_dense;
    else
        ++m_sparse;
    Settle();
    return *this;
}

EntityManager::EntityManager(Game* match)
    : m_match(match), m_sounds(nullptr), m_walkDepth(0), m_updating(nullptr), m_updatingRemoved(false) {
    // The counter is a static of Entity, so constructing a manager restarts the numbering for the
    // whole process.
    Entity::s_uniqueId = Entity::FIRST_UNIQUE_ID - 1;
}

EntityManager::~EntityManager() {
    RemoveAllEntities();
}

// The id is the caller's choice and may have belonged to another entity a moment ago:
// TransformEntityIntoNewEntity passes the id of the form it has just destroyed.
ManagedPtr<Entity> EntityManager::CreateEntity(int id, const SEntitySpawn& spawn) {
    Entity::ReserveUniqueId(id);
    Entity* entity = new Entity(id);
    ManagedPtr<Entity> handle = TakeSlot(entity);
    // Set before Init and InitBehaviors, so the entity can already name itself by handle while
    // they run.
    entity->m_self = handle;
    entity->m_position = spawn.position;
    entity->Init(*this, spawn);
    entity->InitBehaviors(*this, m_match ? (quarn::u32)m_match->m_time : 0u);
    // Filed last, because KindList asks the entity for its kind and that must be settled by then.
    return InitVectors(handle, false, true);
}

// The first matching test wins, so something that is both a resource and a building is listed as a
// resource. RemoveEntityFromVectors repeats this order; if the two drifted apart, an entity would
// be searched for in the wrong list and stay in its own.
EntityManager::HandleList* EntityManager::KindList(const Entity& entity) {
    if (entity.IsObjective() || entity.IsAttackableProps())
        return nullptr;
    if (entity.IsResource())
        return &m_resources;
    if (entity.IsEnergyResource())
        return &m_energyResources;
    if (entity.IsBuilding())
        return &m_buildings;
    if (entity.IsUnit())
        return &m_units;
    return nullptr;
}

// A created entity goes on its kind list, m_entities, the id table and the update list. A loaded
// live one skips m_entities, and a loaded dead one gets only the update list. The owner's list is
// not touched here.
ManagedPtr<Entity> EntityManager::InitVectors(const ManagedPtr<Entity>& handle, bool loaded, bool alive) {
    Entity* entity = handle.get();
    if (entity && (!loaded || alive)) {
        if (HandleList* list = KindList(*entity))
            list->push_back(handle);
        if (!loaded)
            m_entities.push_back(handle);
        m_entityMap.Set(entity->m_id, handle);
    }
    m_updateList.push_back(handle);
    return handle;
}

// Owners are looked up checked: an entity may name no player (a neutral
// owner), and then has no owner list.
EntityManager::HandleList* EntityManager::OwnerList(int playerId, bool buildings) const {
    GamePlayer* player = m_match ? m_match->GetPlayerById(playerId, true) : nullptr;
    if (!player)
        return nullptr;
    return buildings ? &player->buildings : &player->units;
}

// Nothing checks for an entry already present, so call this only for an entity that is off both
// lists: a second entry would survive RemoveFromLists, which takes off one.
void EntityManager::AddToLists(const ManagedPtr<Entity>& handle) {
    Entity* entity = handle.get();
    if (!entity)
        return;
    const bool building = entity->IsBuilding();
    if (!building && !entity->IsUnit())
        return;
    (building ? m_buildings : m_units).push_back(handle);
    if (HandleList* owned = OwnerList(entity->m_playerId, building))
        owned->push_back(handle);
}

// The owner list is chosen by the current m_playerId, so the owner must not have changed since the
// entity was added; UpdateEntityLists deals with that case.
void EntityManager::RemoveFromLists(const ManagedPtr<Entity>& handle) {
    Entity* entity = handle.get();
    if (!entity)
        return;
    const bool building = entity->IsBuilding();
    if (!building && !entity->IsUnit())
        return;
    RemoveById(building ? m_buildings : m_units, entity->m_id);
    if (HandleList* owned = OwnerList(entity->m_playerId, building))
        RemoveById(*owned, entity->m_id);
}

// Call it after m_playerId has been set to the new owner. The kind list stays as it is, since a
// change of owner does not alter the kind.
void EntityManager::UpdateEntityLists(const ManagedPtr<Entity>& handle, int previousOwner) {
    Entity* entity = handle.get();
    if (!entity || entity->IsResource() || entity->IsEnergyResource())
        return;
    const bool building = entity->IsBuilding();
    if (!building && !entity->IsUnit())
        return;
    if (HandleList* owned = OwnerList(entity->m_playerId, building))
        owned->push_back(handle);
    // -1 means there is no earlier owner to leave. If the previous owner is also the current one,
    // the entity just moves to the back: 7, 9 becomes 7, 9, 7 and then 9, 7.
    if (previousOwner == -1)
        return;
    if (HandleList* previous = OwnerList(previousOwner, building))
        RemoveById(*previous, entity->m_id);
}

// What stands on the ground blocks its tiles while it stands; they are freed
// as it leaves. A refinery or energy building stood on its source, whose
// tiles stay blocked.
void EntityManager::FreeFootprint(const Entity& entity) {
    Terrain* terrain = m_match ? m_match->m_terrain : nullptr;
    if (!terrain)
        return;
    // The kinds in the order the lists take them: a unit has no footprint.
    const bool source = entity.IsAttackableProps() || entity.IsResource() || entity.IsEnergyResource();
    if (!source && !entity.IsBuilding())
        return;
    terrain->BurnTerrainUnderUnit(entity.m_position, entity.m_halfSize, false);
    if (source)
        return;
    // Has to follow the call above, which would otherwise free the tiles of the source again.
    if (entity.IsRefinery())
        terrain->BurnResources(*this, true);
    if (entity.IsEnergyBuilding())
        terrain->BurnEnergy(*this, true);
}

// Clears the lists of living entities, the owner's list and the id table. The update list is left
// alone: Update drops an entry itself once its handle yields null.
void EntityManager::RemoveEntityFromVectors(const ManagedPtr<Entity>& handle) {
    Entity* entity = handle.get();
    if (!entity)
        return;
    // Kept aside for the removals below, which identify the entity by id alone.
    const int id = entity->m_id;
    if (!entity->IsObjective())
        FreeFootprint(*entity);
    if (!entity->IsObjective() && !entity->IsAttackableProps()) {
        if (entity->IsResource()) {
            RemoveById(m_resources, id);
        } else if (entity->IsEnergyResource()) {
            RemoveById(m_energyResources, id);
        } else if (entity->IsBuilding() || entity->IsUnit()) {
            RemoveFromLists(handle);
        }
    }
    RemoveById(m_entities, id);
    m_entityMap.Erase(id);
}

ManagedPtr<Entity> EntityManager::MoveToDeadList(const ManagedPtr<Entity>& handle) {
    Entity* entity = handle.get();
    if (!entity)
        return ManagedPtr<Entity>();
    // The caller's handle may be the entity's own; keep the old slot named
    // until the move is done.
    const ManagedPtr<Entity> old = handle;
    // RemoveById recognises the entity through its handles, so it has to leave the lists while the
    // old slot still leads to it.
    RemoveEntityFromVectors(old);
    DetachSlot(old);
    ManagedPtr<Entity> moved = TakeSlot(entity);
    m_deadEntities.push_back(moved);
    // The earlier update entry holds the old handle, so the dead entity needs an entry of its own
    // to go on being updated.
    m_updateList.push_back(moved);
    entity->m_self = moved;
    return moved;
}

// Searches the living first, then the dead, and returns false when neither has the id. True can
// also mean that the deletion is still to come, when the entity is removed from within its own
// update.
bool EntityManager::RemoveEntity(int id) {
    ManagedPtr<Entity> handle;
    if (const ManagedPtr<Entity>* found = m_entityMap.Find(id)) {
        // Copied because found points into the id table, and the next call erases that entry.
        handle = *found;
        RemoveEntityFromVectors(handle);
    } else {
        handle = FindDeadEntity(id);
        RemoveById(m_deadEntities, id);
    }
    if (!handle)
        return false;
    if (handle.get() == m_updating) {
        // The entity is inside its own update: it is off every list now and
        // is deleted when that update returns (EndEntityUpdate).
        m_updatingRemoved = true;
        return true;
    }
    handle->ResetActions();
    destroy(handle);
    return true;
}

// Returns the entity whose update was already running, if any. The caller keeps it and hands it to
// EndEntityUpdate, which puts it back as the current one, so updates can nest.
Entity* EntityManager::BeginEntityUpdate(Entity* entity) {
    Entity* outer = m_updating;
    m_updating = entity;
    m_updatingRemoved = false;
    return outer;
}

// Returns false when the entity was removed during its update and has now been deleted; the caller
// must not touch it after that.
bool EntityManager::EndEntityUpdate(Entity* outer) {
    const bool removed = m_updatingRemoved;
    if (removed) {
        // A copy, because m_self is part of the entity that destroy deletes.
        const ManagedPtr<Entity> handle = m_updating->m_self;
        handle->ResetActions();
        destroy(handle);
    }
    m_updating = outer;
    m_updatingRemoved = false;
    return !removed;
}

// Lists are cleared outright whatever the walk depth, so no CListWalk may be standing on one of
// them when this is called.
void EntityManager::RemoveAllEntities() {
    // The table and the kind and owner lists go first, so nothing that runs during a deletion
    // finds a doomed entity through them.
    m_entityMap.Clear();
    m_resources.clear();
    m_energyResources.clear();
    m_units.clear();
    m_buildings.clear();
    if (m_match) {
        for (GamePlayer* player : m_match->m_players) {
            player->units.clear();
            player->buildings.clear();
        }
    }
    for (HandleList* list : {&m_entities, &m_deadEntities}) {
        // Taken off the list first: deleting an entity must not find it there.
        HandleList doomed;
        doomed.swap(*list);
        for (ManagedPtr<Entity>& handle : doomed) {
            if (!handle)
                continue;
            handle->ResetActions();
            destroy(handle);
        }
    }
}

// Dead entities are not in the id table, hence the scan.
ManagedPtr<Entity> EntityManager::FindDeadEntity(int id) const {
    for (const ManagedPtr<Entity>& handle : m_deadEntities)
        if (handle && handle->m_id == id)
            return handle;
    return ManagedPtr<Entity>();
}

// An unknown or neutral owner gets a shared empty list, so callers can loop over the result
// without a test.
const EntityManager::HandleList& EntityManager::GetPlayerUnitsById(int playerId) const {
    static const HandleList none;
    const HandleList* owned = OwnerList(playerId, false);
    return owned ? *owned : none;
}

const EntityManager::HandleList& EntityManager::GetPlayerBuildingsById(int playerId) const {
    static const HandleList none;
    const HandleList* owned = OwnerList(playerId, true);
    return owned ? *owned : none;
}

// Unlike the lookup by id, this has no fallback: there must be a match, and the index must name a
// player.
EntityManager::HandleList& EntityManager::GetPlayerUnitsByIndex(int index) const {
    return m_match->GetPlayerByIndex(index)->units;
}

EntityManager::HandleList& EntityManager::GetPlayerBuildingsByIndex(int index) const {
    return m_match->GetPlayerByIndex(index)->buildings;
}

const ManagedPtr<Entity>& EntityManager::GetSnapshotHandle(int index) const {
    QUARN_ASSERT(index >= 0 && index < SNAPSHOT_SIZE);
    return m_snapshotHandles[index];
}

void EntityManager::SetSnapshotHandle(int index, const ManagedPtr<Entity>& handle) {
    QUARN_ASSERT(index >= 0 && index < SNAPSHOT_SIZE);
    m_snapshotHandles[index] = handle;
}

void EntityManager::Update(quarn::u32 dt) {
    // Entities created during the pass are appended and run in the same pass;
    // those deleted meanwhile leave handles that yield null and are skipped.
    CListWalk walk(*this);
    // Buildings change type before the updates and units after them. A building's successor
    // therefore gets its first update in this pass, a unit's only in the next one.
    TransformPending(m_buildings, true);
    for (HandleList::iterator it = m_updateList.begin(); it != m_updateList.end(); ++it) {
        const ManagedPtr<Entity> handle = *it;
        if (handle)
            handle->Update(*this, dt);
    }
    TransformPending(m_units, false);
    if (m_match && m_match->m_terrain) {
        UnstickGroundUnits(*m_match);
        SeparateFlyingUnits(*m_match);
    }
    // Erased front to back, so that slots are freed in list order whatever
    // the standard library's remove_if does.
    for (HandleList::iterator it = m_updateList.begin(); it != m_updateList.end();)
        it = *it ? std::next(it) : m_updateList.erase(it);
}

namespace {

// Flyers closer than 200 units push one another apart, 5 units a tick.
const float kSeparationRangeSq = 40000.f;
const float kSeparationStep = 5.f;

// A unit already on a no-collision move is passed over; otherwise it would be pushed another one
// on each tick until it got clear.
bool NeedsUnsticking(const Entity& unit) {
    if (unit.m_jumping || unit.m_actions.empty() || unit.m_layer == EML_AIR)
        return false;
    const Action* top = unit.m_actions.front();
    return top && top->GetType() != ACTION_NO_COLLISION_MOVE;
}

} // namespace

void EntityManager::UnstickGroundUnits(Game& game) {
    Terrain& terrain = *game.m_terrain;
    for (const ManagedPtr<Entity>& handle : m_units) {
        Entity* unit = handle.get();
        if (!unit || !NeedsUnsticking(*unit))
            continue;
        // Workers may stand on their fields and refineries.
        const bool worker = unit->IsOfUnitType(UNIT_MEGAMITE_UNIT);
        // For a worker the tile matrix is altered just for the test below and then put back.
        // Nothing may leave the loop body between SaveMatrix and RestoreMatrix, or later units
        // would be tested against the worker's view.
        if (worker) {
            terrain.SaveMatrix();
            terrain.BurnResources(*this, false);
            terrain.BurnRefineries(*this);
        }
        const quarn::core::vector3df& p = unit->m_position;
        if (!terrain.CheckTileEmptyFromPos(p.X, p.Y)) {
            const quarn::core::vector2df spot = terrain.GetClosestFreeSpot(p);
            // The path runs from where the unit stands to the closest free spot. It is handed to
            // the host with the move; only when there is no host is it deleted here.
            PathPoint* path = new PathPoint;
            path->InsertBack(p.X, p.Y);
            path->InsertBack(spot.X, spot.Y);
            Action* move = game.m_level ? game.m_level->CreateNoCollisionMove(handle, path) : nullptr;
            if (!game.m_level)
                delete path;
            if (move) {
                unit->PushAction(move);
                move->Start();
            } else {
                CGameLog::warning("Unit %d stuck: no move could be made", unit->m_id);
            }
        }
        if (worker)
            terrain.RestoreMatrix();
    }
}

// Each flyer sums the pushes of the units in its layer that are not its enemies, then moves a
// fixed step along the result. Positions change as the loop runs, so later flyers measure against
// neighbours already moved and the outcome depends on the order of m_units.
void EntityManager::SeparateFlyingUnits(Game& game) {
    const Terrain& terrain = *game.m_terrain;
    // These two points bound the area; flyers outside it are not pushed, though they still push
    // others.
    const quarn::core::vector2df low = terrain.GetPointInVisibleMap(-50000.f, -50000.f);
    const quarn::core::vector2df high = terrain.GetPointInVisibleMap(50000.f, 50000.f);
    for (const ManagedPtr<Entity>& uHandle : m_units) {
        Entity* u = uHandle.get();
        if (!u || u->m_layer == EML_GROUND)
            continue;
        const float ux = u->m_position.X;
        const float uy = u->m_position.Y;
        if (ux < low.X || ux > high.X || uy < low.Y || uy > high.Y)
            continue;
        float sumX = 0.f, sumY = 0.f;
        bool pushed = false;
        for (const ManagedPtr<Entity>& vHandle : m_units) {
            const Entity* v = vHandle.get();
            if (!v || v->m_layer != u->m_layer || v->m_id == u->m_id || v->IsEnemy(game, uHandle))
                continue;
            float dx = ux - v->m_position.X;
            float dy = uy - v->m_position.Y;
            const float d2 = dx * dx + dy * dy;
            // Nearer neighbours count for more: at 100 units the weight is 40000 - 10000 = 30000,
            // at 190 it is 3900, and from 200 on the neighbour is ignored.
            const float weight = kSeparationRangeSq - d2;
            if (!(weight > 0.f))
                continue;
            // The weight was worked out before the draw, so a coinciding neighbour counts with the
            // full 40000 whatever the numbers drawn.
            if (dx == 0.f && dy == 0.f) {
                // Coinciding flyers part along a direction drawn from the match's generator.
                dx = float(game.m_seed.Next());
                dy = float(game.m_seed.Next());
            }
            const float length = sqrtf(dx * dx + dy * dy);
            // Guards against dividing by zero when both draws are 0.
            if (length != 0.f) {
                dx /= length;
                dy /= length;
            }
            sumX += weight * dx;
            sumY += weight * dy;
            pushed = true;
        }
        if (!pushed)
            continue;
        // Normalising makes the step equally long for one neighbour or ten. Equal pushes from
        // opposite sides, say from 50 units left and 50 right, cancel to a zero sum, and the flyer
        // stays put.
        const float length = sqrtf(sumX * sumX + sumY * sumY);
        if (length != 0.f) {
            sumX /= length;
            sumY /= length;
        }
        // Units in a layer that is neither ground nor air pass through the sums without being
        // moved. Skipping them earlier would also skip their draws and shift the generator's
        // sequence for the match.
        if (u->m_layer == EML_AIR) {
            u->m_position.X += sumX * kSeparationStep;
            u->m_position.Y += sumY * kSeparationStep;
        }
    }
}

void EntityManager::AttachAllMinerals() {
    for (const ManagedPtr<Entity>& handle : m_buildings) {
        if (Entity* building = handle.get()) {
            building->AttachMineral(*this);
            building->AttachEnergy(*this);
        }
    }
}

// Needs an open CListWalk, as in Update: without one, taking the old entity off the list would
// free the node the iterator stands on.
void EntityManager::TransformPending(HandleList& list, bool clearRepaired) {
    // A transformed entity leaves the list and its successor is appended;
    // the successor has no change pending, so the walk ends.
    for (HandleList::iterator it = list.begin(); it != list.end(); ++it) {
        // A copy, since the list's own entry may be blanked while the transformation still uses
        // the handle.
        const ManagedPtr<Entity> handle = *it;
        Entity* entity = handle.get();
        if (!entity)
            continue;
        // Cleared before the updates run, so a value set during them lasts until the next pass.
        if (clearRepaired)
            entity->m_beingRepaired = 0;
        if (entity->m_props && entity->m_pendingType != entity->m_props->typeId)
            TransformEntityIntoNewEntity(handle, entity->m_pendingType);
    }
}

namespace {

// Behaviours the new template gives itself: altitude, buffs and stealth.
bool IsTemplateBehavior(int type) {
    return type == ACTION_CHANGE_ALTITUDE || type == ACTION_BUFF || type == ACTION_STEALTH_DETECTOR ||
           type == ACTION_NATURAL_STEALTH;
}

// What the old entity hands to the new one.
struct STransformedState {
    // The id outlives the change, so lists that name the entity by id go on finding it.
    int id;
    int layer;
    int owner;
    float health;
    bool selected;
    quarn::core::vector3df position;
    quarn::core::vector3df direction;
    quarn::core::vector3df weaponDirection;
    std::vector<int> cooldowns;
    // Between the swap out of the old entity and the push into the new one, this list alone holds
    // these actions.
    std::list<Action*> orders;
    std::list<Action*> behaviors;
};

} // namespace

// Replaces the entity with a new one of the given template under the same id. What must survive is
// gathered in kept first, then the old form is destroyed, the new one created, and the state put
// back on top of the template's own values.
void EntityManager::TransformEntityIntoNewEntity(const ManagedPtr<Entity>& handle, int templateIndex) {
    Entity* old = handle.get();
    if (!old || !m_match)
        return;
    const CGameDatabase* database = m_match->GetDatabase();
    const UnitProps* target = database ? database->FindTemplate(templateIndex) : nullptr;
    if (!target) {
        CGameLog::error("Entity %d cannot become template %d: no such template", old->m_id, templateIndex);
        // Withdraws the request; otherwise TransformPending would try again and log the same error
        // on each tick.
        if (old->m_props)
            old->m_pendingType = old->m_props->typeId;
        return;
    }
    const EntityList* selection = m_match->m_selection ? m_match->m_selection->GetCurrentSelection() : nullptr;
    STransformedState kept;
    kept.id = old->m_id;
    kept.layer = old->m_layer;
    kept.owner = old->m_playerId;
    kept.health = old->m_health;
    kept.selected = selection && selection->IsEntityInList(old->m_id);
    kept.position = old->m_position;
    kept.direction = old->m_direction;
    kept.weaponDirection = old->m_weaponDirection;
    kept.cooldowns = old->m_cooldowns;
    // Swapped, not copied, so the old entity has no orders left for its destruction to reach.
    kept.orders.swap(old->m_actions);
    // Behaviours the new template sets up for itself are deleted, or the new form would have them
    // twice. The others are handed over.
    for (Action* behavior : old->m_behaviors) {
        if (IsTemplateBehavior(behavior->GetType()))
            delete behavior;
        else
            kept.behaviors.push_back(behavior);
    }
    // Each pointer is by now either deleted or held in kept, so the old entity must not keep it.
    old->m_behaviors.clear();
    // The last use of old; from here on only kept speaks for it.
    old->DestroyEntity(*this);

    SEntitySpawn spawn;
    spawn.kinds = Entity::KindsOfTemplate(*target);
    spawn.ownerId = kept.owner;
    spawn.position = kept.position;
    spawn.props = target;
    // Stands while the new entity is created, given its object and its health, and is cleared
    // right after.
    m_match->m_transforming = true;
    const ManagedPtr<Entity> created = CreateEntity(kept.id, spawn);
    created->SnapToGrid(*this);
    // The old form's object left the id with it; the new form shows its own model.
    m_match->AttachGfxToEntity(created);
    // Replaces the health the template starts with. The fraction is cut off, so 74.9 carries over
    // as 74.
    created->SetHealth(std::trunc(kept.health));
    m_lastSpawned = created;
    m_match->m_transforming = false;
    Entity& fresh = *created;

    // A ground form taking off flies its moves straight to their points.
    const bool takesOff = kept.layer == EML_GROUND && fresh.m_layer == EML_AIR;
    // Orders are appended in their old sequence, so the one at the front stays the current one.
    for (Action* order : kept.orders) {
        quarn::core::vector2df point;
        // A move made for the ground is thrown away on take-off and issued again from its target
        // point alone.
        if (takesOff && order->GetType() == ACTION_GO_TO && order->GetTargetPoint(point)) {
            delete order;
            fresh.IssueMoveAction(*this, point, true, nullptr);
            continue;
        }
        fresh.m_actions.push_back(order);
        order->AttachToEntity(fresh.m_self);
        // An order may contain a move of its own. Passing the slot's address ties the new move to
        // this order instead of issuing a separate one.
        Action** sub = takesOff ? order->GetSubOrderSlot() : nullptr;
        if (sub && *sub && (*sub)->GetType() == ACTION_GO_TO && (*sub)->GetTargetPoint(point))
            fresh.IssueMoveAction(*this, point, false, sub);
        // Done on every change of form, not just on take-off.
        if (order->GetType() == ACTION_PATROL)
            order->ResetLayers();
    }
    for (Action* behavior : kept.behaviors)
        fresh.PushBehavior(behavior);

    fresh.m_cooldowns = kept.cooldowns;
    // Set again because SnapToGrid and the initialisation may have shifted the entity; it stands
    // exactly where the old form stood.
    fresh.m_position = kept.position;
    fresh.m_weaponDirection = kept.weaponDirection;
    fresh.m_direction = kept.direction;
    // AddEntity skips an id already present, so this is right whether or not the destruction took
    // the id off the selection.
    if (kept.selected && selection)
        m_match->m_selection->GetCurrentSelection()->AddEntity(created);
    fresh.SetAnim(*this, ANIM_IDLE, true, true, true);
    IMatchHost* host = m_match->m_level;
    // Comes after position and direction have their final values, which the host's object is given
    // here.
    if (host)
        host->PlaceEntityObject(fresh.m_id, fresh.m_position, fresh.m_direction);
    // Landing, unlike take-off, resets the actions carried over above before the drop-down is
    // pushed. Without a host no drop-down is made.
    if (kept.layer == EML_AIR && fresh.m_layer == EML_GROUND) {
        fresh.ResetActions();
        SActionRequest request;
        request.type = ACTION_DROP_DOWN;
        request.entity = created;
        request.factor = 0.5f;
        if (Action* drop = host ? host->CreateAction(request) : nullptr) {
            fresh.PushAction(drop);
            drop->Start();
        }
    }
    // Left to the end, when the selection and the new form's actions are settled.
    if (host)
        host->UpdateSelectionButtons();
}
