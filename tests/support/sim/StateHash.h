/*
 * Folds a match into one 64-bit number, so that two runs can be compared by a single value.
 * HashMatch makes one CStateHash and passes it through the Hash functions for players,
 * projectiles, entities, terrain and commands, which all append to the same running value. The
 * result depends on the order of the calls as well as on the values, so moving a line or adding a
 * field changes the hashes, and only values made by the same version of these functions can be
 * compared. Entity handles go in as ids rather than addresses, which may differ between runs.
 */
#pragma once

#include "Gameplay/Core/Action.h"
#include "Gameplay/Core/Command.h"
#include "Gameplay/Core/Commands/Commander.h"
#include "Gameplay/Core/Entity.h"
#include "Gameplay/Core/EntityManager.h"
#include "Gameplay/Core/Game.h"
#include "Gameplay/Core/GamePlayer.h"
#include "Gameplay/Core/EntityList.h"
#include "Gameplay/Core/Projectile.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <cstdint>
#include <cstring>
#include <string>

// A 64-bit FNV-1a digest of the synced state of a match: two runs that
// agree here agree on every field hashed. Floats go in by bit pattern and
// containers with their length, so that a moved element changes the hash.
// Later subsystems add their state in their own Hash... functions and call
// them from HashMatch.
class CStateHash {
public:
    // Takes the bytes from the lowest up by shifting, so the result does not depend on the
    // machine's byte order. Add(0x0102) mixes in 02, then 01, then six zero bytes. Each value
    // takes eight bytes whatever its source type, so neighbouring fields cannot run together.
    void Add(uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            m_hash ^= (value >> (8 * i)) & 0xFFu;
            // The unsigned product wraps modulo 2 to the 64th, which the hash relies on.
            m_hash *= 0x100000001B3ull;
        }
    }
    // Negative values are sign-extended: -1 goes in as eight FF bytes whether it came from an int
    // or a wider type.
    void AddInt(int64_t value) { Add((uint64_t)value); }
    void AddFloat(float value) {
        uint32_t bits;
        // Copying the bits avoids any rounding and tells apart floats that compare equal: 0.0f
        // goes in as 0, -0.0f as 0x80000000.
        std::memcpy(&bits, &value, sizeof(bits));
        Add(bits);
    }
    void AddVector(const quarn::core::vector3df& v) {
        AddFloat(v.X);
        AddFloat(v.Y);
        AddFloat(v.Z);
    }
    void AddString(const std::string& text) {
        // The length goes first so that adjacent strings cannot trade characters: "ab" then "c"
        // differs from "a" then "bc".
        Add(text.size());
        for (char c : text)
            Add((uint8_t)c);
    }
    // The elements must convert to int64_t. A container of floats would lose its fractions here
    // and needs a loop over AddFloat instead. The elements go in by iteration order, so that order
    // must be the same in both runs.
    template <class Container>
    void AddAll(const Container& values) {
        Add(values.size());
        for (auto value : values)
            AddInt((int64_t)value);
    }

    uint64_t Value() const { return m_hash; }

private:
    uint64_t m_hash = 0xCBF29CE484222325ull;
};

// Ids of the entities a list of handles yields (gone entities as 0).
inline void HashHandles(CStateHash& h, const EntityManager::HandleList& list) {
    // A gone entity keeps its place: the ids 5, gone, 7 go in as 3, 5, 0, 7 and cannot be taken
    // for a list of 5 and 7.
    h.Add(list.size());
    for (const ManagedPtr<Entity>& handle : list)
        h.AddInt(handle ? handle->m_id : 0);
}

inline void HashPlayer(CStateHash& h, const GamePlayer& p) {
    // A missing group goes in as an empty list, so it hashes the same as a group with no ids.
    h.AddAll(p.group ? p.group->GetIds() : std::vector<int>());
    h.AddAll(p.counted);
    h.AddAll(p.finished);
    HashHandles(h, p.units);
    HashHandles(h, p.buildings);
    h.AddInt(p.team);
    h.AddString(p.name);
    h.AddAll(p.research);
    h.Add(p.relations.size());
    for (const PlayerRelation& r : p.relations) {
        h.AddInt(r.playerId);
        h.AddInt(r.kind);
    }
    h.AddAll(p.commandBits);
    // A braced list needs one element type, so fields that are not int are cast. The values go in
    // without names and only their place tells them apart, so a new field changes all that follows
    // it.
    for (int value : {p.id, p.colour, p.race, p.minerals, p.energy, p.supplyUsed, p.supplyCap, p.serial,
                      (int)p.reservedFlag, (int)p.quit, p.spent, p.researchSpent, p.defeatTime, p.victoryTime,
                      p.unitsTrained, p.buildingsCompleted, p.refineriesCompleted, p.unitsLost, p.unitsKilled,
                      p.possibleAchievement, p.achievementCounter, p.energyTimer, p.mineralTimer, p.energyPeriod,
                      p.mineralPeriod})
        h.AddInt(value);
    for (int value : p.stats)
        h.AddInt(value);
    for (int value : p.attackFlags)
        h.AddInt(value);
    for (int value : p.upgradeLevels)
        h.AddInt(value);
    for (quarn::u8 value : p.upgradeFlags)
        h.AddInt(value);
}

// Gives 0 for an empty handle, the same convention as HashHandles.
inline int HandleId(const ManagedPtr<Entity>& handle) { return handle ? handle->m_id : 0; }

// Every member of the entity but the sound handles, the blink time and the
// descriptor, which are presentation.
inline void HashEntity(CStateHash& h, const Entity& e) {
    for (int value : {e.m_id, (int)e.m_faceWeaponDir, (int)e.m_jumping, e.m_snapshotIndex, (int)e.m_flag0,
                      e.m_targetId, e.m_highlighted, e.m_aiWord1, e.m_aiWord2, e.m_gatherCapacity,
                      e.m_weaponCooldown, e.m_attackPause, (int)e.m_visible})
        h.AddInt(value);
    for (const quarn::core::vector2df& part : e.m_partDirections) {
        h.AddFloat(part.X);
        h.AddFloat(part.Y);
    }
    h.AddAll(e.m_gatherers);
    h.AddInt(e.m_playerId);
    h.AddAll(e.m_cooldowns);
    h.Add(e.m_kinds);
    h.AddVector(e.m_direction);
    h.AddVector(e.m_weaponDirection);
    h.AddVector(e.m_position);
    for (int value : {e.m_aggressionTimer, (int)e.m_busy, (int)e.m_invincible, (int)e.m_ignored, (int)e.m_hidden,
                      (int)e.m_blocked})
        h.AddInt(value);
    h.AddFloat(e.m_health);
    h.AddFloat(e.m_maxHealth);
    h.AddInt(e.m_regenTimer);
    h.AddInt(e.m_actionByte);
    h.AddInt(e.m_stealthed);
    h.AddFloat(e.m_stealthProgress);
    for (int value : {e.m_stealthValue, (int)e.m_holdPosition, e.m_layer, e.m_armorBonus, e.m_damageBonus,
                      e.m_clipId, e.m_queuedAnim, e.m_animTime, e.m_clipIndex, e.m_halfSize})
        h.AddInt(value);
    h.AddFloat(e.m_radius);
    for (int value : {e.m_microHalfSize, e.m_microX, e.m_microY, e.m_constructionLeft})
        h.AddInt(value);
    h.AddVector(e.m_rallyPoint);
    h.AddFloat(e.m_speed);
    for (int value : {e.m_reloadBonus, e.m_speedBonus, e.m_exitCounter1, e.m_exitCounter2, e.m_pendingType,
                      (int)e.m_beingRepaired, (int)e.m_animLoop, (int)e.m_queuedAnimLoop,
                      (int)e.m_attackAnimInterruptible, e.m_visionTile, e.m_anim})
        h.AddInt(value);
    for (const ManagedPtr<Entity>* link : {&e.m_lastAggressor, &e.m_assistTarget, &e.m_attached, &e.m_rallyEntity})
        h.AddInt(HandleId(*link));
    // Only the number of actions and the type of each go in. Progress inside an action shows up
    // once it reaches a hashed field, such as the position. The pointers are not checked, so
    // neither this list nor the behaviours may hold a null.
    h.Add(e.m_actions.size());
    for (const Action* action : e.m_actions)
        h.AddInt(action->GetType());
    h.Add(e.m_behaviors.size());
    for (const Action* action : e.m_behaviors)
        h.AddInt(action->GetType());
    // An entity without props gives -1, which keeps it apart from type id 0.
    h.AddInt(e.m_props ? e.m_props->typeId : -1);
}

inline void HashEntityManager(CStateHash& h, const EntityManager& m) {
    // This counter is process-wide, so a second run in the same process agrees only if it was put
    // back before the match, as ResetSimulationStatics does.
    h.AddInt(Entity::s_uniqueId);
    // The size counts empty handles, which the loop skips: three handles with one empty put in 3
    // and then two entities. The dead list below works the same way.
    h.Add(m.GetEntities().size());
    for (const ManagedPtr<Entity>& handle : m.GetEntities())
        if (handle)
            HashEntity(h, *handle);
    h.Add(m.GetDeadEntities().size());
    for (const ManagedPtr<Entity>& handle : m.GetDeadEntities())
        if (handle)
            HashEntity(h, *handle);
    h.Add(m.GetEntityMap().size());
    // Only the keys go in, in the map's iteration order.
    for (const auto& entry : m.GetEntityMap())
        h.AddInt(entry.first);
    // These lists go in as ids, so what is compared is who is in each list and in what order.
    for (const EntityManager::HandleList* list :
         {&m.GetResources(), &m.GetEnergyResources(), &m.GetUnits(), &m.GetBuildings(), &m.GetUpdateList()})
        HashHandles(h, *list);
    h.AddInt(m.m_lastSpawned ? m.m_lastSpawned->m_id : 0);
}

// Walks the chain through m_next, which must end in null. The count goes in last because it is
// known only after the walk, and it marks where one list ends and the next begins: ids 1 and 2
// followed by a list holding 3 give 1, 2, 2, 3, 1. A null head puts in a single 0.
inline void HashProjectiles(CStateHash& h, const Projectile* head) {
    int count = 0;
    for (const Projectile* p = head; p; p = p->m_next, ++count)
        h.AddInt(p->m_id);
    h.AddInt(count);
}

// The grid's lasting state: blocked tiles, occupancy, corner heights and the
// height edits, the fine grid, the fog of slot 0 with its trees, and the
// path finder's direction bytes, which the next search starts from.
inline void HashTerrain(CStateHash& h, const Terrain& t) {
    const Pathfinder& finder = t.GetPathfinder();
    h.AddInt(t.GetWidthShift());
    h.AddInt(t.GetHeightShift());
    h.AddInt(t.GetMarginX());
    h.AddInt(t.GetMarginY());
    for (int i = 0; i < finder.GetMatrixByteCount(); ++i)
        h.AddInt(finder.GetMatrixByte(i));
    // The bound is the path finder's constant capacity, not the grid's width times height.
    for (int i = 0; i < Pathfinder::MAX_CELLS; ++i)
        h.AddInt(finder.GetDirection(i));
    for (int y = 0; y < finder.GetMicroHeight(); ++y)
        for (int x = 0; x < finder.GetMicroWidth(); ++x)
            h.AddInt(finder.MicroTileEmpty(x, y));
    const int tiles = t.GetWidth() * t.GetHeight();
    for (int i = 0; i < tiles; ++i)
        h.AddInt(t.GetOccupancy(i));
    // Corners outnumber tiles by one along each axis, hence the <= in both loops: 4 by 3 tiles
    // have 5 by 4 corners.
    for (int y = 0; y <= t.GetHeight(); ++y)
        for (int x = 0; x <= t.GetWidth(); ++x)
            h.AddFloat(t.heightFromCoord(x, y));
    h.Add(t.GetHeightLog().size());
    for (const HeightCommand& edit : t.GetHeightLog()) {
        h.AddVector(edit.min);
        h.AddVector(edit.max);
        h.AddInt(edit.mode);
    }
    const FogOfWar& fog = t.GetFog();
    for (int y = 0; y < t.GetHeight(); ++y) {
        for (int x = 0; x < t.GetWidth(); ++x) {
            const VisibilityInfo* record = fog.TileFromCoord(x, y, 0);
            // A tile with no record gives -1 twice, so each tile puts in two values either way.
            h.AddInt(record ? record->state : -1);
            h.AddInt(record ? record->alpha : -1);
        }
    }
    for (int i = 0; i < TierSystem::BYTE_COUNT; ++i)
        h.AddInt(fog.GetDirtyTree(0).GetByte(i));
    // The flag and the size go in even when the minimap is not ready, so the hash shows whether
    // the two trees below were left out.
    h.AddInt(fog.IsMinimapReady());
    h.AddInt(fog.GetMinimapSize());
    if (fog.IsMinimapReady()) {
        for (int i = 0; i < TierSystem::BYTE_COUNT; ++i) {
            h.AddInt(fog.GetUnexploredTree().GetByte(i));
            h.AddInt(fog.GetFoggedTree().GetByte(i));
        }
    }
}

// A command as it will run: everything but its sequence number, which is
// process-wide (only the order it gives counts, and the pending set's order
// is hashed).
inline void HashCommand(CStateHash& h, const Command& c) {
    h.AddInt(c.GetIndex());
    h.Add(c.GetTime());
    h.AddInt(c.GetPlayerId());
    h.Add(c.GetFlags());
    h.AddAll(c.Entities().GetIds());
    const CommandParamList& params = c.Params();
    h.AddInt(params.GetSlotCount());
    // Each slot puts in all of these members whatever its type, so a value left in a member the
    // type does not use still changes the hash. GetSlot is dereferenced unchecked and must give a
    // slot for each index below the count.
    for (int i = 0; i < params.GetSlotCount(); ++i) {
        const CommandParamList::Data& slot = *params.GetSlot(i);
        h.AddInt(slot.type);
        h.AddInt(slot.intValue);
        h.AddFloat(slot.floatValue);
        h.AddInt(slot.boolValue);
        h.AddVector(slot.position);
        h.AddAll(slot.list.GetIds());
    }
}

// The pending commands in run order and the numbered groups.
inline void HashCommander(CStateHash& h, const Commander& commander) {
    h.Add(commander.GetPending().size());
    for (const Command* command : commander.GetPending())
        HashCommand(h, *command);
    // Slot 0 is left out. Each slot from 1 up must have a list, as the pointer is not checked.
    for (int slot = 1; slot < Commander::LIST_SLOTS; ++slot)
        h.AddAll(commander.GetSelectionList(slot)->GetIds());
}

// Only reads the match, so it can be called between ticks to find the first one where two runs
// part.
inline uint64_t HashMatch(const Game& g) {
    CStateHash h;
    h.Add(g.m_seed.GetSeed());
    for (int value : {g.m_onScreenCount, g.m_lastTickLength, g.m_time, g.m_tickCount, g.m_timeAccumulator,
                      (int)g.m_stopTicking, g.m_playerCount, g.m_difficulty, g.m_lastBuildingPattern,
                      g.m_colourCounter, g.m_teamCounter, (int)g.m_transforming, (int)g.m_observing,
                      (int)g.m_fogOfWar, (int)g.m_interfaceEnabled, (int)g.m_turnReady, g.m_mainPlayerId,
                      g.m_aiPlayerId, g.m_pulseValue, g.m_pulseStep, g.m_lastAttackTime, g.m_nextSerial,
                      g.m_unitSnapshotCount})
        h.AddInt(value);
    h.AddAll(g.m_unitLimits);
    h.AddAll(g.m_researchLimits);
    for (int i = 0; i < Game::DIFFICULTY_LEVELS; ++i) {
        h.AddInt(g.m_aiMineralIncome[i]);
        h.AddInt(g.m_aiEnergyIncome[i]);
    }
    h.Add(g.m_fakeCollisions.size());
    for (const Game::FakeCollision& disc : g.m_fakeCollisions) {
        h.AddFloat(disc.x);
        h.AddFloat(disc.y);
        h.AddInt(disc.radius);
        // A disc without an owner gives 0, as an empty handle does.
        h.AddInt(disc.owner ? disc.owner->m_id : 0);
    }
    h.AddAll(g.m_playerSlots);
    h.Add(g.m_players.size());
    for (const GamePlayer* player : g.m_players)
        HashPlayer(h, *player);
    // The free list counts too, so runs whose unused projectiles are chained in a different order
    // do not agree.
    HashProjectiles(h, g.GetFreeProjectiles());
    HashProjectiles(h, g.GetActiveProjectiles());
    if (g.m_entityManager)
        HashEntityManager(h, *g.m_entityManager);
    // The presence flag goes in by itself, so a match without terrain still puts in a value here.
    h.AddInt(g.m_terrain != nullptr);
    if (g.m_terrain)
        HashTerrain(h, *g.m_terrain);
    // Only the match's own commander holds state; a test double has none.
    if (const Commander* commander = dynamic_cast<const Commander*>(g.m_commander))
        HashCommander(h, *commander);
    return h.Value();
}
