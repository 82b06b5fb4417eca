// The entity manager's section of a saved game: the live entities in list
// order, the dead ones in dead-list order, then the id counter. One entity
// record is its id, its template's type id, two blocks of fields at fixed
// offsets (block A 32 bytes, block B 176 bytes; each field is written on
// its own, pad bytes as zeros, so the layout never depends on this build's
// structures), the stored workers, the cooldowns, four links, the order
// stack from the top, the behaviours and the owner.
//
// Handles between entities are saved as ids (0 for none) and re-linked only
// once every record is in, because an entity may name one that comes later.
// Live entities link among live ones; dead ones may link to dead ones too.
//
// Reading refuses, with one line naming the record and the field, what this
// writer cannot have made: a template the database lacks, an id used twice
// or not positive, an unknown order, a count of more than the stream holds.
// Counts are never used to reserve memory: records are read one at a time
// until the count is reached or the stream fails.
#include "Gameplay/Core/Entities/EntityManager.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

namespace {

using quarn::s32;
using quarn::u32;
using quarn::u8;

// Far above what any entity holds; a larger count is damage.
const u32 MAX_STORED_WORKERS = 256;
const u32 MAX_ORDERS = 1024;

void Pad(RTSStream& out, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out << u8(0);
}

void Skip(RTSStream& in, int bytes) {
    u8 ignored = 0;
    for (int i = 0; i < bytes; ++i)
        in >> ignored;
}

// Block A, 32 bytes.
void WriteBlockA(RTSStream& out, const Entity& e) {
    out << u8(e.m_flag0);
    Pad(out, 3);
    out << s32(e.m_targetId) << s32(e.m_highlighted) << s32(e.m_aiWord1) << s32(e.m_aiWord2)
        << s32(e.m_gatherCapacity) << s32(e.m_weaponCooldown) << s32(e.m_attackPause);
}

void ReadBlockA(RTSStream& in, Entity& e) {
    in >> e.m_flag0;
    Skip(in, 3);
    in >> e.m_targetId >> e.m_highlighted >> e.m_aiWord1 >> e.m_aiWord2 >> e.m_gatherCapacity >>
        e.m_weaponCooldown >> e.m_attackPause;
}

// Block B, 176 bytes; the offsets within the block are in the comments.
void WriteBlockB(RTSStream& out, const Entity& e) {
    out << e.m_direction << e.m_weaponDirection << e.m_position;  // 0, 12, 24
    out << s32(e.m_aggressionTimer);                               // 36
    out << u8(e.m_busy) << u8(e.m_invincible) << u8(e.m_ignored) << u8(e.m_hidden) << u8(e.m_blocked);  // 40
    Pad(out, 3);
    out << e.m_health << e.m_maxHealth << s32(e.m_regenTimer);  // 48, 52, 56
    out << u8(e.m_actionByte) << u8(e.m_stealthed);              // 60, 61
    Pad(out, 2);
    out << e.m_stealthProgress << s32(e.m_stealthValue);  // 64, 68
    out << u8(e.m_holdPosition);                          // 72
    Pad(out, 3);
    out << s32(e.m_layer) << s32(e.m_armorBonus) << s32(e.m_damageBonus) << s32(e.m_clipId)  // 76 .. 88
        << s32(e.m_queuedAnim) << s32(e.m_animTime) << s32(e.m_clipIndex) << s32(e.m_halfSize)  // 92 .. 104
        << e.m_radius << s32(e.m_microHalfSize) << s32(e.m_microX) << s32(e.m_microY)            // 108 .. 120
        << s32(e.m_constructionLeft);                                                            // 124
    out << e.m_rallyPoint << e.m_speed;                                                           // 128, 140
    out << s32(e.m_reloadBonus) << s32(e.m_speedBonus) << s32(e.m_exitCounter1) << s32(e.m_exitCounter2)
        << s32(e.m_pendingType);  // 144 .. 160
    out << u8(e.m_beingRepaired) << u8(e.m_animLoop) << u8(e.m_queuedAnimLoop)
        << u8(e.m_attackAnimInterruptible);          // 164 .. 167
    out << s32(e.m_visionTile) << s32(e.m_anim);     // 168, 172
}

void ReadBlockB(RTSStream& in, Entity& e) {
    in >> e.m_direction >> e.m_weaponDirection >> e.m_position;
    in >> e.m_aggressionTimer;
    in >> e.m_busy >> e.m_invincible >> e.m_ignored >> e.m_hidden >> e.m_blocked;
    Skip(in, 3);
    in >> e.m_health >> e.m_maxHealth >> e.m_regenTimer;
    in >> e.m_actionByte >> e.m_stealthed;
    Skip(in, 2);
    in >> e.m_stealthProgress >> e.m_stealthValue;
    in >> e.m_holdPosition;
    Skip(in, 3);
    in >> e.m_layer >> e.m_armorBonus >> e.m_damageBonus >> e.m_clipId >> e.m_queuedAnim >> e.m_animTime >>
        e.m_clipIndex >> e.m_halfSize >> e.m_radius >> e.m_microHalfSize >> e.m_microX >> e.m_microY >>
        e.m_constructionLeft;
    in >> e.m_rallyPoint >> e.m_speed;
    in >> e.m_reloadBonus >> e.m_speedBonus >> e.m_exitCounter1 >> e.m_exitCounter2 >> e.m_pendingType;
    in >> e.m_beingRepaired >> e.m_animLoop >> e.m_queuedAnimLoop >> e.m_attackAnimInterruptible;
    in >> e.m_visionTile >> e.m_anim;
}

// Limits of a saved entity's values: far above what play makes, low enough
// that a tick's steps and the conversions between floats and ints cannot
// overflow. Positions, sizes and fine cells stay inside a 256-tile map with
// a wide margin.
const float MAX_COORDINATE = 1e6f;
const float MAX_HEALTH = 1e8f;
const int MAX_TIMER = 1 << 28;
const int MAX_BONUS = 1 << 20;
const int MAX_SIZE = 1 << 20;

bool Finite(const quarn::core::vector3df& v, float limit) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z) && std::fabs(v.X) <= limit &&
           std::fabs(v.Y) <= limit && std::fabs(v.Z) <= limit;
}

bool Within(float value, float low, float high) { return std::isfinite(value) && value >= low && value <= high; }
bool Within(int value, int low, int high) { return value >= low && value <= high; }

// The first field of the two blocks that holds what play cannot use, or
// null when all of them are in range.
const char* BlockFieldOutOfRange(const Entity& e) {
    if (!Finite(e.m_direction, MAX_COORDINATE) || !Finite(e.m_weaponDirection, MAX_COORDINATE))
        return "the direction";
    if (!Finite(e.m_position, MAX_COORDINATE) || !Finite(e.m_rallyPoint, MAX_COORDINATE))
        return "the position or rally point";
    if (!Within(e.m_maxHealth, 0.f, MAX_HEALTH) || !Within(e.m_health, -MAX_HEALTH, MAX_HEALTH))
        return "the health";
    if (!Within(e.m_stealthProgress, -MAX_COORDINATE, MAX_COORDINATE) || !Within(e.m_speed, -MAX_COORDINATE, MAX_COORDINATE) ||
        !Within(e.m_radius, 0.f, float(MAX_SIZE)))
        return "the stealth, speed or radius";
    // The layers are the movement records' numbers.
    if (e.m_layer < 0 || e.m_layer > 255)
        return "the movement layer";
    if (!Within(e.m_halfSize, 0, MAX_SIZE) || !Within(e.m_microHalfSize, 0, MAX_SIZE) ||
        !Within(e.m_microX, -MAX_SIZE, MAX_SIZE) || !Within(e.m_microY, -MAX_SIZE, MAX_SIZE))
        return "the size or fine cell";
    for (int bonus : {e.m_armorBonus, e.m_damageBonus, e.m_reloadBonus, e.m_speedBonus})
        if (!Within(bonus, -MAX_BONUS, MAX_BONUS))
            return "a bonus";
    for (int timer : {e.m_aggressionTimer, e.m_regenTimer, e.m_stealthValue, e.m_animTime, e.m_constructionLeft,
                      e.m_weaponCooldown, e.m_attackPause, e.m_gatherCapacity})
        if (!Within(timer, -MAX_TIMER, MAX_TIMER))
            return "a timer or amount";
    return nullptr;
}

s32 LinkId(const ManagedPtr<Entity>& handle) { return handle ? s32(handle->m_id) : 0; }

void WriteActions(RTSStream& out, const std::list<Action*>& actions) {
    out << u32(actions.size());
    for (const Action* action : actions)
        out << action;
}

// What one record could not be, for the log line.
struct SRefusal {
    const char* list;
    size_t index;
    int id;
    const char* field;
};

bool Refuse(const SRefusal& r) {
    CGameLog::error("saved game refused: entities: %s entity %zu (id %d): %s is damaged", r.list, r.index, r.id, r.field);
    return false;
}

// Reads an order or behaviour list; entries of type 0 are empty and left out.
bool ReadActions(RTSStream& in, std::list<Action*>& actions) {
    u32 count = 0;
    in >> count;
    if (in.HasError() || count > MAX_ORDERS)
        return false;
    for (u32 i = 0; i < count; ++i) {
        bool ok = true;
        Action* action = Action::ReadFrame(in, 0, ok);
        if (!ok || in.HasError()) {
            delete action;
            return false;
        }
        if (action)
            actions.push_back(action);
    }
    return true;
}

void WriteEntity(RTSStream& out, const Entity& e) {
    out << s32(e.m_id) << s32(e.m_props ? e.m_props->typeId : -1);
    WriteBlockA(out, e);
    WriteBlockB(out, e);
    out << u32(e.m_storedWorkerHealth.size());
    for (int worker : e.m_storedWorkerHealth)
        out << s32(worker);
    // The template gives the count; an entity without one has none.
    for (int cooldown : e.m_cooldowns)
        out << s32(cooldown);
    out << LinkId(e.m_lastAggressor) << LinkId(e.m_assistTarget) << LinkId(e.m_attached) << LinkId(e.m_rallyEntity);
    WriteActions(out, e.m_actions);
    WriteActions(out, e.m_behaviors);
    out << s32(e.m_playerId);
}

// A list as the saved game holds it: the count of its entities (empty
// handles left out), then each entity as write puts it.
template <class Write>
void WriteEntityList(RTSStream& out, const CHandleList& list, Write write) {
    u32 count = 0;
    for (const ManagedPtr<Entity>& handle : list)
        count += handle ? 1 : 0;
    out << count;
    for (const ManagedPtr<Entity>& handle : list)
        if (handle)
            write(*handle);
}

} // namespace

void EntityManager::Save(RTSStream& out) const {
    for (const HandleList* list : {&m_entities, &m_deadEntities})
        WriteEntityList(out, *list, [&out](const Entity& e) { WriteEntity(out, e); });
    out << s32(Entity::s_uniqueId);
}

namespace {

// The four links of one record, as ids until every record is in.
struct SLoadedLinks {
    ManagedPtr<Entity> entity;
    std::array<s32, 4> ids;
};

} // namespace

bool EntityManager::Load(RTSStream& in) {
    // The entities of the level as it was built go, with their scene objects.
    for (const HandleList* list : {&m_entities, &m_deadEntities})
        for (const ManagedPtr<Entity>& handle : *list)
            if (handle && m_match)
                m_match->RemoveGfxFromEntity(handle);
    RemoveAllEntities();
    m_updateList.clear();
    m_lastSpawned = ManagedPtr<Entity>();
    m_spawnRallyEntity = ManagedPtr<Entity>();
    for (ManagedPtr<Entity>& snapshot : m_snapshotHandles)
        snapshot = ManagedPtr<Entity>();

    const CGameDatabase* database = m_match ? m_match->GetDatabase() : nullptr;
    std::vector<SLoadedLinks> links;
    std::set<int> ids;
    for (int pass = 0; pass < 2; ++pass) {
        const bool alive = pass == 0;
        const char* listName = alive ? "live" : "dead";
        u32 count = 0;
        in >> count;
        if (in.HasError())
            return Refuse({listName, 0, 0, "the count"});
        for (u32 i = 0; i < count; ++i) {
            Entity* entity = new Entity(0);
            ManagedPtr<Entity> handle = TakeSlot(entity);
            entity->m_self = handle;
            (alive ? m_entities : m_deadEntities).push_back(handle);
            s32 typeId = -1;
            in >> entity->m_id >> typeId;
            const SRefusal at = {listName, i, entity->m_id, ""};
            if (in.HasError())
                return Refuse({listName, i, 0, "the id"});
            if (entity->m_id <= 0 || entity->m_id > Entity::MAX_ID || !ids.insert(entity->m_id).second)
                return Refuse({at.list, at.index, at.id, "the id (not positive or used twice)"});
            entity->m_props = database ? database->FindTemplate(typeId) : nullptr;
            if (!entity->m_props)
                return Refuse({at.list, at.index, at.id, "the template"});
            entity->m_kinds = Entity::KindsOfTemplate(*entity->m_props);
            entity->m_animDescriptor =
                GetAnimDescriptors().Find(entity->m_props->animKey, int(entity->m_props->modelName));
            ReadBlockA(in, *entity);
            ReadBlockB(in, *entity);
            if (in.HasError())
                return Refuse({at.list, at.index, at.id, "the field blocks"});
            if (const char* field = BlockFieldOutOfRange(*entity))
                return Refuse({at.list, at.index, at.id, field});
            u32 workers = 0;
            in >> workers;
            if (in.HasError() || workers > MAX_STORED_WORKERS)
                return Refuse({at.list, at.index, at.id, "the stored workers"});
            for (u32 w = 0; w < workers && !in.HasError(); ++w) {
                s32 health = 0;
                in >> health;
                if (!Within(health, 0, int(MAX_HEALTH)))
                    return Refuse({at.list, at.index, at.id, "a stored worker's health"});
                entity->m_storedWorkerHealth.push_back(health);
            }
            entity->m_cooldowns.assign(size_t(std::max<int>(entity->m_props->cooldownCount, 0)), 0);
            for (int& cooldown : entity->m_cooldowns) {
                in >> cooldown;
                if (!Within(cooldown, -MAX_TIMER, MAX_TIMER))
                    return Refuse({at.list, at.index, at.id, "a cooldown"});
            }
            SLoadedLinks loaded = {handle, {{0, 0, 0, 0}}};
            for (s32& id : loaded.ids)
                in >> id;
            if (in.HasError())
                return Refuse({at.list, at.index, at.id, "the cooldowns or links"});
            if (!ReadActions(in, entity->m_actions))
                return Refuse({at.list, at.index, at.id, "the orders"});
            if (!ReadActions(in, entity->m_behaviors))
                return Refuse({at.list, at.index, at.id, "the behaviours"});
            s32 owner = -1;
            in >> owner;
            if (in.HasError())
                return Refuse({at.list, at.index, at.id, "the owner"});
            // Sight is applied anew by the next terrain update.
            entity->m_visionTile = -1;
            entity->m_playerId = -1;
            InitVectors(handle, true, alive);
            if (alive) {
                entity->SetPlayer(*this, owner, true);
            } else {
                // A dead entity stays off its owner's lists.
                entity->m_playerId = owner;
            }
            entity->SnapToGrid(*this);
            if (m_match)
                m_match->AttachGfxToEntity(handle, true);
            links.push_back(loaded);
        }
    }

    // Live entities link among the live; dead ones may name the dead too.
    for (const SLoadedLinks& loaded : links) {
        Entity* entity = loaded.entity.get();
        const bool allowDead = !m_entityMap.Find(entity->m_id);
        ManagedPtr<Entity>* slots[4] = {&entity->m_lastAggressor, &entity->m_assistTarget, &entity->m_attached,
                                        &entity->m_rallyEntity};
        for (int k = 0; k < 4; ++k) {
            const int id = loaded.ids[size_t(k)];
            ManagedPtr<Entity> found = id != 0 ? FindEntity(id) : ManagedPtr<Entity>();
            if (!found && id != 0 && allowDead)
                found = FindDeadEntity(id);
            *slots[k] = found;
        }
        // The orders name their owner by id; a dead owner is found only here.
        for (std::list<Action*>* actions : {&entity->m_actions, &entity->m_behaviors})
            for (Action* action : *actions) {
                action->PostLoadResolvePointers(*this);
                action->AttachToEntity(loaded.entity);
            }
    }

    s32 counter = 0;
    in >> counter;
    if (in.HasError() || counter < Entity::FIRST_UNIQUE_ID - 1 || counter > Entity::MAX_ID)
        return Refuse({"", 0, 0, "the id counter"});
    // Ids handed out after the load never equal a loaded one.
    Entity::s_uniqueId = counter;
    for (int id : ids)
        Entity::ReserveUniqueId(id);
    return true;
}

void EntityManager::SaveContinuation(RTSStream& out) const {
    for (const HandleList* list : {&m_entities, &m_deadEntities})
        WriteEntityList(out, *list, [&out](const Entity& e) {
            out << s32(e.m_id) << s32(e.m_snapshotIndex);
            for (const std::list<Action*>* actions : {&e.m_actions, &e.m_behaviors}) {
                out << u32(actions->size());
                for (const Action* action : *actions)
                    Action::WriteContinuationChain(out, action);
            }
        });
    out << LinkId(m_lastSpawned) << LinkId(m_spawnRallyEntity);
}

bool EntityManager::LoadContinuation(RTSStream& in) {
    for (const HandleList* list : {&m_entities, &m_deadEntities}) {
        const char* listName = list == &m_entities ? "live" : "dead";
        u32 count = 0;
        in >> count;
        if (in.HasError() || count != u32(list->size()))
            return Refuse({listName, 0, 0, "the continuation's entity count"});
        size_t index = 0;
        for (const ManagedPtr<Entity>& handle : *list) {
            s32 id = 0, snapshotIndex = -1;
            in >> id >> snapshotIndex;
            if (in.HasError() || !handle || id != s32(handle->m_id))
                return Refuse({listName, index, id, "the continuation's entity id"});
            if (snapshotIndex < -1 || snapshotIndex >= s32(SNAPSHOT_SIZE))
                return Refuse({listName, index, id, "the continuation's snapshot index"});
            handle->m_snapshotIndex = snapshotIndex;
            for (std::list<Action*>* actions : {&handle->m_actions, &handle->m_behaviors}) {
                u32 actionCount = 0;
                in >> actionCount;
                if (in.HasError() || actionCount != u32(actions->size()))
                    return Refuse({listName, index, id, "the continuation's action count"});
                for (Action* action : *actions)
                    if (!Action::ReadContinuationChain(in, action, *this))
                        return Refuse({listName, index, id, "an action's continuation"});
            }
            ++index;
        }
    }
    // The last spawn's entity and rally entity, live or dead, as the
    // section's links are found.
    for (ManagedPtr<Entity>* link : {&m_lastSpawned, &m_spawnRallyEntity}) {
        s32 id = 0;
        in >> id;
        if (in.HasError())
            return Refuse({"", 0, 0, "the continuation's spawn links"});
        *link = id != 0 ? FindEntity(id) : ManagedPtr<Entity>();
        if (!*link && id != 0)
            *link = FindDeadEntity(id);
    }
    return true;
}
