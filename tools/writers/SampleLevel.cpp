#include "writers/SampleLevel.h"

#include "writers/LevelFileWriter.h"
#include "writers/ObjectLibraryWriter.h"

namespace kvwriters {

namespace {

std::vector<unsigned char> record(void (*write)(ByteWriter&)) {
    ByteWriter w;
    write(w);
    return w.bytes;
}

ObjectLibraryWriter sampleLibrary() {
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
        library.add(marker);
    }
    return library;
}

} // namespace

SampleLevel BuildSampleLevel(int side, int entities, const std::vector<int>& uniqueIds) {
    LevelFileWriter level(entities + 10);

    STerrainBlock block;
    block.width = block.height = block.tilesX = block.tilesY = side;
    block.heights.assign(size_t(side + 1) * size_t(side + 1), 10.f);
    block.flags.assign(size_t(side) * size_t(side), 0);
    for (int i = 0; i < side; ++i) {
        block.flags[size_t(i)] = block.flags[size_t((side - 1) * side + i)] = 1;
        block.flags[size_t(i * side)] = block.flags[size_t(i * side + side - 1)] = 1;
    }
    SBaseRecord terrainBase;
    terrainBase.id = 1;
    level.terrain(terrainBase, side - 2, side - 2, 200.f, block);
    level.skyBox("sky.bdae", 77);

    SBaseRecord spawn;
    spawn.id = 11, spawn.position[0] = -400.f, spawn.position[1] = -400.f, spawn.rotation[2] = 90.f;
    level.spawnPoint(spawn, true);
    spawn.id = 12, spawn.position[0] = 400.f, spawn.position[1] = 400.f;
    level.spawnPoint(spawn, false);
    level.wayPoint(21, 0.f, 0.f, 0.f, 22, true, 1);
    level.wayPoint(22, 200.f, 0.f, 0.f, 99, true, 2);
    level.cameraWayPoint(31, 0.f, 0.f, 500.f, 32, -1, "intro", 2000, 0);
    level.cameraWayPoint(32, 100.f, 0.f, 500.f, 0, 31, "", 1000, 3);

    ByteWriter rock;
    SBaseRecord rockBase;
    rockBase.id = 41, rockBase.position[0] = 50.f;
    ComponentRecordWriter::base(rock, rockBase);
    level.object(8015, rock.bytes);
    ByteWriter flag;
    SBaseRecord flagBase;
    flagBase.id = 42;
    ComponentRecordWriter::base(flag, flagBase);
    ComponentRecordWriter::animated(flag, "flag.anim", "wave", 2.f, false);
    level.object(8001, flag.bytes);

    // Entities on a grid inside the playable area, 100 units apart.
    const int perRow = side > 4 ? (side - 4) * 2 : 1;
    const float origin = -float(side - 4) * 100.f;
    for (int e = 0; e < entities && !uniqueIds.empty(); ++e) {
        SBaseRecord base;
        base.id = 1000 + e;
        base.position[0] = origin + 100.f * float(e % perRow);
        base.position[1] = origin + 100.f * float((e / perRow) % perRow);
        level.entity(9000 + e % 7, base, 100.f, 1 + e % 2, uniqueIds[size_t(e) % uniqueIds.size()]);
    }
    level.end();
    return {level.build(), sampleLibrary().build()};
}

} // namespace kvwriters
