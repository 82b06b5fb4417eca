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
    ComponentRecordWriter::terrainHeader(m_w, block.tilesX, block.tilesY, playWidth, playHeight, tile, "terrain");
    terrainBlock(m_w, block);
}

void LevelFileWriter::object(int type, const std::vector<unsigned char>& instanceData) {
    m_w.u32be(uint32_t(type)).raw(instanceData);
}

std::vector<unsigned char> LevelFileWriter::build(int version) const {
    ByteWriter file;
    file.u16be(0x484C).u16be(uint32_t(version)).u32be(uint32_t(m_declared)).raw(m_w.bytes);
    return file.bytes;
}

void LevelFileWriter::terrainBlock(ByteWriter& w, const STerrainBlock& b) {
    w.u16be(0).u16be(uint32_t(b.width)).u16be(uint32_t(b.height));
    const size_t corners = size_t(b.width + 1) * size_t(b.height + 1);
    for (size_t i = 0; i < corners; ++i)
        w.f32le(i < b.heights.size() ? b.heights[i] : 0.f);
    for (size_t i = 0; i < size_t(b.width) * size_t(b.height); ++i)
        w.u8(uint32_t(i < b.flags.size() ? b.flags[i] : 0));
    const int columns = b.chunkSide > 0 ? (b.tilesX + b.chunkSide - 1) / b.chunkSide : 0;
    const int rows = b.chunkSide > 0 ? (b.tilesY + b.chunkSide - 1) / b.chunkSide : 0;
    w.u8(uint32_t(b.chunkSide)).u8(uint32_t(columns)).u8(uint32_t(rows));
    for (int c = 0; c < columns * rows; ++c)
        w.f32be(-100.f).f32be(-100.f).f32be(-1.f).f32be(100.f).f32be(100.f).f32be(1.f);
    w.u16be(uint32_t(b.groups.size())).u16be(uint32_t(b.mesh1Groups));
    for (const std::array<int, 4>& group : b.groups)
        for (int texture : group)
            w.u16be(uint32_t(texture) & 0xFFFF);
    w.u16be(uint32_t(b.textures.size()));
    for (const std::string& name : b.textures)
        ComponentRecordWriter::text(w, name);
    w.u16be(uint32_t(b.overlayPieces));
    for (int t = 0; t < b.tilesX * b.tilesY + b.overlayPieces; ++t) {
        w.u16be(uint32_t(b.tileGroup) & 0xFFFF).u8(uint32_t(b.tilePieces)).u32be(uint32_t(b.tileFirstPiece));
        for (int index : b.tileIndices)
            w.u16le(uint32_t(index));
    }
    w.u32be(uint32_t(b.mesh1Vertices));
    for (int v = 0; v < b.mesh1Vertices; ++v)
        w.f32be(float(v)).f32be(float(v)).f32be(b.vertexZ + float(v)).u8(255).u8(255).u8(255).u8(255).f32be(0).f32be(0);
    w.u32be(uint32_t(b.mesh2Vertices));
    for (int v = 0; v < b.mesh2Vertices; ++v) {
        w.f32be(float(v)).f32be(float(v)).f32be(b.vertexZ - float(v)).u8(255).u8(255).u8(255).u8(255);
        for (int k = 0; k < 8; ++k)
            w.f32be(0);
    }
}

} // namespace kvwriters
