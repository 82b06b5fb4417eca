#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CMemoryStream;

// The terrain block that ends a level's terrain record: the logical grid
// (corner heights, tile flags) the match's terrain is built from, and the
// render data (chunks, render groups, tile records, the two meshes) that
// the terrain's scene node uploads later. Reading it needs no device, so a
// level loads headless.
//
// Numbers are big-endian except the corner heights and the six indices of
// a tile record, which are little-endian as stored. Every count is checked
// against the bytes left before anything is allocated for it.
class CTerrainMesh {
public:
    struct STileRecord {
        int8_t group = -1;  // negative: not drawn
        int8_t pieces = 0;  // overlay pieces from firstPiece on
        uint16_t firstPiece = 0;
        uint16_t indices[6] = {0, 0, 0, 0, 0, 0};
    };
    enum { MESH1_VERTEX_BYTES = 24, MESH2_VERTEX_BYTES = 48, TILE_RECORD_BYTES = 19 };

    // Reads the block for a render grid of tilesX by tilesY render tiles
    // (the first two sizes of the terrain record); tileSize scales the
    // bounds. False (logged) for a block that does not fit in the stream,
    // has a negative count, a grid the match's terrain cannot hold or an
    // index outside what it indexes; nothing is kept then.
    bool Read(CMemoryStream& stream, int tilesX, int tilesY, float tileSize);

    // A number no other block read by this process carries (0: none read),
    // so that what was built from one block is never taken for another's
    // when a new block lands at the same address.
    unsigned GetLoadId() const { return m_loadId; }

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // (W + 1) x (H + 1) corner heights, raised to the ground floor.
    const std::vector<float>& GetCornerHeights() const { return m_heights; }
    // W x H flags, sign-extended; bit 0 blocks path finding.
    const std::vector<int>& GetTileFlags() const { return m_flags; }
    // min x, y, z, max x, y, z: the grid's extent and the meshes' z range.
    const float* GetBounds() const { return m_bounds; }

    int GetChunkSide() const { return m_chunkSide; }
    int GetChunkColumns() const { return m_chunkColumns; }
    int GetChunkRows() const { return m_chunkRows; }
    const std::vector<float>& GetChunkBoxes() const { return m_chunkBoxes; }
    int GetMesh1GroupCount() const { return m_mesh1Groups; }
    // Four texture-name indices per render group; negative: none.
    const std::vector<int16_t>& GetGroupTextures() const { return m_groupTextures; }
    const std::vector<std::string>& GetTextureNames() const { return m_textureNames; }
    int GetOverlayPieceCount() const { return m_overlayPieces; }
    const std::vector<STileRecord>& GetTiles() const { return m_tiles; }
    int GetMesh1VertexCount() const { return int(m_mesh1.size() / MESH1_VERTEX_BYTES); }
    int GetMesh2VertexCount() const { return int(m_mesh2.size() / MESH2_VERTEX_BYTES); }
    // The vertices as stored, for the upload.
    const std::vector<uint8_t>& GetMesh1() const { return m_mesh1; }
    const std::vector<uint8_t>& GetMesh2() const { return m_mesh2; }

private:
    bool ReadGrid(CMemoryStream& stream, char* refusal, size_t refusalSize);
    bool ReadRender(CMemoryStream& stream, int tilesX, int tilesY, char* refusal, size_t refusalSize);
    bool ReadMeshes(CMemoryStream& stream);
    // Every index the render data holds against what it indexes: group
    // texture names, tile groups, overlay pieces and the vertices of the
    // mesh each group draws from. False with the reason written.
    bool CheckIndices(char* refusal, size_t refusalSize) const;
    void RaiseToFloor();

    unsigned m_loadId = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<float> m_heights;
    std::vector<int> m_flags;
    float m_bounds[6] = {0, 0, 0, 0, 0, 0};
    int m_chunkSide = 0;
    int m_chunkColumns = 0;
    int m_chunkRows = 0;
    std::vector<float> m_chunkBoxes;
    int m_mesh1Groups = 0;
    std::vector<int16_t> m_groupTextures;
    std::vector<std::string> m_textureNames;
    int m_overlayPieces = 0;
    std::vector<STileRecord> m_tiles;
    std::vector<uint8_t> m_mesh1;
    std::vector<uint8_t> m_mesh2;
    float m_minZ = 0.f;
    float m_maxZ = 0.f;
};
