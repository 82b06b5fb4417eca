#pragma once

#include "writers/ByteWriter.h"
#include "writers/ComponentRecordWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvwriters {

// The terrain block that ends a terrain record. Heights and the six tile
// indices are little-endian; everything else big-endian.
struct STerrainBlock {
    int width = 8;  // logical tiles
    int height = 8;
    int tilesX = 8; // render tiles, from the record's header
    int tilesY = 8;
    std::vector<float> heights; // (width + 1) x (height + 1); empty: all 0
    std::vector<signed char> flags; // width x height; empty: all 0
    int chunkSide = 4;
    // Render groups: four texture-name indices each (negative: none); the
    // first mesh1Groups draw from mesh 1, the others from mesh 2.
    std::vector<std::array<int, 4>> groups = {{{0, -1, -1, -1}}};
    int mesh1Groups = 1;
    std::vector<std::string> textures = {"ground.tga"};
    // Every tile record (the render tiles, then the overlay pieces): its
    // group (negative: not drawn), its overlay pieces and the vertex
    // indices of its two triangles.
    int tileGroup = 0;
    int tilePieces = 0;
    int tileFirstPiece = 0;
    int overlayPieces = 0;
    std::array<int, 6> tileIndices = {{0, 1, 2, 3, 0, 1}};
    int mesh1Vertices = 4;
    int mesh2Vertices = 0;
    float vertexZ = 0.f;

    // A ground drawn for real: when not empty, these are written in place
    // of the uniform records, the placeholder vertices and the placeholder
    // chunk boxes above (as many as they hold, so a test can write a block
    // that does not fit its grid).
    struct STileRecordFields {
        int group = 0;
        int pieces = 0;
        int firstPiece = 0;
        std::array<int, 6> indices = {{0, 0, 0, 0, 0, 0}};
    };
    struct SVertexFields {
        float x = 0.f, y = 0.f, z = 0.f;
        uint32_t argb = 0xFFFFFFFFu;
        float uv[4][2] = {{0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}};
    };
    std::vector<STileRecordFields> records;
    std::vector<SVertexFields> mesh1;
    std::vector<SVertexFields> mesh2;
    // min x, y, z, max x, y, z per chunk, row by row.
    std::vector<std::array<float, 6>> chunkBoxes;
};

// A level file (".lvc"), big-endian: "HL", version 2, record count, then
// records (a 32-bit type and its data) ending with the end record.
class LevelFileWriter {
public:
    explicit LevelFileWriter(int declaredCount = 0) : m_declared(declaredCount) {}

    void entity(int type, const SBaseRecord& base, float health, int player, int uniqueId);
    void spawnPoint(const SBaseRecord& base, bool levelStart, int type = 8014);
    void wayPoint(int id, float x, float y, float z, int next, bool baseLocation, int team);
    void cameraWayPoint(int id, float x, float y, float z, int next, int target, const std::string& name,
                        int duration, int value);
    void skyBox(const std::string& scene, int node);
    void terrain(const SBaseRecord& base, int playWidth, int playHeight, float tile, const STerrainBlock& block);
    // A library object record: its type and the instance data as given.
    void object(int type, const std::vector<unsigned char>& instanceData);
    void end() { m_w.u32be(0xFFFFFFFFu); }

    std::vector<unsigned char> build(int version = 2) const;
    size_t size() const { return m_w.size(); }

    static void terrainBlock(ByteWriter& w, const STerrainBlock& block);

private:
    int m_declared;
    ByteWriter m_w;
};

} // namespace kvwriters
