/*
 * Collects level records in m_w in the order the methods are called, each starting with its 32-bit
 * type, and build puts the file header in front of them. The caller chooses the declared record
 * count and must call end itself, as neither is worked out from the records. terrainBlock is
 * static and writes to a given writer, so a block can also be produced without a level file around
 * it.
 */
#include "writers/LevelFileWriter.h"

namespace kvwriters {

void LevelFileWriter::entity(int type, const SBaseRecord& base, float health, int player, int uniqueId) {
    m_w.u32be(uint32_t(type));
    ComponentRecordWriter::base(m_w, base);
    ComponentRecordWriter::entityProps(m_w, health, player);
    m_w.u32be(uint32_t(uniqueId));
}

void LevelFileWriter::spawnPoint(const SBaseRecord& base, bool levelStart, int type) {
    m_w.u32be(uint32_t(type));
    ComponentRecordWriter::base(m_w, base);
    m_w.u8(levelStart).u8(0);
}

void LevelFileWriter::wayPoint(int id, float x, float y, float z, int next, bool baseLocation, int team) {
    m_w.u32be(8017);
    ComponentRecordWriter::wayPoint(m_w, id, x, y, z, next, baseLocation, team);
}

void LevelFileWriter::cameraWayPoint(int id, float x, float y, float z, int next, int target,
                                     const std::string& name, int duration, int value) {
    m_w.u32be(8020);
    ComponentRecordWriter::cameraWayPoint(m_w, id, x, y, z, next, target, name, duration, value);
}

void LevelFileWriter::skyBox(const std::string& scene, int node) {
    m_w.u32be(8013);
    ComponentRecordWriter::text(m_w, scene);
    m_w.u32be(uint32_t(node));
}

void LevelFileWriter::terrain(const SBaseRecord& base, int playWidth, int playHeight, float tile,
                              const STerrainBlock& block) {
    m_w.u32be(8016);
    ComponentRecordWriter::base(m_w, base);
    // The tile grid in the header is taken from the block, so it agrees with the grid from which
    // the block derives its chunks and default tile records.
    ComponentRecordWriter::terrainHeader(m_w, block.tilesX, block.tilesY, playWidth, playHeight, tile, "terrain");
    terrainBlock(m_w, block);
}

void LevelFileWriter::object(int type, const std::vector<unsigned char>& instanceData) {
    m_w.u32be(uint32_t(type)).raw(instanceData);
}

std::vector<unsigned char> LevelFileWriter::build(int version) const {
    ByteWriter file;
    // The count is the constructor's value, not a tally of the records. Nothing is consumed here,
    // so build can be called again, also with another version.
    file.u16be(0x484C).u16be(uint32_t(version)).u32be(uint32_t(m_declared)).raw(m_w.bytes);
    return file.bytes;
}

void LevelFileWriter::terrainBlock(ByteWriter& w, const STerrainBlock& b) {
    w.u16be(0).u16be(uint32_t(b.width)).u16be(uint32_t(b.height));
    // Heights sit on tile corners, one more than the tiles each way: 8 x 8 tiles need 81. A short
    // list is filled up with 0 and surplus entries are ignored, so the array always fits the
    // written size.
    const size_t corners = size_t(b.width + 1) * size_t(b.height + 1);
    for (size_t i = 0; i < corners; ++i)
        w.f32le(i < b.heights.size() ? b.heights[i] : 0.f);
    for (size_t i = 0; i < size_t(b.width) * size_t(b.height); ++i)
        w.u8(uint32_t(i < b.flags.size() ? b.flags[i] : 0));
    // Rounds up so that a partial chunk at the edge counts: 10 tiles with a side of 4 give 3
    // columns. A side of zero or less gives no chunks and avoids the division.
    const int columns = b.chunkSide > 0 ? (b.tilesX + b.chunkSide - 1) / b.chunkSide : 0;
    const int rows = b.chunkSide > 0 ? (b.tilesY + b.chunkSide - 1) / b.chunkSide : 0;
    w.u8(uint32_t(b.chunkSide)).u8(uint32_t(columns)).u8(uint32_t(rows));
    for (int c = 0; c < columns * rows; ++c) {
        // Given boxes replace the defaults from the first chunk on. Chunks past the list get the
        // wide default box, and boxes past the grid are not written.
        if (size_t(c) < b.chunkBoxes.size()) {
            for (float f : b.chunkBoxes[size_t(c)])
                w.f32be(f);
            continue;
        }
        w.f32be(-100.f).f32be(-100.f).f32be(-1.f).f32be(100.f).f32be(100.f).f32be(1.f);
    }
    w.u16be(uint32_t(b.groups.size())).u16be(uint32_t(b.mesh1Groups));
    // A negative index keeps its low 16 bits, so -1 is stored as 0xFFFF.
    for (const std::array<int, 4>& group : b.groups)
        for (int texture : group)
            w.u16be(uint32_t(texture) & 0xFFFF);
    w.u16be(uint32_t(b.textures.size()));
    for (const std::string& name : b.textures)
        ComponentRecordWriter::text(w, name);
    w.u16be(uint32_t(b.overlayPieces));
    // By default there is one record per render tile and one per overlay piece, 8 * 8 + 0 = 64. A
    // given list sets the number by its own length, even if that does not match the grid or the
    // piece count just written.
    const int records = b.records.empty() ? b.tilesX * b.tilesY + b.overlayPieces : int(b.records.size());
    for (int t = 0; t < records; ++t) {
        STerrainBlock::STileRecordFields fields;
        if (b.records.empty()) {
            fields.group = b.tileGroup, fields.pieces = b.tilePieces, fields.firstPiece = b.tileFirstPiece;
            fields.indices = b.tileIndices;
        } else {
            fields = b.records[size_t(t)];
        }
        w.u16be(uint32_t(fields.group) & 0xFFFF).u8(uint32_t(fields.pieces)).u32be(uint32_t(fields.firstPiece));
        for (int index : fields.indices)
            w.u16le(uint32_t(index));
    }
    // Colours are stored blue, green, red, alpha.
    auto vertex = [&w](const STerrainBlock::SVertexFields& v, int uvSets) {
        // A vertex takes 24 bytes with one texture coordinate set, as in mesh 1, and 48 with four,
        // as in mesh 2. A colour of 0xFF102030 is stored as 30 20 10 FF.
        w.f32be(v.x).f32be(v.y).f32be(v.z);
        w.u8(v.argb & 0xFF).u8((v.argb >> 8) & 0xFF).u8((v.argb >> 16) & 0xFF).u8(v.argb >> 24);
        for (int set = 0; set < uvSets; ++set)
            w.f32be(v.uv[set][0]).f32be(v.uv[set][1]);
    };
    // One filled mesh is enough to leave the placeholders out of both; the other mesh is then
    // written with a count of 0.
    if (!b.mesh1.empty() || !b.mesh2.empty()) {
        w.u32be(uint32_t(b.mesh1.size()));
        for (const STerrainBlock::SVertexFields& v : b.mesh1)
            vertex(v, 1);
        w.u32be(uint32_t(b.mesh2.size()));
        for (const STerrainBlock::SVertexFields& v : b.mesh2)
            vertex(v, 4);
        return;
    }
    w.u32be(uint32_t(b.mesh1Vertices));
    // Placeholders have the same size as real vertices. Their z rises by 1 per vertex here and
    // falls by 1 in mesh 2, starting from vertexZ in both.
    for (int v = 0; v < b.mesh1Vertices; ++v)
        w.f32be(float(v)).f32be(float(v)).f32be(b.vertexZ + float(v)).u8(255).u8(255).u8(255).u8(255).f32be(0).f32be(0);
    w.u32be(uint32_t(b.mesh2Vertices));
    for (int v = 0; v < b.mesh2Vertices; ++v) {
        w.f32be(float(v)).f32be(float(v)).f32be(b.vertexZ - float(v)).u8(255).u8(255).u8(255).u8(255);
        // Eight zeros stand for the four u, v pairs of a mesh 2 vertex.
        for (int k = 0; k < 8; ++k)
            w.f32be(0);
    }
}

} // namespace kvwriters
