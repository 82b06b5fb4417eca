/*
 * Walks a match and gives its values to a sink in a fixed order, so that one walk serves both the
 * hash and the text dump. VisitMatch goes from the match's own values to the players, the
 * entities, the terrain, the level, the computer players and the commander, handing each to a
 * function that knows its fields. References between entities are given as ids, not followed. The
 * sink's view decides which values are left out. HashMatch and DumpMatch each make a sink, run the
 * walk over it and return what it gathered.
 */
#include "Gameplay/Core/Sync/MatchState.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/Commander.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IAIExecutor.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Sync/CStateDump.h"
#include "Gameplay/Core/Sync/CStateHash.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Sync/StateFields.h"
#include "Gameplay/Core/Terrain/Grid/PathPoint.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <vector>

namespace {

// A group stays open for as long as its object is in scope, so the braces around it decide which
// values it holds.
typedef CStateGroup CGroup;

// A table with its length first, so that a moved entry changes the walk.
template <class Container>
void Table(IStateSink& s, const char* name, const Container& values) {
    CGroup g(s, name);
    s.Int("count", (int64_t)values.size());
    int64_t i = 0;
    // The container must yield its entries in the same order on each peer, as the order is part of
    // the walk. The cast keeps whole numbers only: a table of floats would lose its fractions
    // here.
    for (auto value : values)
        s.Element("entry", i++, (int64_t)value);
}

// The length is part of the array's type and cannot vary between two walks, so no count is given,
// unlike in Table.
template <class T, size_t N>
void Array(IStateSink& s, const char* name, const T (&values)[N]) {
    for (size_t i = 0; i < N; ++i)
        s.Element(name, (int64_t)i, (int64_t)values[i]);
}

// An id is the same on each peer and in each run, where an address would not be, so references are
// compared by id. An empty handle gives 0.
int HandleId(const ManagedPtr<Entity>& handle) { return handle ? handle->m_id : 0; }

// Ids of the entities a list of handles yields (gone entities as 0).
void Handles(IStateSink& s, const char* name, const EntityManager::HandleList& list) {
    CGroup g(s, name);
    s.Int("count", (int64_t)list.size());
    int64_t i = 0;
    // A gone entity keeps its place as a 0 instead of being skipped, so the ids after it keep
    // their index.
    for (const ManagedPtr<Entity>& handle : list)
        s.Element("id", i++, HandleId(handle));
}

// Each projectile with what its flight keeps, in list order.
void Projectiles(IStateSink& s, const char* name, const Projectile* head, bool contents = true) {
    CGroup g(s, name);
    int64_t count = 0;
    for (const Projectile* p = head; p; p = p->m_next) {
        // Without contents the list is still followed to its end, as its length is known only by
        // counting. The links must end in null.
        if (!contents) {
            ++count;
            continue;
        }
        CGroup entry(s, "projectile", count++);
        // The id shows which projectile stands at this place, so the same projectiles linked in
        // another order change the walk.
        s.Int("id", p->m_id);
        p->VisitState(s);
    }
    // The count comes last because it is known only once the list has been followed. For three
    // projectiles without contents, this 3 is the one value given.
    s.Int("count", count);
}

void Orders(IStateSink& s, const char* name, const std::list<Action*>& orders) {
    CGroup g(s, name);
    s.Int("count", (int64_t)orders.size());
    int64_t i = 0;
    for (const Action* order : orders) {
        CGroup entry(s, "order", i++);
        // The order is dereferenced without a test, so the list must hold no null.
        VisitOrder(s, *order);
    }
}

} // namespace

// The group has no index and so adds nothing to a digest: there the vector is just its two floats,
// while a dump writes them as name.X and name.Y.
void VisitVector(IStateSink& s, const char* name, const quarn::core::vector2df& v) {
    CGroup g(s, name);
    s.Float("X", v.X);
    s.Float("Y", v.Y);
}

void VisitVector(IStateSink& s, const char* name, const quarn::core::vector3df& v) {
    CGroup g(s, name);
    s.Float("X", v.X);
    s.Float("Y", v.Y);
    s.Float("Z", v.Z);
}

void VisitHandle(IStateSink& s, const char* name, const ManagedPtr<Entity>& handle) { s.Int(name, HandleId(handle)); }

void VisitPath(IStateSink& s, const char* name, const PathPoint& path) {
    CGroup g(s, name);
    s.Int("count", path.GetCount());
    int64_t i = 0;
    // Points are numbered from the head along the links. A null head gives no points at all.
    for (const PathPoint::SNode* node = path.GetHead(); node; node = node->next, ++i) {
        CGroup point(s, "point", i);
        s.Float("x", node->x);
        s.Float("y", node->y);
    }
}

// Calls itself for the sub-order, so a chain of orders is written to its full depth, one nested
// group for each level. The chain must end, since a loop in it would recurse forever.
void VisitOrder(IStateSink& s, const Action& order) {
    s.Int("type", order.GetType());
    s.Int("entity", HandleId(order.GetEntity()));
    s.Int("target", HandleId(order.GetTarget()));
    VisitVector(s, "point", order.GetPoint());
    quarn::core::vector2df heading;
    const bool moves = order.GetTargetPoint(heading);
    // Given whether or not there is a heading, so that an order with one and an order without part
    // at this value. The heading itself is given only when GetTargetPoint returned true.
    s.Int("moves", moves);
    if (moves)
        VisitVector(s, "heading", heading);
    order.VisitState(s);
    const Action* sub = order.GetSubAction();
    // A 0 here ends the chain. Without the flag, a digest could not tell the values of a sub-order
    // from those that follow the order.
    s.Int("hasSubOrder", sub != nullptr);
    if (sub) {
        CGroup g(s, "subOrder");
        VisitOrder(s, *sub);
    }
}

// The order of the fields is part of the hash: moving, adding or dropping a line changes the
// digest of the same state, so peers can compare hashes only when they run the same walk.
void VisitPlayer(IStateSink& s, const GamePlayer& p) {
    // The group is the player's selection on its own device: peers never
    // see one another's taps, so only the device's view holds it.
    if (s.TakesDeviceView())
        Table(s, "group", p.group ? p.group->GetIds() : std::vector<int>());
    Table(s, "counted", p.counted);
    Table(s, "finished", p.finished);
    // Only ids are given here. The entities behind them are written in full by VisitEntityManager.
    Handles(s, "units", p.units);
    Handles(s, "buildings", p.buildings);
    s.Int("team", p.team);
    // Text is the one kind of value for which the sink's base has no direct fold, so a digest
    // takes the name through its own OnText.
    s.Text("name", p.name);
    Table(s, "research", p.research);
    {
        // Relations have two fields each, so they cannot go through Table. The index is the
        // position in the list and the player's id is a value of its own, so a change of order
        // shows as well.
        CGroup g(s, "relations");
        s.Int("count", (int64_t)p.relations.size());
        int64_t i = 0;
        for (const PlayerRelation& r : p.relations) {
            CGroup entry(s, "relation", i++);
            s.Int("playerId", r.playerId);
            s.Int("kind", r.kind);
        }
    }
    Table(s, "commandBits", p.commandBits);
    s.Int("id", p.id);
    s.Int("colour", p.colour);
    s.Int("race", p.race);
    s.Int("minerals", p.minerals);
    s.Int("energy", p.energy);
    s.Int("supplyUsed", p.supplyUsed);
    s.Int("supplyCap", p.supplyCap);
    // The vision slot: 0 is this device's player's.
    if (s.TakesDeviceView())
        s.Int("serial", p.serial);
    s.Int("reservedFlag", p.reservedFlag);
    s.Int("quit", p.quit);
    s.Int("spent", p.spent);
    s.Int("researchSpent", p.researchSpent);
    // The match's end is marked on this device's player alone (its defeat
    // here, its opponent's victory on the other device): the peer views
    // take it as unmarked (-1), the value of a match still being played.
    s.Int("defeatTime", s.TakesDeviceView() ? p.defeatTime : -1);
    // The value is replaced instead of skipped: a victory at 90000 gives 90000 in the whole view
    // and -1 in the two peer views.
    s.Int("victoryTime", s.TakesDeviceView() ? p.victoryTime : -1);
    // Units trained, buildings completed, kills and losses are counted for
    // this device's player alone (its achievements), and so is the
    // achievement counter they reset.
    if (s.TakesDeviceView()) {
        s.Int("unitsTrained", p.unitsTrained);
        s.Int("buildingsCompleted", p.buildingsCompleted);
        s.Int("refineriesCompleted", p.refineriesCompleted);
        s.Int("unitsLost", p.unitsLost);
        s.Int("unitsKilled", p.unitsKilled);
    }
    // Given in all three views, unlike the counts on either side of it, so peers have to agree on
    // it.
    s.Int("possibleAchievement", p.possibleAchievement);
    if (s.TakesDeviceView())
        s.Int("achievementCounter", p.achievementCounter);
    s.Int("energyTimer", p.energyTimer);
    s.Int("mineralTimer", p.mineralTimer);
    s.Int("energyPeriod", p.energyPeriod);
    s.Int("mineralPeriod", p.mineralPeriod);
    // The sizes come from the player's own declarations, so enlarging one of these arrays changes
    // the walk, and with it the hash, without an edit here.
    Array(s, "stats", p.stats);
    Array(s, "attackFlags", p.attackFlags);
    Array(s, "upgradeLevels", p.upgradeLevels);
    Array(s, "upgradeFlags", p.upgradeFlags);
}

// Every member of the entity but the sound handles, the blink time and the
// descriptor, which are presentation.
void VisitEntity(IStateSink& s, const Entity& e) {
    s.Int("m_id", e.m_id);
    s.Int("m_faceWeaponDir", e.m_faceWeaponDir);
    s.Int("m_jumping", e.m_jumping);
    s.Int("m_snapshotIndex", e.m_snapshotIndex);
    s.Int("m_flag0", e.m_flag0);
    s.Int("m_targetId", e.m_targetId);
    if (s.TakesDeviceView())
        s.Int("m_highlighted", e.m_highlighted);
    s.Int("m_aiWord1", e.m_aiWord1);
    s.Int("m_aiWord2", e.m_aiWord2);
    s.Int("m_gatherCapacity", e.m_gatherCapacity);
    s.Int("m_weaponCooldown", e.m_weaponCooldown);
    s.Int("m_attackPause", e.m_attackPause);
    if (s.TakesDeviceView())
        s.Int("m_visible", e.m_visible);
    for (size_t i = 0; i < Entity::PART_COUNT; ++i) {
        // Each part is a group with its index, so a digest takes three values for it: the index, X
        // and Y.
        CGroup g(s, "m_partDirections", (int64_t)i);
        s.Float("X", e.m_partDirections[i].X);
        s.Float("Y", e.m_partDirections[i].Y);
    }
    s.Int("m_playerId", e.m_playerId);
    Table(s, "m_cooldowns", e.m_cooldowns);
    s.Int("m_kinds", e.m_kinds);
    VisitVector(s, "m_direction", e.m_direction);
    VisitVector(s, "m_weaponDirection", e.m_weaponDirection);
    VisitVector(s, "m_position", e.m_position);
    s.Int("m_aggressionTimer", e.m_aggressionTimer);
    s.Int("m_busy", e.m_busy);
    s.Int("m_invincible", e.m_invincible);
    s.Int("m_ignored", e.m_ignored);
    s.Int("m_hidden", e.m_hidden);
    s.Int("m_blocked", e.m_blocked);
    // A digest takes the exact bits, so even a rounding difference counts: 99.99999 and 100 give
    // different hashes.
    s.Float("m_health", e.m_health);
    s.Float("m_maxHealth", e.m_maxHealth);
    s.Int("m_regenTimer", e.m_regenTimer);
    s.Int("m_actionByte", e.m_actionByte);
    s.Int("m_stealthed", e.m_stealthed);
    s.Float("m_stealthProgress", e.m_stealthProgress);
    s.Int("m_stealthValue", e.m_stealthValue);
    s.Int("m_holdPosition", e.m_holdPosition);
    s.Int("m_layer", e.m_layer);
    s.Int("m_armorBonus", e.m_armorBonus);
    s.Int("m_damageBonus", e.m_damageBonus);
    s.Int("m_clipId", e.m_clipId);
    s.Int("m_queuedAnim", e.m_queuedAnim);
    s.Int("m_animTime", e.m_animTime);
    s.Int("m_clipIndex", e.m_clipIndex);
    s.Int("m_halfSize", e.m_halfSize);
    s.Float("m_radius", e.m_radius);
    s.Int("m_microHalfSize", e.m_microHalfSize);
    s.Int("m_microX", e.m_microX);
    s.Int("m_microY", e.m_microY);
    s.Int("m_constructionLeft", e.m_constructionLeft);
    Table(s, "m_storedWorkerHealth", e.m_storedWorkerHealth);
    VisitVector(s, "m_rallyPoint", e.m_rallyPoint);
    s.Float("m_speed", e.m_speed);
    s.Int("m_reloadBonus", e.m_reloadBonus);
    s.Int("m_speedBonus", e.m_speedBonus);
    s.Int("m_exitCounter1", e.m_exitCounter1);
    s.Int("m_exitCounter2", e.m_exitCounter2);
    s.Int("m_pendingType", e.m_pendingType);
    s.Int("m_beingRepaired", e.m_beingRepaired);
    s.Int("m_animLoop", e.m_animLoop);
    s.Int("m_queuedAnimLoop", e.m_queuedAnimLoop);
    s.Int("m_attackAnimInterruptible", e.m_attackAnimInterruptible);
    s.Int("m_visionTile", e.m_visionTile);
    s.Int("m_anim", e.m_anim);
    // Only the id of the other entity is given. Walking into it would write it a second time, and
    // two entities that name each other would never end.
    s.Int("m_lastAggressor", HandleId(e.m_lastAggressor));
    s.Int("m_assistTarget", HandleId(e.m_assistTarget));
    s.Int("m_attached", HandleId(e.m_attached));
    s.Int("m_rallyEntity", HandleId(e.m_rallyEntity));
    Orders(s, "m_actions", e.m_actions);
    Orders(s, "m_behaviors", e.m_behaviors);
    // The type id stands for the whole set of properties, whose values are not walked, so a
    // difference inside them does not show here. An entity without properties gives -1.
    s.Int("m_props.typeId", e.m_props ? e.m_props->typeId : -1);
}

void VisitEntityManager(IStateSink& s, const EntityManager& m) {
    // This counter belongs to the class and not to the manager, so matches in one process share
    // it.
    s.Int("s_uniqueId", Entity::s_uniqueId);
    s.Int("entityCount", (int64_t)m.GetEntities().size());
    // Empty handles are skipped here but counted above: five handles, one of them empty, give a
    // count of 5 and four groups.
    for (const ManagedPtr<Entity>& handle : m.GetEntities())
        if (handle) {
            // The index is the entity's id and not its position, so a dump names the same entity
            // the same way wherever it stands in the list. Its position still counts, as the
            // groups follow the list's order.
            CGroup g(s, "entity", handle->m_id);
            VisitEntity(s, *handle);
        }
    // Names are not part of a digest, so there the two counts are what separates living entities
    // from dead ones: one entity moved across changes both.
    s.Int("deadCount", (int64_t)m.GetDeadEntities().size());
    for (const ManagedPtr<Entity>& handle : m.GetDeadEntities())
        if (handle) {
            CGroup g(s, "deadEntity", handle->m_id);
            VisitEntity(s, *handle);
        }
    {
        CGroup g(s, "entityMap");
        s.Int("count", (int64_t)m.GetEntityMap().size());
        int64_t i = 0;
        // Only the keys are given, in the map's own order, which therefore has to be the same on
        // each peer.
        for (const auto& entry : m.GetEntityMap())
            s.Element("id", i++, entry.first);
    }
    // The order within each of these lists counts too: the same ids in another order change the
    // walk.
    Handles(s, "resources", m.GetResources());
    Handles(s, "energyResources", m.GetEnergyResources());
    Handles(s, "units", m.GetUnits());
    Handles(s, "buildings", m.GetBuildings());
    Handles(s, "updateList", m.GetUpdateList());
    s.Int("m_lastSpawned", HandleId(m.m_lastSpawned));
}

// The local player's fog (slot 0) with its trees and the minimap's: the
// device's own view.
static void VisitLocalFog(IStateSink& s, const Terrain& t) {
    const FogOfWar& fog = t.GetFog();
    for (int y = 0; y < t.GetHeight(); ++y)
        for (int x = 0; x < t.GetWidth(); ++x) {
            const VisibilityInfo* record = fog.TileFromCoord(x, y, 0);
            // Tiles are numbered row by row: on a map 64 tiles wide, the tile at x 5, y 2 gets 5 +
            // 2 * 64 = 133. A tile without a record keeps its group and gives -1 for both values.
            CGroup g(s, "fog", x + (int64_t)y * t.GetWidth());
            s.Int("state", record ? record->state : -1);
            s.Int("alpha", record ? record->alpha : -1);
        }
    for (int i = 0; i < TierSystem::BYTE_COUNT; ++i)
        s.Element("fogDirtyTree", i, fog.GetDirtyTree(0).GetByte(i));
    s.Int("minimapReady", fog.IsMinimapReady());
    s.Int("minimapSize", fog.GetMinimapSize());
    // The minimap's trees are read only once the minimap is ready. The flag given above tells a
    // walk with them from one without.
    if (fog.IsMinimapReady()) {
        for (int i = 0; i < TierSystem::BYTE_COUNT; ++i) {
            s.Element("unexploredTree", i, fog.GetUnexploredTree().GetByte(i));
            s.Element("foggedTree", i, fog.GetFoggedTree().GetByte(i));
        }
    }
}

// The path finder's grids (blocked tiles, the fine grid, the direction bytes
// the next search starts from), the occupancy and the corner heights.
void VisitTerrainGrids(IStateSink& s, const Terrain& t) {
    const Pathfinder& finder = t.GetPathfinder();
    for (int i = 0; i < finder.GetMatrixByteCount(); ++i)
        s.Element("blockedMatrix", i, finder.GetMatrixByte(i));
    // Goes over the full MAX_CELLS whatever the size of the map, so this part of the walk costs
    // the same on a small map.
    for (int i = 0; i < Pathfinder::MAX_CELLS; ++i)
        s.Element("pathDirection", i, finder.GetDirection(i));
    const int microWidth = finder.GetMicroWidth();
    for (int y = 0; y < finder.GetMicroHeight(); ++y)
        for (int x = 0; x < microWidth; ++x)
            s.Element("microTileEmpty", x + (int64_t)y * microWidth, finder.MicroTileEmpty(x, y));
    const int tiles = t.GetWidth() * t.GetHeight();
    for (int i = 0; i < tiles; ++i)
        s.Element("occupancy", i, t.GetOccupancy(i));
    // Both loops include the far edge, because a grid has one more corner than tiles each way: 64
    // by 64 tiles have 65 by 65 = 4225 corners. The row length in the index is width + 1 for the
    // same reason, so the corner at x 0, y 1 gets 65 and not 64.
    for (int y = 0; y <= t.GetHeight(); ++y)
        for (int x = 0; x <= t.GetWidth(); ++x) {
            CGroup g(s, "cornerHeight", x + (int64_t)y * (t.GetWidth() + 1));
            s.Float("z", t.heightFromCoord(x, y));
        }
}

// The grid's lasting state: its grids (not in the lockstep view), the height
// edits and (the device's view) the local fog.
void VisitTerrain(IStateSink& s, const Terrain& t) {
    s.Int("widthShift", t.GetWidthShift());
    s.Int("heightShift", t.GetHeightShift());
    s.Int("marginX", t.GetMarginX());
    s.Int("marginY", t.GetMarginY());
    if (s.TakesDerivedState())
        VisitTerrainGrids(s, t);
    {
        // The edits are given in every view, so a differing edit still shows in the lockstep view,
        // where the heights that follow from it are left out.
        CGroup g(s, "heightLog");
        s.Int("count", (int64_t)t.GetHeightLog().size());
        int64_t i = 0;
        for (const HeightCommand& edit : t.GetHeightLog()) {
            CGroup entry(s, "edit", i++);
            VisitVector(s, "min", edit.min);
            VisitVector(s, "max", edit.max);
            s.Int("mode", edit.mode);
        }
    }
    if (s.TakesDeviceView())
        VisitLocalFog(s, t);
}

void VisitCommand(IStateSink& s, const Command& c) {
    s.Int("index", c.GetIndex());
    s.Int("time", c.GetTime());
    s.Int("playerId", c.GetPlayerId());
    s.Int("flags", c.GetFlags());
    Table(s, "entities", c.Entities().GetIds());
    const CommandParamList& params = c.Params();
    s.Int("slotCount", params.GetSlotCount());
    for (int i = 0; i < params.GetSlotCount(); ++i) {
        // The slot is dereferenced without a test, so each index below the slot count must give
        // one.
        const CommandParamList::Data& slot = *params.GetSlot(i);
        CGroup g(s, "param", i);
        // All the fields of a slot are given whatever its type, so a field the type does not use
        // must still hold the same value on both sides, or two equal commands would differ.
        s.Int("type", slot.type);
        s.Int("intValue", slot.intValue);
        s.Float("floatValue", slot.floatValue);
        s.Int("boolValue", slot.boolValue);
        VisitVector(s, "position", slot.position);
        Table(s, "list", slot.list.GetIds());
    }
}

// The pending commands in run order and the numbered groups.
void VisitCommander(IStateSink& s, const Commander& commander) {
    s.Int("pendingCount", (int64_t)commander.GetPending().size());
    int64_t i = 0;
    for (const Command* command : commander.GetPending()) {
        CGroup g(s, "pending", i++);
        VisitCommand(s, *command);
    }
    // Starts at 1, so slot 0 is not part of the walk. The group's index is the slot's own number.
    for (int slot = 1; slot < Commander::LIST_SLOTS; ++slot) {
        CGroup g(s, "selectionList", slot);
        Table(s, "ids", commander.GetSelectionList(slot)->GetIds());
    }
}

// A value outside the sink's view is mostly skipped without a mark, so two hashes or dumps can be
// compared only when both were made with the same view.
void VisitMatch(IStateSink& s, const Game& g) {
    {
        CGroup match(s, "match");
        s.Int("m_seed", g.m_seed.GetSeed());
        if (s.TakesDeviceView()) {
            s.Int("m_onScreenCount", g.m_onScreenCount);
            s.Int("m_mainPlayerId", g.m_mainPlayerId);
            s.Int("m_observing", g.m_observing);
        }
        s.Int("m_lastTickLength", g.m_lastTickLength);
        s.Int("m_time", g.m_time);
        s.Int("m_tickCount", g.m_tickCount);
        if (s.TakesPacing())
            s.Int("m_timeAccumulator", g.m_timeAccumulator);
        s.Int("m_stopTicking", g.m_stopTicking);
        s.Int("m_playerCount", g.m_playerCount);
        s.Int("m_difficulty", g.m_difficulty);
        s.Int("m_lastBuildingPattern", g.m_lastBuildingPattern);
        s.Int("m_colourCounter", g.m_colourCounter);
        s.Int("m_teamCounter", g.m_teamCounter);
        s.Int("m_transforming", g.m_transforming);
        s.Int("m_fogOfWar", g.m_fogOfWar);
        s.Int("m_interfaceEnabled", g.m_interfaceEnabled);
        s.Int("m_turnReady", g.m_turnReady);
        s.Int("m_aiPlayerId", g.m_aiPlayerId);
        s.Int("m_pulseValue", g.m_pulseValue);
        s.Int("m_pulseStep", g.m_pulseStep);
        // When this device's player last fought.
        if (s.TakesDeviceView())
            s.Int("m_lastAttackTime", g.m_lastAttackTime);
        s.Int("m_nextSerial", g.m_nextSerial);
        s.Int("m_unitSnapshotCount", g.m_unitSnapshotCount);
        Table(s, "m_unitLimits", g.m_unitLimits);
        Table(s, "m_researchLimits", g.m_researchLimits);
        Array(s, "m_aiMineralIncome", g.m_aiMineralIncome);
        Array(s, "m_aiEnergyIncome", g.m_aiEnergyIncome);
        {
            // The block closes this group before the next table. Without it the group would stay
            // open to the end of the match's own values, and later names would nest inside it.
            CGroup discs(s, "m_fakeCollisions");
            s.Int("count", (int64_t)g.m_fakeCollisions.size());
            int64_t i = 0;
            for (const Game::FakeCollision& disc : g.m_fakeCollisions) {
                CGroup entry(s, "disc", i++);
                s.Float("x", disc.x);
                s.Float("y", disc.y);
                s.Int("radius", disc.radius);
                s.Int("owner", HandleId(disc.owner));
            }
        }
        {
            CGroup fences(s, "m_laserFences");
            s.Int("count", (int64_t)g.m_laserFences.size());
            int64_t i = 0;
            for (const Game::LaserFence& fence : g.m_laserFences) {
                CGroup entry(s, "fence", i++);
                s.Int("id", fence.id);
                VisitVector(s, "pointA", fence.pointA);
                VisitVector(s, "pointB", fence.pointB);
                s.Int("onTime", fence.onTime);
                s.Int("offTime", fence.offTime);
                s.Int("countdown", fence.countdown);
                s.Int("active", fence.active);
                s.Int("scriptValue", fence.scriptValue);
            }
        }
        // The ground units as this tick's collision tests see them.
        for (int i = 0; i < g.m_unitSnapshotCount && i < Game::UNIT_SNAPSHOT_SIZE; ++i) {
            // The loop stops at the end of the array even when the count is larger. Such a count
            // still shows in the m_unitSnapshotCount given above, while entries beyond the count
            // are left out as no part of this tick.
            const Game::SUnitSnapshot& unit = g.m_unitSnapshot[i];
            CGroup entry(s, "m_unitSnapshot", i);
            s.Float("x", unit.x);
            s.Float("y", unit.y);
            s.Float("fineX", unit.fineX);
            s.Float("fineY", unit.fineY);
            s.Int("fineHalfSize", unit.fineHalfSize);
        }
        Table(s, "m_playerSlots", g.m_playerSlots);
        Projectiles(s, "freeProjectiles", g.GetFreeProjectiles(), s.TakesDerivedState());
        // Here the contents are given in every view, while the free list above shrinks to its
        // count in the lockstep view.
        Projectiles(s, "activeProjectiles", g.GetActiveProjectiles());
    }
    s.Int("playerCount", (int64_t)g.m_players.size());
    for (size_t i = 0; i < g.m_players.size(); ++i) {
        CGroup player(s, "player", (int64_t)i);
        // Each entry of the player table must be set, as it is dereferenced without a test. The
        // index is the player's position in the table; its id is one of the values.
        VisitPlayer(s, *g.m_players[i]);
    }
    if (g.m_entityManager)
        VisitEntityManager(s, *g.m_entityManager);
    // Given on its own, so that a match with a terrain and one without it part at this value even
    // when the rest is equal.
    s.Int("hasTerrain", g.m_terrain != nullptr);
    if (g.m_terrain) {
        CGroup terrain(s, "terrain");
        VisitTerrain(s, *g.m_terrain);
    }
    if (g.m_level) {
        CGroup level(s, "level");
        // The level gives its own values to the same sink, so it has to ask the sink for its view
        // itself before giving a value that belongs to this device alone.
        g.m_level->VisitState(s);
    }
    for (int slot = 0; slot < Game::AI_SLOTS; ++slot) {
        // An empty slot gives nothing. The slot is the group's index, so the same computer player
        // in slot 1 and in slot 2 gives different hashes.
        if (const IAIExecutor* executor = g.m_aiExecutors[slot]) {
            CGroup group(s, "aiExecutor", slot);
            executor->VisitState(s);
        }
    }
    // Only the match's own commander holds state; a test double has none.
    const Commander* commander = s.TakesPacing() ? dynamic_cast<const Commander*>(g.m_commander) : nullptr;
    // One test covers three cases: the lockstep view, a match without a commander, and a commander
    // of another class, for which the cast gives null.
    if (commander) {
        CGroup group(s, "commander");
        VisitCommander(s, *commander);
    }
}

// Each call makes a new sink, so the digest starts from the same constant and hashes of separate
// calls can be compared. The walk only reads the game, so hashing does not disturb the ticks that
// follow.
uint64_t HashMatch(const Game& game, IStateSink::E_VIEW view) {
    CStateHash hash(view);
    VisitMatch(hash, game);
    return hash.Value();
}

// Takes the same walk as HashMatch. When the hashes of two runs differ, their dumps in the same
// view can go to CStateDump::FirstDifference to find the field.
std::string DumpMatch(const Game& game, IStateSink::E_VIEW view) {
    CStateDump dump(view);
    VisitMatch(dump, game);
    // The text is copied into the returned string, as the dump that holds it ends with this call.
    return dump.GetText();
}
