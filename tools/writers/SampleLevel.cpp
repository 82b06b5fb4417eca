#include "writers/SampleLevel.h"
#include "writers/SampleGround.h"

#include "writers/GameDbSample.h"
#include "writers/LevelFileWriter.h"
#include "writers/ObjectLibraryWriter.h"

namespace kvwriters {

namespace {

std::vector<unsigned char> record(void (*write)(ByteWriter&)) {
    ByteWriter w;
    write(w);
    return w.bytes;
}

// The trigger object's two records: its trigger (place, size, inactive, no
// script), then its box of unit size, which the trigger's size scales.
void sampleTriggerArea(ByteWriter& w) {
    STriggerRecord trigger;
    trigger.id = SAMPLE_BOX_ID;
    for (int a = 0; a < 3; ++a)
        trigger.position[a] = SampleBoxPlace[a], trigger.size[a] = SampleBoxSize[a];
    trigger.active = false;
    ComponentRecordWriter::trigger(w, trigger);
}

void sampleTriggerBox(ByteWriter& w) {
    SFace faces[6];
    for (int f = 0; f < 6; ++f) {
        const unsigned rgba = f == 0 ? SAMPLE_BOX_TOP : SAMPLE_BOX_SIDE;
        faces[f].type = 1;
        for (int c = 0; c < 4; ++c)
            faces[f].rgba[c] = (unsigned char)(rgba >> (24 - 8 * c));
    }
    ComponentRecordWriter::box(w, 1.f, 1.f, 1.f, faces);
}

ObjectLibraryWriter sampleLibrary(bool withTrigger = false) {
    ObjectLibraryWriter library;
    // A static rock: base per instance, mesh shared.
    ObjectLibraryWriter::SObject rock;
    rock.id = 8015, rock.name = "rock";
    rock.components.push_back({0, false, record([](ByteWriter& w) { ComponentRecordWriter::base(w, SBaseRecord()); })});
    rock.components.push_back({1, true, record([](ByteWriter& w) { ComponentRecordWriter::string(w, "rock.bdae"); })});
    library.add(rock);
    // An animated flag, listed out of type order: animation (per instance),
    // base (per instance), mesh (shared).
    ObjectLibraryWriter::SObject flag;
    flag.id = 8001, flag.name = "flag";
    flag.components.push_back(
        {6, false, record([](ByteWriter& w) { ComponentRecordWriter::animated(w, "flag.anim", "idle", 1.f, true); })});
    flag.components.push_back({0, false, record([](ByteWriter& w) { ComponentRecordWriter::base(w, SBaseRecord()); })});
    flag.components.push_back({1, true, record([](ByteWriter& w) { ComponentRecordWriter::string(w, "flag.bdae"); })});
    library.add(flag);
    // The interface's markers, all shared.
    for (int id : {8011, 10002, 10004, 10006, 8009}) {
        ObjectLibraryWriter::SObject marker;
        marker.id = id, marker.name = "marker" + std::to_string(id);
        marker.components.push_back(
            {1, true, record([](ByteWriter& w) { ComponentRecordWriter::string(w, "marker.bdae"); })});
        // The rally marker is also the rally pool's element, which goes
        // back to its pool when its building leaves the selection.
        if (id == 8009)
            marker.components.push_back({10, false, std::vector<unsigned char>()});
        library.add(marker);
    }
    // The menu level's showcase models, which the faction and campaign
    // carousels stand on their circle: the three races', the random
    // choice's and the campaign's, each a unit model, shared.
    static const int showcase[][2] = {{6017, 0}, {6018, 1}, {6019, 2}, {6020, 3}, {6022, 4}};
    for (const auto& model : showcase) {
        ObjectLibraryWriter::SObject object;
        object.id = model[0], object.name = "showcase" + std::to_string(model[0]);
        object.components.push_back(
            {0, false, record([](ByteWriter& w) { ComponentRecordWriter::base(w, SBaseRecord()); })});
        ByteWriter mesh;
        ComponentRecordWriter::string(mesh, "unit" + std::to_string(model[1]) + ".bdae");
        object.components.push_back({1, true, mesh.bytes});
        library.add(object);
    }
    // Every pool's element, one per library id the level's pools name
    // (the game's pool table): a base per instance, the marker's mesh
    // shared, and the pool component that lets the pool take it back.
    for (int id : SamplePoolLibraryIds) {
        if (id == 8009 || id == 10002 || id == 10004 || id == 10006 || id == 8011)
            continue;
        ObjectLibraryWriter::SObject element;
        element.id = id, element.name = "pooled" + std::to_string(id);
        element.components.push_back(
            {0, false, record([](ByteWriter& w) { ComponentRecordWriter::base(w, SBaseRecord()); })});
        // The holder of named effects has no model: its effect component
        // (unlinked, hidden until started; the effect it starts with is
        // replaced by the one asked for) is all it shows.
        if (id == SampleEffectHolderId)
            element.components.push_back(
                {23, false, record([](ByteWriter& w) { ComponentRecordWriter::effect(w, "explosion", 0, false); })});
        else if (id == SampleBeamId)
            element.components.push_back(
                {15, true, record([](ByteWriter& w) { ComponentRecordWriter::string(w, "Laser"); })});
        else
            element.components.push_back(
                {1, true, record([](ByteWriter& w) { ComponentRecordWriter::string(w, "marker.bdae"); })});
        element.components.push_back({10, false, std::vector<unsigned char>()});
        library.add(element);
    }
    if (!withTrigger)
        return library;
    // A trigger object: its area and its box per instance.
    ObjectLibraryWriter::SObject trigger;
    trigger.id = SAMPLE_TRIGGER_OBJECT, trigger.name = "trigger";
    trigger.components.push_back({3, false, record(&sampleTriggerArea)});
    trigger.components.push_back({16, false, record(&sampleTriggerBox)});
    library.add(trigger);
    return library;
}

// A terrain of side x side tiles of 200 world units with a blocked ring
// round its edge.
void flatTerrain(LevelFileWriter& level, int side) {
    std::vector<signed char> flags(size_t(side) * size_t(side), 0);
    for (int i = 0; i < side; ++i) {
        flags[size_t(i)] = flags[size_t((side - 1) * side + i)] = 1;
        flags[size_t(i * side)] = flags[size_t(i * side + side - 1)] = 1;
    }
    const STerrainBlock block = BuildSampleGround(side, flags, 10.f);
    SBaseRecord terrainBase;
    terrainBase.id = 1;
    level.terrain(terrainBase, side - 2, side - 2, 200.f, block);
}

// The small levels' ground, sky, spawn points, way points and camera way
// points; the start spawn point, where the player's camera starts, at
// (startX, startY).
void sampleGround(LevelFileWriter& level, int side, float startX = -400.f, float startY = -400.f) {
    flatTerrain(level, side);
    level.skyBox("sky.bdae", 77);
    SBaseRecord spawn;
    spawn.id = 11, spawn.position[0] = startX, spawn.position[1] = startY, spawn.rotation[2] = 90.f;
    level.spawnPoint(spawn, true);
    spawn.id = 12, spawn.position[0] = 400.f, spawn.position[1] = 400.f;
    level.spawnPoint(spawn, false);
    level.wayPoint(21, 0.f, 0.f, 0.f, 22, true, 1);
    level.wayPoint(22, 200.f, 0.f, 0.f, 99, true, 2);
    level.cameraWayPoint(31, 0.f, 0.f, 500.f, 32, -1, "intro", 2000, 0);
    level.cameraWayPoint(32, 100.f, 0.f, 500.f, 0, 31, "", 1000, 3);
}

float sampleGridOrigin(int side) { return -float(side - 4) * 100.f; }

// How far a skirmish map's unit blocks lie inside the grid's corners: as far
// from the blocked ring as the campaign's squad lies from it.
const float SkirmishBlockInset = 700.f;

// The skirmish map's base of player 1 (see BuildSampleSkirmishMap): its
// entity ids, library entries, templates and where they stand: along x from
// the block's near corner, along y from its last row (towards the map's
// middle, left of the block on the first view) or, for a negative dy, from
// its first row (right of the block, away from the free grass on the left).
// The mineral field there is where a worker builds its refinery, which pays
// out what the field gives; a second worker waits beside it.
struct SBaseEntity {
    int id, libraryEntry, templateIndex;
    float dx, dy;
};
const SBaseEntity s_skirmishMapBase[] = {
    {SkirmishMapFactoryId, 9000, SKIRMISH_FACTORY, -200.f, 350.f},
    {SkirmishMapWorkerId, 9001, SKIRMISH_WORKER, 300.f, 450.f},
    {SkirmishMapFieldId, 9002, SKIRMISH_MINERAL, 0.f, -450.f},
    {SkirmishMapFieldWorkerId, 9001, SKIRMISH_WORKER, 300.f, -200.f},
};
const int SKIRMISH_MAP_BASE = int(sizeof(s_skirmishMapBase) / sizeof(s_skirmishMapBase[0]));

SampleLevel sampleLevel(int side, int entities, const std::vector<int>& uniqueIds, float startX, float startY,
                        bool withTrigger, int playersApart = 0, float secondPlayerHealth = 100.f,
                        bool playerBase = false, int rocks = 1) {
    LevelFileWriter level(entities + (withTrigger ? 11 : 10) + (playerBase ? SKIRMISH_MAP_BASE : 0) + (rocks - 1));

    sampleGround(level, side, startX, startY);

    ByteWriter rock;
    SBaseRecord rockBase;
    rockBase.id = 41, rockBase.position[0] = 50.f;
    ComponentRecordWriter::base(rock, rockBase);
    level.object(8015, rock.bytes);
    for (int k = 1; k < rocks; ++k) {
        ByteWriter more;
        SBaseRecord moreBase;
        moreBase.id = SAMPLE_ROCK_FIELD_ID + k;
        moreBase.position[0] = 50.f + SampleRockSpacing * float(k % 4);
        moreBase.position[1] = SampleRockSpacing * float(k / 4);
        ComponentRecordWriter::base(more, moreBase);
        level.object(8015, more.bytes);
    }
    ByteWriter flag;
    SBaseRecord flagBase;
    flagBase.id = 42;
    ComponentRecordWriter::base(flag, flagBase);
    ComponentRecordWriter::animated(flag, "flag.anim", "wave", 2.f, false);
    level.object(8001, flag.bytes);
    if (withTrigger) {
        ByteWriter trigger;
        sampleTriggerArea(trigger);
        sampleTriggerBox(trigger);
        level.object(SAMPLE_TRIGGER_OBJECT, trigger.bytes);
    }

    // Entities on a grid inside the playable area, 100 units apart.
    const int perRow = side > 4 ? (side - 4) * 2 : 1;
    const float origin = sampleGridOrigin(side);
    for (int e = 0; e < entities && !uniqueIds.empty(); ++e) {
        SBaseRecord base;
        base.id = 1000 + e;
        base.position[0] = origin + 100.f * float(e % perRow);
        base.position[1] = origin + 100.f * float((e / perRow) % perRow);
        const int players = playersApart > 1 ? playersApart : 2;
        const int player = 1 + e % players;
        if (playersApart) {
            // Each player's units in a block of rows of five, 100 apart:
            // player 1's from the grid's corner, player 2's mirrored into
            // the far corner, players 3 and 4 in the two corners between.
            const int k = e / players;
            static const float corners[4][2] = {{1.f, 1.f}, {-1.f, -1.f}, {-1.f, 1.f}, {1.f, -1.f}};
            const float* s = corners[(player - 1) % 4];
            base.position[0] = s[0] * (origin + SkirmishBlockInset + 100.f * float(k % 5));
            base.position[1] = s[1] * (origin + SkirmishBlockInset + 100.f * float(k / 5));
        }
        const float health = playersApart && player == 2 ? secondPlayerHealth : 100.f;
        level.entity(9000 + e % 7, base, health, player, uniqueIds[size_t(e) % uniqueIds.size()]);
    }
    for (int b = 0; playerBase && b < SKIRMISH_MAP_BASE; ++b) {
        const SBaseEntity& entry = s_skirmishMapBase[b];
        SBaseRecord base;
        base.id = entry.id;
        base.position[0] = origin + SkirmishBlockInset + entry.dx;
        const int lastRow = entry.dy < 0.f ? 0 : ((entities + 1) / 2 - 1) / 5;
        base.position[1] = origin + SkirmishBlockInset + 100.f * float(lastRow) + entry.dy;
        const int owner = entry.templateIndex == SKIRMISH_MINERAL ? 0 : 1;
        level.entity(entry.libraryEntry, base, 100.f, owner, SKIRMISH_UNIQUE_ID_BASE + entry.templateIndex);
    }
    level.end();
    return {level.build(), sampleLibrary(withTrigger).build()};
}

} // namespace

SampleLevel BuildSampleLevel(int side, int entities, const std::vector<int>& uniqueIds, bool withTrigger) {
    return sampleLevel(side, entities, uniqueIds, -400.f, -400.f, withTrigger);
}

SampleLevel BuildSampleRockField(int side, int entities, const std::vector<int>& uniqueIds, int rocks) {
    return sampleLevel(side, entities, uniqueIds, -400.f, -400.f, true, 0, 100.f, false, rocks < 1 ? 1 : rocks);
}

SampleLevel BuildSampleSkirmishMap(int side, int entities, const std::vector<int>& uniqueIds, int players,
                                   bool playerBase) {
    // The player's camera looks at its start spawn point along +x from
    // behind, so the point goes in the middle of player 1's block (rows of
    // five along x, one row more along y for every five units): the first
    // view shows the block round the middle of the screen.
    players = players > 2 ? (players < 4 ? players : 4) : 2;
    const int own = (entities + players - 1) / players;
    const float columns = float(own < 5 ? own : 5), rows = float((own + 4) / 5);
    const float block = sampleGridOrigin(side) + SkirmishBlockInset;
    const float startX = block + 50.f * (columns - 1.f), startY = block + 50.f * (rows - 1.f);
    // Only the two-player maps' second block is the worn-down outpost: on a
    // map for more, every side starts whole. The base stands beside the
    // block of a two-player map only.
    return sampleLevel(side, entities, uniqueIds, startX, startY, false, players,
                       players == 2 ? SkirmishOutpostHealth : 100.f, playerBase && players == 2);
}

SampleLevel BuildSkirmishLevel(bool contested, bool withForwardFields) {
    const int side = 32;
    // Player 1's base lies towards the low corner, player 2's mirrors it.
    const float base = 1500.f;
    // Each of the contested skirmish's centre fields lies this far from the
    // centre on both axes, towards one of the bases.
    const float centreField = 250.f;
    // A forward field lies this far from the other's headquarters on one
    // axis, on the side towards the centre.
    const float fieldOffset = 500.f;
    const int forwardFields = withForwardFields ? 2 : 0;
    LevelFileWriter level(2 * (SKIRMISH_WORKERS + 3 + forwardFields) + 4 + (contested ? 2 : 0));
    flatTerrain(level, side);
    for (int player = 1; player <= 2; ++player) {
        const float s = player == 1 ? -1.f : 1.f;
        const int ids = 100 * player;
        SBaseRecord spawn;
        spawn.id = 10 + player, spawn.position[0] = s * base, spawn.position[1] = s * base;
        level.spawnPoint(spawn, player == 1);
        level.wayPoint(SKIRMISH_BASE_POINT + player, s * base, s * base, 0.f, 0, true, player);
        level.wayPoint(SKIRMISH_FACTORY_SITE + player, s * base, s * (base - 900.f), 0.f, 0, false, player);

        // Templates are race 1's; the loader gives player 2 its race's.
        for (int k = 0; k < forwardFields; ++k) {
            SBaseRecord field;
            field.id = ids + SKIRMISH_FORWARD_FIELD_ID - SKIRMISH_HQ_ID + k;
            field.position[0] = -s * (k == 0 ? base : base - fieldOffset);
            field.position[1] = -s * (k == 0 ? base - fieldOffset : base);
            level.entity(9002, field, 100.f, player, SKIRMISH_UNIQUE_ID_BASE + SKIRMISH_MINERAL);
        }
        SBaseRecord hq;
        hq.id = ids, hq.position[0] = hq.position[1] = s * base;
        level.entity(9000, hq, 100.f, player, SKIRMISH_UNIQUE_ID_BASE + SKIRMISH_HQ);
        for (int w = 0; w < SKIRMISH_WORKERS; ++w) {
            SBaseRecord worker;
            worker.id = ids + SKIRMISH_FIRST_WORKER_ID - SKIRMISH_HQ_ID + w;
            worker.position[0] = s * (base - 400.f), worker.position[1] = s * (base - 200.f + 150.f * float(w));
            level.entity(9001, worker, 100.f, player, SKIRMISH_UNIQUE_ID_BASE + SKIRMISH_WORKER);
        }
        SBaseRecord field;
        field.id = ids + SKIRMISH_FIELD_ID - SKIRMISH_HQ_ID;
        field.position[0] = s * (base + 700.f), field.position[1] = s * base;
        level.entity(9002, field, 100.f, player, SKIRMISH_UNIQUE_ID_BASE + SKIRMISH_MINERAL);
        field.id = ids + SKIRMISH_FREE_FIELD_ID - SKIRMISH_HQ_ID;
        field.position[0] = s * base, field.position[1] = s * (base + 700.f);
        level.entity(9002, field, 100.f, 0, SKIRMISH_UNIQUE_ID_BASE + SKIRMISH_MINERAL);
    }
    for (int k = 0; contested && k < 2; ++k) {
        const float s = k == 0 ? -1.f : 1.f;
        SBaseRecord field;
        field.id = SKIRMISH_CENTRE_FIELD_ID + k;
        field.position[0] = field.position[1] = s * centreField;
        level.entity(9002, field, 100.f, 0, SKIRMISH_UNIQUE_ID_BASE + SKIRMISH_MINERAL);
    }
    level.end();
    return {level.build(), sampleLibrary().build()};
}

SampleLevel BuildCampaignOpeningLevel() {
    const int side = 16;
    LevelFileWriter level(CampaignSquadSize + CampaignOutpostSize + 12);
    sampleGround(level, side);
    // The cinematic's way points: the outpost's middle, then back where the
    // player's camera starts (sampleGround's start spawn point).
    level.wayPoint(CampaignOutpostViewPoint, 700.f, 700.f, 0.f, 0, false, 0);
    level.wayPoint(CampaignSquadViewPoint, -400.f, -400.f, 0.f, 0, false, 0);
    // The squad: two rows of three, 100 apart.
    for (int u = 0; u < CampaignSquadSize; ++u) {
        SBaseRecord base;
        base.id = CampaignSquadFirstId + u;
        base.position[0] = -700.f + 100.f * float(u % 3);
        base.position[1] = -700.f + 100.f * float(u / 3);
        level.entity(9000 + u % 7, base, 100.f, 1, 10002);
    }
    // The outpost's guard: three units of the squad's kind towards the high
    // corner, just beyond the sight of either side.
    const float outpost[CampaignOutpostSize][2] = {{700.f, 700.f}, {850.f, 550.f}, {550.f, 850.f}};
    for (int t = 0; t < CampaignOutpostSize; ++t) {
        SBaseRecord base;
        base.id = CampaignOutpostFirstId + t;
        base.position[0] = outpost[t][0];
        base.position[1] = outpost[t][1];
        level.entity(9000 + t % 7, base, 100.f, 2, 10002);
    }
    level.end();
    return {level.build(), sampleLibrary().build()};
}

} // namespace kvwriters
