#include "LevelFixture.h"

#include "Gameplay/Core/Components/CGameObjectManager.h"
#include "Gameplay/Core/Components/ILevelPool.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CTerrainMesh.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Quarn/Io/CMemoryStream.h"
#include "support/CGameLogCapture.h"
#include "writers/LevelFileWriter.h"
#include "writers/SampleLevel.h"

using kvwriters::ByteWriter;
using kvwriters::LevelFileWriter;
using kvwriters::STerrainBlock;

namespace {

CTerrainMesh readBlock(const STerrainBlock& block, bool* read = nullptr) {
    ByteWriter w;
    LevelFileWriter::terrainBlock(w, block);
    CMemoryStream stream(w.bytes.data(), unsigned(w.size()), false);
    CTerrainMesh mesh;
    const bool ok = mesh.Read(stream, block.tilesX, block.tilesY, 200.f);
    if (read)
        *read = ok && stream.GetRemaining() == 0;
    return mesh;
}

} // namespace

TEST(TerrainMesh, CornersBelowTheOpenTilesFloorAreRaised) {
    STerrainBlock block;
    block.width = block.height = block.tilesX = block.tilesY = 2;
    // Corners row by row (3 x 3); tile (1, 1) is blocked.
    block.heights = {0, 5, 9, 4, 6, 9, -50, 1, 9};
    block.flags = {0, 0, 0, 1};
    bool read = false;
    const CTerrainMesh mesh = readBlock(block, &read);
    ASSERT_TRUE(read);
    // Open tops: 6, 9, 6 -> floor 6.
    const std::vector<float> expected = {6, 6, 9, 6, 6, 9, 6, 6, 9};
    EXPECT_EQ(expected, mesh.GetCornerHeights());
    EXPECT_EQ(1, mesh.GetTileFlags()[3]);
    EXPECT_FLOAT_EQ(-200.f, mesh.GetBounds()[0]);
    EXPECT_FLOAT_EQ(200.f, mesh.GetBounds()[4]);

    // Every tile blocked: everything rises to the floor's start.
    block.flags = {1, 1, 1, 1};
    const CTerrainMesh blocked = readBlock(block);
    for (float h : blocked.GetCornerHeights())
        EXPECT_FLOAT_EQ(9999999.f, h);
}

TEST(TerrainMesh, ZRangeIsTheLastMeshPresent) {
    STerrainBlock block;
    block.mesh1Vertices = 3; // z 10, 11, 12
    block.tileIndices = {{0, 1, 2, 0, 2, 1}};
    block.vertexZ = 10.f;
    EXPECT_FLOAT_EQ(10.f, readBlock(block).GetBounds()[2]);
    EXPECT_FLOAT_EQ(12.f, readBlock(block).GetBounds()[5]);
    block.mesh2Vertices = 2; // z 10, 9
    const CTerrainMesh both = readBlock(block);
    EXPECT_FLOAT_EQ(9.f, both.GetBounds()[2]);
    EXPECT_FLOAT_EQ(10.f, both.GetBounds()[5]);
    EXPECT_EQ(2, both.GetMesh2VertexCount());
}

// Indices of the render data and the grid's size are checked as the block
// is read: a bad one is refused, naming it, and nothing of the block kept.
TEST(TerrainMesh, IndicesAndGridSizeAreCheckedWhenRead) {
    struct SCase {
        const char* name;
        void (*damage)(STerrainBlock&);
        const char* log; // null: the block reads
    };
    const SCase cases[] = {
        {"intact", [](STerrainBlock&) {}, nullptr},
        {"tile group past the groups", [](STerrainBlock& b) { b.tileGroup = 1; }, "names render group 1 of 1"},
        {"tile group wider than kept", [](STerrainBlock& b) { b.tileGroup = 0x100; }, "names render group 256"},
        {"texture past the names", [](STerrainBlock& b) { b.groups[0][2] = 1; }, "render group 0 names texture 1 of 1"},
        {"mesh-1 groups past the groups", [](STerrainBlock& b) { b.mesh1Groups = 2; }, "2 render groups drawn from mesh 1 of 1"},
        {"vertex past mesh 1", [](STerrainBlock& b) { b.tileIndices[4] = 4; }, "indexes vertex 4 of mesh 1's 4"},
        {"mesh-2 group without mesh 2", [](STerrainBlock& b) { b.mesh1Groups = 0; }, "indexes vertex 0 of mesh 2's 0"},
        {"overlay piece past the pieces",
         [](STerrainBlock& b) {
             b.overlayPieces = 2;
             b.tilePieces = 1;
             b.tileFirstPiece = 2;
         },
         "names overlay pieces 2 to 2 of 2"},
        {"overlay pieces in range",
         [](STerrainBlock& b) {
             b.overlayPieces = 2;
             b.tilePieces = 2;
         },
         nullptr},
        // Tiles that are not drawn never read their indices.
        {"undrawn tiles",
         [](STerrainBlock& b) {
             b.tileGroup = -1;
             b.tileIndices[0] = 999;
             b.tileFirstPiece = -5;
         },
         nullptr},
        {"grid of too many tiles",
         [](STerrainBlock& b) {
             b.width = 256;
             b.height = 128;
         },
         "grid of 256 x 128 tiles: it has more than 16384 tiles"},
        {"grid side too long",
         [](STerrainBlock& b) {
             b.width = 512;
             b.height = 2;
         },
         "a side is longer than 256 tiles"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        STerrainBlock block;
        c.damage(block);
        CGameLogCapture log;
        bool read = false;
        const CTerrainMesh mesh = readBlock(block, &read);
        EXPECT_EQ(c.log == nullptr, read);
        if (!c.log)
            continue;
        EXPECT_TRUE(log.contains(c.log, quarn::ELL_ERROR));
        EXPECT_TRUE(mesh.GetTiles().empty());
        EXPECT_TRUE(mesh.GetCornerHeights().empty());
    }
}

// The sample object library holds the element of every pool a level has,
// so that no pool of a sample level hands out nothing.
TEST(SampleObjectLibrary, HoldsAnEntryForEveryPool) {
    const std::vector<unsigned char> bytes = kvwriters::BuildSampleLevel(16, 0, {10002}).library;
    CGameObjectManager library;
    ASSERT_TRUE(library.Load(bytes.data(), bytes.size()));
    for (int pool = 0; pool < ILevelPool::POOL_COUNT; ++pool)
        EXPECT_TRUE(library.HasComponents(ILevelPool::PoolTypes[pool])) << "pool " << pool;
}

// Damaged level files are refused whole, logged, and fail the load: the
// level reports it and has no objects, terrain, entities or markers.
TEST_F(LevelFixture, DamagedLevelFilesLeaveNothingHalfLoaded) {
    const kvwriters::SampleLevel sampleLevel = kvwriters::BuildSampleLevel(16, 20, {10002});
    useLibrary(sampleLevel.library);
    const std::vector<unsigned char>& good = sampleLevel.level;
    struct SCase {
        const char* name;
        std::vector<unsigned char> file;
        const char* log;
    };
    std::vector<SCase> cases;
    std::vector<unsigned char> magic = good;
    magic[1] = 'X';
    cases.push_back({"wrong magic", magic, "is not a level file"});
    std::vector<unsigned char> version = good;
    version[3] = 3;
    cases.push_back({"wrong version", version, "version = 3, expected version = 2"});
    cases.push_back({"no end record", std::vector<unsigned char>(good.begin(), good.end() - 4), "before its end record"});
    cases.push_back({"cut inside a record", std::vector<unsigned char>(good.begin(), good.end() - 30), "runs past the end"});
    // The terrain's grid width (after the record's 4 + 41 + 22 + 7 header
    // bytes and the block's skipped word) made huge.
    std::vector<unsigned char> grid = good;
    grid[8 + 4 + 41 + 22 + 7 + 2] = 0x7F;
    cases.push_back({"terrain larger than the file", grid, "Terrain block refused"});
    cases.push_back({"empty file", {}, "is not a level file"});
    // A trigger object (8002), which the sample library lacks, before the
    // end record; its instance data would read as a whole entity record.
    std::vector<unsigned char> unknown(good.begin(), good.end() - 4);
    ByteWriter tail;
    tail.u32be(8002).u32be(9000);
    kvwriters::ComponentRecordWriter::base(tail, kvwriters::SBaseRecord());
    kvwriters::ComponentRecordWriter::entityProps(tail, 100.f, 1);
    tail.u32be(10002).u32be(0xFFFFFFFFu);
    unknown.insert(unknown.end(), tail.bytes.begin(), tail.bytes.end());
    cases.push_back({"object the library lacks", unknown, "Level object 8002 is not in the object library"});
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CGameLogCapture log;
        const int total = start(c.file);
        runSteps(total);
        const bool logged = log.contains(c.log, quarn::ELL_ERROR);
        EXPECT_TRUE(logged);
        EXPECT_TRUE(level->HasLoadFailed());
        EXPECT_TRUE(log.contains("Level \"sample.lvc\" not loaded: its level file was refused", quarn::ELL_ERROR));
        // The refused file counts -1 beside the database's records.
        EXPECT_EQ(sample->records - 1, total);
        EXPECT_EQ(nullptr, game->m_terrain);
        EXPECT_TRUE(game->m_entityManager->GetEntityMap().empty());
        EXPECT_TRUE(level->GetMarkers().GetSpawnPoints().empty());
        EXPECT_TRUE(level->GetObjects().empty());
        EXPECT_EQ(nullptr, level->GetLayout().terrain);
    }
}
