#include "LevelFixture.h"

#include "Gameplay/Core/Components/CGameObject.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Gameplay/Core/Components/CTriggerComponent.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/MatchState.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "support/CCaptureLogger.h"
#include "support/CGameLogCapture.h"
#include "support/GameDbWriter.h"
#include "support/GlobalStringTableWriter.h"
#include "support/sim/NamedCommand.h"
#include "support/sim/RecordingCommander.h"
#include "writers/LevelFileWriter.h"
#include "writers/ObjectLibraryWriter.h"

using kvwriters::ByteWriter;
using kvwriters::ComponentRecordWriter;
using kvwriters::LevelFileWriter;
using kvwriters::ObjectLibraryWriter;
using kvwriters::SBaseRecord;

namespace {

SBaseRecord at(int id, float x, float y) {
    SBaseRecord base;
    base.id = id, base.position[0] = x, base.position[1] = y;
    return base;
}

// The names a level's placement rules look for: two resource categories
// and the unit types of the extraction buildings and energy sources.
struct SNamedDatabase {
    std::vector<uint8_t> database;
    std::vector<unsigned char> strings;
};

SNamedDatabase namedDatabase() {
    kvtest::GlobalStringTableWriter strings;
    kvtest::GameDbWriter w;
    uint32_t next = 100;
    auto name = [&](const char* text) {
        strings.add(next, text);
        return next++;
    };
    kvtest::gdb::Category resource, energy;
    resource.name = name("Resource"), resource.number = 1;
    energy.name = name("EnergyResource"), energy.number = 2;
    w.category(resource).category(energy);
    // Race columns: one record more than the races.
    for (int r = 0; r < 3; ++r)
        w.race(kvtest::gdb::NamedWords());
    struct SUnit {
        const char* typeName;
        int race;
        uint32_t mask;
    } units[] = {
        {"Tokamak", 1, 0}, {"Gathering", 1, 0}, {"EnergyNexus90", 0, 1u << 2},
        {"MineralField", 0, 1u << 1}, {"Marine", 1, 1u << 5}, {"Raider", 2, 1u << 5},
    };
    for (int i = 0; i < int(sizeof(units) / sizeof(units[0])); ++i) {
        kvtest::gdb::Unit u;
        u.typeName = name(units[i].typeName), u.name = name("name"), u.typeId = i, u.race = units[i].race;
        u.hitPoints = 100, u.uniqueId = 700 + i, u.categoryMask = units[i].mask;
        w.unit(u);
    }
    // Marine's race-2 equivalent is Raider.
    w.changeRace(4, 5);
    return {w.build(), strings.build()};
}

// 8015: base and visibility per instance. 8001: the same with a shared
// animation. 8002: a trigger per instance.
std::vector<unsigned char> objectLibrary() {
    ByteWriter base, visibility, animated, trigger;
    ComponentRecordWriter::base(base, {});
    ComponentRecordWriter::visibility(visibility, false, 0, 0);
    ComponentRecordWriter::animated(animated, "a.anim", "idle", 1.f, true);
    ComponentRecordWriter::trigger(trigger, {});
    ObjectLibraryWriter w;
    w.add({8015, "rock", {{ECT_BASE, false, base.bytes}, {ECT_VISIBILITY, false, visibility.bytes}}});
    w.add({8001, "flag",
           {{ECT_BASE, false, base.bytes}, {ECT_VISIBILITY, false, visibility.bytes}, {ECT_ANIMATED, true, animated.bytes}}});
    w.add({8002, "trigger", {{ECT_BASE, false, base.bytes}, {ECT_TRIGGER, false, trigger.bytes}}});
    return w.build();
}

void placeObject(LevelFileWriter& file, int type, int id, bool exempt, int device) {
    ByteWriter data;
    ComponentRecordWriter::base(data, at(id, 0, 0));
    ComponentRecordWriter::visibility(data, exempt, device, 0);
    file.object(type, data.bytes);
}

} // namespace

TEST_F(LevelFixture, RecordKindsAndTheirOrder) {
    LevelFileWriter file;
    // Entity records under types that are not marker or object types.
    file.entity(8003, at(501, 0, 0), 100.f, 1, 10002);
    file.entity(8019, at(502, 0, 0), 50.f, 2, 10002);
    // The ignored spawn point's bytes are read and nothing is made.
    file.spawnPoint(at(60, 0, 0), true, 8021);
    file.spawnPoint(at(61, 0, 0), true);
    file.spawnPoint(at(62, 0, 0), false);
    file.spawnPoint(at(63, 0, 0), true);
    file.cameraWayPoint(7, 0, 0, 0, 0, -1, "first", 1, 0);
    file.cameraWayPoint(7, 0, 0, 0, 0, -1, "second", 1, 0);
    file.end();
    const int total = start(file.build());
    runSteps(total);
    EXPECT_EQ(2u, game->m_entityManager->GetEntityMap().size());
    const Entity* half = game->m_entityManager->FindEntity(502).get();
    ASSERT_NE(nullptr, half);
    EXPECT_FLOAT_EQ(std::ceil(half->m_maxHealth * 0.5f), half->m_health);
    EXPECT_EQ(3u, level->GetMarkers().GetSpawnPoints().size());
    // The later start point wins.
    EXPECT_EQ(63, level->GetMarkers().GetStartSpawnPointId());
    // Equal ids: the first in the file is found.
    EXPECT_EQ("first", level->GetMarkers().GetCameraWayPoint(7)->m_name);
}

// A placed entity's health is a share of its template's maximum: above 0
// and at most 100. A record with any other value, or a non-finite one, is
// refused with its line; the others are placed.
TEST_F(LevelFixture, PlacedHealthOutsideItsShareIsRefused) {
    const struct {
        float health;
        bool placed;
    } cases[] = {
        {std::nanf(""), false}, {-50.f, false}, {0.f, false},     {1e6f, false}, {100.01f, false},
        {INFINITY, false},      {-INFINITY, false}, {0.5f, true}, {100.f, true},
    };
    LevelFileWriter file;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        file.entity(9000, at(700 + int(i), 0, 0), cases[i].health, 1, 10002);
    file.end();
    CGameLogCapture log;
    runSteps(start(file.build()));
    EXPECT_FALSE(level->HasLoadFailed());
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(cases[i].health);
        const Entity* placed = game->m_entityManager->FindEntity(700 + int(i)).get();
        EXPECT_EQ(cases[i].placed, placed != nullptr);
        const std::string line = "Level entity " + std::to_string(700 + i) + " has health";
        EXPECT_EQ(!cases[i].placed, log.contains(line.c_str(), quarn::ELL_ERROR));
        if (placed) {
            EXPECT_TRUE(std::isfinite(placed->m_health));
            EXPECT_GT(placed->m_health, 0.f);
            EXPECT_LE(placed->m_health, placed->m_maxHealth);
        }
    }
}

// Placed ids in the counter's range, in any order: ids handed out in play
// go on past the largest, so no unit made in play takes a placed entity's
// id (or its place in the id map). An id beyond the range files may use is
// refused.
TEST_F(LevelFixture, IdsHandedOutInPlayNeverEqualAPlacedId) {
    LevelFileWriter file;
    file.entity(9000, at(16003, 0, 0), 100.f, 1, 10002);
    file.entity(9000, at(16000, 200.f, 0), 100.f, 2, 10002);
    file.entity(9000, at(500, 400.f, 0), 100.f, 1, 10002);
    file.entity(9000, at(Entity::MAX_ID + 1, 600.f, 0), 100.f, 1, 10002);
    file.end();
    CGameLogCapture log;
    runSteps(start(file.build()));
    EntityManager& entities = *game->m_entityManager;
    ASSERT_EQ(3u, entities.GetEntityMap().size());
    EXPECT_TRUE(log.contains("out of range", quarn::ELL_ERROR));
    const Entity* first = entities.FindEntity(16000).get();
    ASSERT_NE(nullptr, first);
    SEntitySpawn spawn;
    spawn.kinds = 1u << EEK_UNIT;
    spawn.ownerId = 1;
    for (int i = 0; i < 5; ++i) {
        const ManagedPtr<Entity> made = entities.CreateEntity(0, spawn);
        ASSERT_TRUE(made);
        EXPECT_EQ(16004 + i, made->m_id);
    }
    EXPECT_EQ(first, entities.FindEntity(16000).get());
    EXPECT_EQ(2, first->m_playerId);
    EXPECT_EQ(16009, Entity::NextUniqueId());
}

TEST_F(LevelFixture, SkippedEntitiesAreReadPastExactly) {
    LevelFileWriter file;
    for (int i = 0; i < 3; ++i)
        file.entity(9000, at(500 + i, 0, 0), 100.f, 1, 10002);
    file.wayPoint(5, 1, 2, 3, 0, true, 2);
    file.end();
    const int total = start(file.build(), nullptr, true);
    runSteps(total);
    EXPECT_TRUE(game->m_entityManager->GetEntityMap().empty());
    ASSERT_NE(nullptr, level->GetMarkers().GetWayPoint(5));
    EXPECT_EQ(2, level->GetMarkers().GetWayPoint(5)->m_team);
}

TEST_F(LevelFixture, VisibilityRecordsDecideWhatIsKept) {
    useLibrary(objectLibrary());
    LevelFileWriter file;
    struct SCase {
        int type;
        bool exempt;
        int device;
        bool kept;
        bool visibilityCheck;
    } cases[] = {
        {8015, false, 0, true, false}, // no animation: never checked
        {8015, false, 1, false, false}, // kept only on the fixed-function path
        {8015, false, 2, true, false},
        {8015, false, 7, true, false},
        {8001, false, 0, true, true},
        {8001, true, 0, true, false},
    };
    int id = 100;
    for (const SCase& c : cases)
        placeObject(file, c.type, id++, c.exempt, c.device);
    file.end();
    // A host that makes animation components, as the presented game has.
    CGameObject::SetHost(&objectHost);
    runSteps(start(file.build()));
    const std::list<CGameObject*>& objects = level->GetObjects();
    auto next = objects.begin();
    id = 100;
    for (const SCase& c : cases) {
        SCOPED_TRACE(id);
        const int expectedId = id++;
        if (!c.kept)
            continue;
        ASSERT_NE(objects.end(), next);
        EXPECT_EQ(expectedId, (*next)->GetID());
        EXPECT_EQ(c.visibilityCheck, (*next)->IsUpdatedByLevel());
        // The visibility component is used once and dropped; the animated
        // objects keep theirs, made from their own records.
        EXPECT_EQ(nullptr, (*next)->GetComponent(ECT_VISIBILITY));
        EXPECT_EQ(c.type == 8001, (*next)->GetAnimation() != nullptr);
        ++next;
    }
    EXPECT_EQ(objects.end(), next);
}

namespace {

// 8015 with a shared mesh (and, animated, a shared animation).
std::vector<unsigned char> rockLibrary(bool animated) {
    ByteWriter base, mesh, animation;
    ComponentRecordWriter::base(base, {});
    ComponentRecordWriter::string(mesh, "rock.bdae");
    ComponentRecordWriter::animated(animation, "a.anim", "idle", 1.f, true);
    ObjectLibraryWriter::SObject rock{8015, "rock", {{ECT_BASE, false, base.bytes}, {ECT_MESH, true, mesh.bytes}}};
    if (animated)
        rock.components.push_back({ECT_ANIMATED, true, animation.bytes});
    ObjectLibraryWriter w;
    w.add(rock);
    return w.build();
}

} // namespace

TEST_F(LevelFixture, StaticBatchingTakesTheStaticObjectsTheHostBatches) {
    CGameObject::SetHost(&objectHost);
    const struct SCase {
        const char* name;
        int rocks;
        bool on;
        bool animated;
        bool compiled;
    } cases[] = {
        {"eleven rocks", 11, true, false, true},
        {"exactly ten rocks", 10, true, false, false},
        {"the switch off", 11, false, false, false},
        // An animated object's geometry moves, and the level updates it:
        // it never goes into the batch, which would delete it.
        {"animated rocks", 11, true, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        useLibrary(rockLibrary(c.animated));
        LevelFileWriter file;
        for (int i = 0; i < c.rocks; ++i) {
            ByteWriter data;
            ComponentRecordWriter::base(data, at(100 + i, float(i), 0));
            file.object(8015, data.bytes);
        }
        file.end();
        // An earlier level's batch goes with that level.
        const bool hadLevel = level != nullptr;
        const int releases = objectHost.batchReleases;
        const int total = start(file.build());
        EXPECT_EQ(releases + (hadLevel ? 1 : 0), objectHost.batchReleases);
        objectHost.nodes.clear();
        objectHost.nextNode = 0;
        for (int i = 0; i < c.rocks; ++i)
            objectHost.nodes.push_back(std::make_unique<RecordingSceneNode>());
        // The host cannot take the fourth rock's geometry.
        objectHost.refused = {objectHost.nodes[3].get()};
        objectHost.batchCompiles.clear();
        objectHost.staticBatching = c.on;
        objectHost.detached = 0;
        runSteps(total);

        EXPECT_TRUE(level->GetStaticBatchObjects().empty());
        const std::list<CGameObject*>& objects = level->GetObjects();
        if (!c.compiled) {
            EXPECT_TRUE(objectHost.batchCompiles.empty());
            EXPECT_EQ(size_t(c.rocks), objects.size());
            EXPECT_EQ(0, objectHost.detached);
            continue;
        }
        ASSERT_EQ(1u, objectHost.batchCompiles.size());
        const std::vector<IGameObjectNode*>& compiled = objectHost.batchCompiles[0];
        ASSERT_EQ(size_t(c.rocks), compiled.size());
        for (int i = 0; i < c.rocks; ++i) {
            EXPECT_EQ(objectHost.nodes[size_t(i)].get(), compiled[size_t(i)]) << i;
            // The batch's nodes leave the scene, the refused one stays.
            EXPECT_EQ(i == 3, objectHost.nodes[size_t(i)]->inScene) << i;
            EXPECT_TRUE(objectHost.nodes[size_t(i)]->visible) << i;
        }
        EXPECT_EQ(c.rocks - 1, objectHost.detached);
        // Only the refused rock is a level object, and no longer updated.
        ASSERT_EQ(1u, objects.size());
        EXPECT_EQ(103, objects.front()->GetID());
        EXPECT_FALSE(objects.front()->IsUpdatedByLevel());
        EXPECT_EQ(nullptr, level->FindObject(100));
    }
}

TEST_F(LevelFixture, TriggersWithScriptsKeepTheDefaultScriptOut) {
    useLibrary(objectLibrary());
    // A trigger has script callbacks when the script side knows one of its
    // names, whether its own chunk defined it or one loaded before did.
    const struct {
        const char* script;
        bool known;
    } cases[] = {{"", false}, {"chunk", true}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.script) + (c.known ? " known" : ""));
        services.scriptFunctions.clear();
        if (c.known)
            services.scriptFunctions = {{"Obj0_WhileIn", 4}};
        LevelFileWriter file;
        ByteWriter data;
        ComponentRecordWriter::base(data, at(9, 0, 0));
        kvwriters::STriggerRecord trigger;
        trigger.script = c.script;
        ComponentRecordWriter::trigger(data, trigger);
        file.object(8002, data.bytes);
        file.end();
        runSteps(start(file.build()));
        EXPECT_EQ(c.known, level->GetLayout().hasTriggerScripts);
        EXPECT_EQ(!c.known, level->GetLayout().wantsDefaultLevelScript);
    }
}

namespace {

// A library whose trigger entry takes its area from a shared unit box (the
// trigger's size scales it) and its trigger record from the level file.
std::vector<unsigned char> triggerLibrary(const SBaseRecord& shared = at(8002, 0.f, 0.f)) {
    ByteWriter base, box, defaults;
    ComponentRecordWriter::base(base, shared);
    const unsigned char grey[4] = {128, 128, 128, 255};
    ComponentRecordWriter::box(box, 1.f, 1.f, 1.f, 0, grey);
    ComponentRecordWriter::trigger(defaults, {});
    ObjectLibraryWriter library;
    library.add({8002, "trigger",
                 {{ECT_BASE, true, base.bytes}, {ECT_TRIGGER, false, defaults.bytes}, {ECT_BUILTIN_BOX, true, box.bytes}}});
    return library.build();
}

// Trigger 7: the box from (800, 800, -200) to (1200, 1200, 200).
kvwriters::STriggerRecord areaTrigger() {
    kvwriters::STriggerRecord trigger;
    trigger.id = 7;
    trigger.position[0] = 1000.f, trigger.position[1] = 1000.f;
    trigger.size[0] = trigger.size[1] = trigger.size[2] = 400.f;
    trigger.script = "chunk";
    return trigger;
}

} // namespace

// The library's trigger entry carries one shared base for all of them (its
// own id); each trigger is placed by its own record instead.
TEST_F(LevelFixture, TriggersTakeIdPositionAndScaleFromTheirRecord) {
    SBaseRecord shared = at(8002, 1.f, 2.f);
    shared.rotation[2] = 45.f, shared.visible = 0;
    useLibrary(triggerLibrary(shared));

    LevelFileWriter file;
    for (int id : {5, 9}) {
        kvwriters::STriggerRecord trigger;
        trigger.id = id;
        trigger.position[0] = 100.f * float(id), trigger.position[1] = -50.f, trigger.position[2] = 3.f;
        trigger.size[0] = 400.f, trigger.size[1] = float(id), trigger.size[2] = 20.f;
        ByteWriter data;
        ComponentRecordWriter::trigger(data, trigger);
        file.object(8002, data.bytes);
    }
    file.end();
    runSteps(start(file.build()));
    ASSERT_EQ(2u, level->GetObjects().size());
    for (int id : {5, 9}) {
        SCOPED_TRACE(id);
        const CGameObject* object = level->FindObject(id);
        ASSERT_NE(nullptr, object);
        const CComponentTemplate* placed = object->GetBaseTemplate();
        ASSERT_NE(nullptr, placed);
        using namespace ComponentField;
        const float expected[9] = {100.f * float(id), -50.f, 3.f, 0.f, 0.f, 0.f, 400.f, float(id), 20.f};
        for (int f = 0; f < 9; ++f)
            EXPECT_FLOAT_EQ(expected[f], placed->GetFloat(BASE_POSITION + f)) << f;
        EXPECT_TRUE(placed->GetBool(BASE_VISIBLE));
        EXPECT_FLOAT_EQ(100.f * float(id), object->GetPosition().X);
        EXPECT_FLOAT_EQ(float(id), object->GetScale().Y);
    }
}

// On a map for four played by two, the units of the seats nobody took stay
// out without an error; a player beyond the map's seats is still one.
TEST_F(LevelFixture, AnEmptySeatsUnitsStayOutAndOnlyAPlayerBeyondTheSeatsIsAnError) {
    const SNamedDatabase named = namedDatabase();
    host.stringTable = named.strings;
    services.levels.resize(1);
    services.levels[0].playerCount = 4;
    LevelFileWriter file;
    file.entity(9000, at(610, 0.f, 0.f), 100.f, 1, 704);
    file.entity(9000, at(611, 100.f, 0.f), 100.f, 3, 704);
    file.entity(9000, at(612, 200.f, 0.f), 100.f, 5, 704);
    file.end();
    CGameLogCapture log;
    const int total = start(file.build(), &named.database);
    level->SetLevelFile("levels/sample.lvc", 0);
    runSteps(total);
    EXPECT_TRUE(game->m_entityManager->FindEntity(610));
    EXPECT_FALSE(game->m_entityManager->FindEntity(611));
    EXPECT_FALSE(game->m_entityManager->FindEntity(612));
    EXPECT_TRUE(log.contains("player 3, whose seat nobody took"));
    EXPECT_FALSE(log.contains("player 3, who is not in the match"));
    EXPECT_TRUE(log.contains("player 5, who is not in the match", quarn::ELL_ERROR));
}

// Sources placed for a player turn neutral and bring the player's
// extraction building through an immediate spawn; other entities take
// their owner's race.
TEST_F(LevelFixture, ResourcesForPlayersSpawnTheirExtractionBuildings) {
    const SNamedDatabase named = namedDatabase();
    host.stringTable = named.strings;
    game->AddPlayer(3, 0, 2);
    LevelFileWriter file;
    file.entity(9000, at(600, 1000.f, 500.f), 100.f, 2, 702); // EnergyNexus90
    file.entity(9000, at(601, 0.f, 0.f), 100.f, 0, 703);      // MineralField, neutral
    file.entity(9000, at(602, 400.f, 0.f), 100.f, 1, 703);    // MineralField for player 1
    file.entity(9000, at(603, 0.f, 0.f), 100.f, 2, 704);      // Marine for race 2: Raider
    file.entity(9000, at(604, 0.f, 0.f), 100.f, 3, 705);      // Raider for a player of race 0
    file.entity(9000, at(605, 0.f, 0.f), 100.f, 1, 999);      // unknown template
    file.entity(9000, at(606, 0.f, 0.f), 100.f, 8, 704);      // player not in the match
    file.end();
    CGameLogCapture log;
    quarn::CCaptureLogger debugLog;
    runSteps(start(file.build(), &named.database));
    const bool unknownTemplateLogged = log.contains("names no unit template (unique id 999)", quarn::ELL_ERROR);
    const bool unknownPlayerLogged = log.contains("player 8, who is not in the match", quarn::ELL_ERROR);
    const bool raceLogged = debugLog.contains(">>>> Set player 3 as race 2", quarn::ELL_DEBUG) &&
                            !log.contains(">>>> Set player");

    const auto& spawned = host.commander->executed;
    ASSERT_EQ(2u, spawned.size());
    EXPECT_EQ(0x12000000u, spawned[0].GetFlags());
    EXPECT_EQ(2, spawned[0].GetPlayerId());
    EXPECT_EQ(0, spawned[0].Int(0));     // Tokamak
    EXPECT_FLOAT_EQ(1200.f, spawned[0].Position(1).X); // +200 on x
    EXPECT_FLOAT_EQ(500.f, spawned[0].Position(1).Y);
    EXPECT_EQ(1, spawned[1].Int(0));     // Gathering, at the field
    EXPECT_FLOAT_EQ(400.f, spawned[1].Position(1).X);

    const EntityManager& entities = *game->m_entityManager;
    for (int id : {600, 602, 603})
        ASSERT_TRUE(entities.FindEntity(id)) << id;
    EXPECT_EQ(0, entities.FindEntity(600)->m_playerId);
    EXPECT_EQ(0, entities.FindEntity(602)->m_playerId);
    EXPECT_EQ(5, entities.FindEntity(603)->m_props->typeId);
    EXPECT_EQ(2, game->GetPlayerById(3, true)->race);
    EXPECT_FALSE(entities.FindEntity(605));
    EXPECT_FALSE(entities.FindEntity(606));
    EXPECT_TRUE(unknownTemplateLogged);
    EXPECT_TRUE(unknownPlayerLogged);
    EXPECT_TRUE(raceLogged);
}

// A placed building goes through the match's spawn path like a built one:
// snapped to the centre of its tile, which it then blocks.
TEST_F(LevelFixture, PlacedBuildingSnapsToItsTileAndBlocksIt) {
    kvtest::GlobalStringTableWriter strings;
    strings.add(100, "Building");
    strings.add(101, "Depot");
    kvtest::GameDbWriter w;
    kvtest::gdb::Category building;
    building.name = 100, building.number = 0;
    w.category(building);
    for (int r = 0; r < 2; ++r)
        w.race(kvtest::gdb::NamedWords());
    kvtest::gdb::Unit depot;
    depot.typeName = 101, depot.name = 101, depot.typeId = 0, depot.race = 1, depot.hitPoints = 100;
    depot.uniqueId = 900, depot.categoryMask = 1u, depot.footprint = 1.f;
    w.unit(depot);
    const std::vector<uint8_t> database = w.build();
    host.stringTable = strings.build();

    LevelFileWriter file;
    kvwriters::STerrainBlock block;
    block.width = block.height = block.tilesX = block.tilesY = 16;
    file.terrain(SBaseRecord(), 16, 16, 200.f, block);
    file.entity(9000, at(77, 130.f, 170.f), 100.f, 1, 900);
    file.end();
    runSteps(start(file.build(), &database));

    const Entity* placed = game->m_entityManager->FindEntity(77).get();
    ASSERT_NE(nullptr, placed);
    ASSERT_TRUE(placed->IsBuilding());
    EXPECT_FLOAT_EQ(100.f, placed->m_position.X);
    EXPECT_FLOAT_EQ(100.f, placed->m_position.Y);
    // Tile (8, 8) spans 0..200 on both axes of the 16-tile map. (The
    // footprint's far edge, 200, counts into the next tile's column and
    // row as well: the burn includes both ends.)
    const Terrain& terrain = *game->m_terrain;
    EXPECT_FALSE(terrain.CheckTileEmptyFromCoord(8, 8));
    for (const auto& next : {std::make_pair(7, 8), std::make_pair(8, 7), std::make_pair(7, 7)})
        EXPECT_TRUE(terrain.CheckTileEmptyFromCoord(next.first, next.second)) << next.first << ", " << next.second;
}

// A level's triggers and the units they watch come from its file; the level
// runs the triggers every tick and they start the callbacks the level's
// script has as units cross their box. A callback the script lacks is
// refused at load, by name.
TEST_F(LevelFixture, TriggersFireAsUnitsEnterAndLeaveTheirBox) {
    const SNamedDatabase named = namedDatabase();
    host.stringTable = named.strings;
    useLibrary(triggerLibrary());
    services.scriptFunctions = {{"Obj7_OnEnter", 1}, {"Obj7_OnExit", 2}, {"Obj7_WhileIn", 3}};
    struct {
        int perEntity;
        bool once;
        // The calls of the ticks: both outside, 5 in, both in, 5 out again.
        std::vector<std::vector<std::string>> ticks;
    } cases[] = {
        {1, false, {{}, {"1(5)!", "3(-1)"}, {"1(9)!", "3(-1)"}, {"2(5)!", "3(-1)"}}},
        {1, true, {{}, {"1(5)!", "3(-1)"}, {}, {}}},
        // A group fires only with all of them on one side.
        {0, false, {{}, {}, {"1(-1)!", "3(-1)"}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.perEntity * 10 + c.once);
        services.calls.clear();
        LevelFileWriter file;
        ByteWriter data;
        kvwriters::STriggerRecord record = areaTrigger();
        record.watched = "5;9";
        record.perEntity = c.perEntity;
        record.once = c.once;
        ComponentRecordWriter::trigger(data, record);
        file.object(8002, data.bytes);
        file.entity(9000, at(5, 0.f, 0.f), 100.f, 1, 704);
        file.entity(9000, at(9, 3000.f, 0.f), 100.f, 1, 704);
        file.end();
        CGameLogCapture log;
        runSteps(start(file.build(), &named.database));
        EXPECT_TRUE(log.contains("Trigger 7: the level has no script function \"Obj7_WhileOut\"", quarn::ELL_WARNING));
        EXPECT_TRUE(level->GetLayout().hasTriggerScripts);
        EXPECT_NE(services.chunks.end(), std::find(services.chunks.begin(), services.chunks.end(), "trigger:chunk"));
        level->Init();
        ASSERT_EQ(1u, level->GetTriggerComponents().size());
        const CTriggerComponent* trigger = dynamic_cast<const CTriggerComponent*>(level->GetTriggerComponents()[0]);
        ASSERT_NE(nullptr, trigger);
        EXPECT_FLOAT_EQ(800.f, trigger->GetBoundingBox().minimum.X);
        EXPECT_FLOAT_EQ(1200.f, trigger->GetBoundingBox().maximum.Y);

        Entity* five = game->m_entityManager->FindEntity(5).get();
        Entity* nine = game->m_entityManager->FindEntity(9).get();
        ASSERT_TRUE(five && nine);
        const quarn::core::vector3df inside(1000.f, 1000.f, 0.f);
        const std::function<void()> moves[] = {
            [] {}, [&] { five->m_position = inside; }, [&] { nine->m_position = inside; },
            [&] { five->m_position = quarn::core::vector3df(0.f, 0.f, 0.f); }};
        for (size_t tick = 0; tick < c.ticks.size(); ++tick) {
            SCOPED_TRACE(tick);
            moves[tick]();
            services.calls.clear();
            level->UpdateGameLogic(CLevel::TICK_MS);
            EXPECT_EQ(c.ticks[tick], services.calls);
        }
        EXPECT_EQ(!c.once, trigger->IsActive());
        const std::string dump = DumpMatch(*game);
        EXPECT_NE(std::string::npos, dump.find("level.trigger[0].perEntity = " + std::to_string(c.perEntity))) << dump;
    }
}

// A burnt area is the box of the named object's trigger; an id naming no
// trigger burns the unit box around the origin.
TEST_F(LevelFixture, BurnAreaBurnsTheBoxOfTheTrigger) {
    useLibrary(triggerLibrary());
    LevelFileWriter file;
    ByteWriter data;
    ComponentRecordWriter::trigger(data, areaTrigger());
    file.object(8002, data.bytes);
    file.end();
    runSteps(start(file.build()));
    level->Init();
    host.commander->staticNames.push_back("BurnCollision");
    host.commander->executed.clear();
    game->m_time = 1320;
    EXPECT_EQ(1, level->DoBurnArea(7, 3));
    EXPECT_EQ(1, level->DoBurnArea(99, 0));
    EXPECT_EQ(1, level->DoBurnArea(-1, 1));
    const auto& burnt = host.commander->executed;
    ASSERT_EQ(3u, burnt.size());
    EXPECT_STREQ("BurnCollision", burnt[0].GetName());
    EXPECT_EQ(0x2000000u, burnt[0].GetFlags());
    EXPECT_EQ(1320, host.commander->executedAt[0]);
    const quarn::core::vector3df low = burnt[0].Position(0), high = burnt[0].Position(2);
    EXPECT_FLOAT_EQ(800.f, low.X);
    EXPECT_FLOAT_EQ(800.f, low.Y);
    EXPECT_FLOAT_EQ(-200.f, low.Z);
    EXPECT_FLOAT_EQ(1200.f, high.X);
    EXPECT_FLOAT_EQ(200.f, high.Z);
    EXPECT_EQ(3, burnt[0].Params().IntValue(1) ? *burnt[0].Params().IntValue(1) : -1);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_FLOAT_EQ(-1.f, burnt[i].Position(0).X) << i;
        EXPECT_FLOAT_EQ(1.f, burnt[i].Position(2).Z) << i;
    }
}
