/*
 * Decodes a level's terrain block into the logical grid and the render tables, and keeps either
 * the whole block or nothing. Read runs the grid, render and mesh steps in stream order, because
 * each starts where the one before stopped; the index check comes last, once the tables it
 * compares against are loaded. Only an accepted block then has its corners raised, gets its load
 * number and its bounds. The steps share one refusal text, which a step overwrites when it can
 * give a more exact reason.
 */
#include "Gameplay/Core/Level/CTerrainMesh.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Terrain/Grid/TerrainGrid.h"
#include "Quarn/Io/CMemoryStream.h"

#include "quarn/core/byteOrder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const float FLOOR_START = 9999999.f;
const float BOX_RESET = 1000000.f;

// The next n bytes of the stream, skipped; null (error set) when fewer are
// left. n is 64-bit so that a product of two file counts cannot wrap.
const uint8_t* takeBytes(CMemoryStream& stream, int64_t n) {
    if (n < 0 || n > stream.GetRemaining()) {
        // Reading one byte at the very end raises the stream's error, so later HasError tests see
        // the failure too.
        stream.SetPosition(stream.GetSize());
        stream.ReadChar();
        return nullptr;
    }
    const uint8_t* bytes = stream.GetData() + stream.GetPosition();
    stream.SetPosition(stream.GetPosition() + int(n));
    return bytes;
}

float floatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

bool CTerrainMesh::Read(CMemoryStream& stream, int tilesX, int tilesY, float tileSize) {
    *this = CTerrainMesh();
    // This text stands for each step that returns false without writing a reason of its own.
    char refusal[160] = "it runs past the end of the level file or has a negative count";
    const bool read = ReadGrid(stream, refusal, sizeof(refusal)) && ReadRender(stream, tilesX, tilesY, refusal, sizeof(refusal)) &&
                      ReadMeshes(stream) && !stream.HasError() && CheckIndices(refusal, sizeof(refusal));
    if (!read) {
        CGameLog::error("Terrain block refused: %s", refusal);
        *this = CTerrainMesh();
        return false;
    }
    RaiseToFloor();
    static std::atomic<unsigned> s_loads{0};
    // The counter is atomic, so loads on different threads still get different numbers;
    // incrementing first makes the first number 1 and leaves 0 for an unread block.
    m_loadId = ++s_loads;
    // The grid is centred on the origin: 64 tiles of size 2 span -64 to 64. The z range comes from
    // the mesh vertices, not from the raised corners.
    const float halfW = float(m_width) * tileSize / 2.f;
    const float halfH = float(m_height) * tileSize / 2.f;
    const float bounds[6] = {-halfW, -halfH, m_minZ, halfW, halfH, m_maxZ};
    std::copy(bounds, bounds + 6, m_bounds);
    return true;
}

bool CTerrainMesh::ReadGrid(CMemoryStream& stream, char* refusal, size_t refusalSize) {
    stream.ReadShort();
    m_width = stream.ReadShort();
    m_height = stream.ReadShort();
    // The match's terrain is built from this grid later: one it cannot hold
    // is refused here, before a mesh without a grid is kept.
    const E_TERRAIN_GRID_ERROR size = TerrainGrid::CheckGridSize(m_width, m_height);
    // When the sizes themselves were cut short they mean nothing, so the general text is kept
    // instead of a grid message.
    if (!stream.HasError() && size != E_TERRAIN_GRID_OK) {
        std::snprintf(refusal, refusalSize, "its grid of %d x %d tiles: %s", m_width, m_height,
                      TerrainGrid::GetGridErrorText(size));
        return false;
    }
    // A grid has one more corner than tiles each way: 2 x 3 tiles give 3 x 4 = 12 corners, so 48
    // bytes of heights and then 6 flag bytes.
    const int64_t corners = int64_t(m_width + 1) * (m_height + 1);
    const uint8_t* heights = takeBytes(stream, corners * 4);
    const uint8_t* flags = heights ? takeBytes(stream, int64_t(m_width) * m_height) : nullptr;
    if (!flags)
        return false;
    m_heights.resize(size_t(corners));
    for (size_t i = 0; i < m_heights.size(); ++i)
        m_heights[i] = floatFromBits(quarn::core::readLE32(heights + 4 * i));
    m_flags.resize(size_t(m_width) * size_t(m_height));
    for (size_t i = 0; i < m_flags.size(); ++i)
        m_flags[i] = int8_t(flags[i]);
    return true;
}

bool CTerrainMesh::ReadRender(CMemoryStream& stream, int tilesX, int tilesY, char* refusal, size_t refusalSize) {
    m_chunkSide = stream.ReadChar();
    m_chunkColumns = stream.ReadChar();
    m_chunkRows = stream.ReadChar();
    if (m_chunkSide < 0 || m_chunkColumns < 0 || m_chunkRows < 0)
        return false;
    // Six floats per chunk. Counts of one byte cannot overflow the product: even 255 x 255 x 6 is
    // 390150.
    const int boxFloats = m_chunkColumns * m_chunkRows * 6;
    if (boxFloats > stream.GetRemaining() / 4)
        return false;
    m_chunkBoxes.resize(size_t(boxFloats));
    for (float& f : m_chunkBoxes)
        f = stream.ReadFloat();

    const int groups = stream.ReadShort();
    m_mesh1Groups = stream.ReadShort();
    // A group takes 8 bytes, four shorts. The mesh 1 share read above is compared with the group
    // count later, in CheckIndices.
    if (groups < 0 || groups > stream.GetRemaining() / 8)
        return false;
    m_groupTextures.resize(size_t(groups) * 4);
    for (int16_t& index : m_groupTextures)
        index = stream.ReadShort();
    const int names = stream.ReadShort();
    if (names < 0 || names > stream.GetRemaining() / 2)
        return false;
    m_textureNames.resize(size_t(names));
    for (std::string& name : m_textureNames) {
        quarn::core::stringc text;
        stream.ReadString(text);
        name.assign(text.c_str(), text.size());
    }
    m_overlayPieces = stream.ReadShort();
    if (tilesX < 0 || tilesY < 0 || m_overlayPieces < 0 || stream.HasError())
        return false;
    // The grid's tiles come first and the overlay pieces follow in the same array: 4 x 4 tiles
    // with 10 pieces make 26 records, 494 bytes.
    const int64_t records = int64_t(tilesX) * tilesY + m_overlayPieces;
    const uint8_t* bytes = takeBytes(stream, records * TILE_RECORD_BYTES);
    if (!bytes)
        return false;
    m_tiles.resize(size_t(records));
    for (size_t t = 0; t < m_tiles.size(); ++t) {
        STileRecord& tile = m_tiles[t];
        // Group and first piece are wider in the file than they are kept:
        // a value the kept width cannot hold would name another one.
        const int group = int16_t(quarn::core::readBE16(bytes));
        const int64_t firstPiece = int32_t(quarn::core::readBE32(bytes + 3));
        // Only a drawn grid tile uses its first piece, so other records may hold any value there.
        // Without the test below, group 200 would be kept as -56, not drawn, and piece 65536 as
        // piece 0.
        const bool drawnTile = group >= 0 && int64_t(t) < records - m_overlayPieces;
        if (group > INT8_MAX || (drawnTile && (firstPiece < 0 || firstPiece > UINT16_MAX))) {
            std::snprintf(refusal, refusalSize, "tile record %d names render group %d, overlay piece %lld", int(t),
                          group, static_cast<long long>(firstPiece));
            return false;
        }
        // Negative groups all become -1 before narrowing, since a plain cast would turn -256 into
        // the valid group 0.
        tile.group = int8_t(group < 0 ? -1 : group);
        tile.pieces = int8_t(bytes[2]);
        tile.firstPiece = uint16_t(firstPiece);
        // The record's 19 bytes are group (2), piece count (1), first piece (4) and these six
        // indices (12), which start at byte 7.
        for (int i = 0; i < 6; ++i)
            tile.indices[i] = quarn::core::readLE16(bytes + 7 + 2 * i);
        bytes += TILE_RECORD_BYTES;
    }
    return true;
}

bool CTerrainMesh::ReadMeshes(CMemoryStream& stream) {
    // The z range is that of the last mesh present: mesh 2 when it has
    // vertices, else mesh 1.
    const int sizes[2] = {MESH1_VERTEX_BYTES, MESH2_VERTEX_BYTES};
    std::vector<uint8_t>* meshes[2] = {&m_mesh1, &m_mesh2};
    for (int m = 0; m < 2; ++m) {
        const int32_t count = stream.ReadInt();
        const uint8_t* bytes = stream.HasError() ? nullptr : takeBytes(stream, int64_t(count) * sizes[m]);
        if (!bytes)
            return false;
        meshes[m]->assign(bytes, bytes + size_t(count) * size_t(sizes[m]));
        // An empty mesh 2 must stop here, before the reset below discards the z range found for
        // mesh 1.
        if (count == 0 && m == 1)
            break;
        m_minZ = BOX_RESET;
        m_maxZ = -BOX_RESET;
        for (int32_t v = 0; v < count; ++v) {
            // The height is the third float of a vertex in both layouts, hence byte offset 8.
            const float z = floatFromBits(quarn::core::readBE32(bytes + size_t(v) * size_t(sizes[m]) + 8));
            m_minZ = std::min(m_minZ, z);
            m_maxZ = std::max(m_maxZ, z);
        }
    }
    return true;
}

bool CTerrainMesh::CheckIndices(char* refusal, size_t refusalSize) const {
    const int groups = int(m_groupTextures.size() / 4);
    if (m_mesh1Groups < 0 || m_mesh1Groups > groups) {
        std::snprintf(refusal, refusalSize, "%d render groups drawn from mesh 1 of %d", m_mesh1Groups, groups);
        return false;
    }
    const int names = int(m_textureNames.size());
    for (size_t i = 0; i < m_groupTextures.size(); ++i) {
        // Only the upper end is tested, because a negative index means no texture. Four entries
        // belong to a group, so entry 6 is reported as group 1.
        if (m_groupTextures[i] >= names) {
            std::snprintf(refusal, refusalSize, "render group %d names texture %d of %d", int(i / 4),
                          m_groupTextures[i], names);
            return false;
        }
    }
    const int tiles = int(m_tiles.size()) - m_overlayPieces;
    for (size_t t = 0; t < m_tiles.size(); ++t) {
        const STileRecord& tile = m_tiles[t];
        if (tile.group < 0)
            continue; // not drawn: its pieces and indices are never read
        if (tile.group >= groups) {
            std::snprintf(refusal, refusalSize, "tile record %d names render group %d of %d", int(t), tile.group,
                          groups);
            return false;
        }
        // The sum is done in int and cannot wrap. With 10 pieces, first piece 8 and count 3 give
        // 11 and are refused, as pieces 8 to 10 would pass the last one, 9.
        if (int(t) < tiles && tile.pieces > 0 && tile.firstPiece + tile.pieces > m_overlayPieces) {
            std::snprintf(refusal, refusalSize, "tile record %d names overlay pieces %d to %d of %d", int(t),
                          tile.firstPiece, tile.firstPiece + tile.pieces - 1, m_overlayPieces);
            return false;
        }
        // The first groups draw from mesh 1, the others from mesh 2.
        const int mesh = tile.group < m_mesh1Groups ? 1 : 2;
        const int vertices = mesh == 1 ? GetMesh1VertexCount() : GetMesh2VertexCount();
        for (uint16_t index : tile.indices) {
            if (index >= vertices) {
                std::snprintf(refusal, refusalSize, "tile record %d indexes vertex %d of mesh %d's %d", int(t),
                              index, mesh, vertices);
                return false;
            }
        }
    }
    return true;
}

void CTerrainMesh::RaiseToFloor() {
    // The floor is the lowest top of the open tiles; corners below it (the
    // pits under blocked tiles) are raised to it.
    const int stride = m_width + 1;
    float floor = FLOOR_START;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            if (m_flags[size_t(y * m_width + x)] & 1)
                continue;
            const float* row = &m_heights[size_t(y * stride + x)];
            // A tile's top is the highest of its four corners, two in this row and two one stride
            // further on. Open tiles with corners 0, 0, 2, 2 and 5, 5, 5, 5 have tops 2 and 5, so
            // the floor is 2; a pit corner at -30 rises to 2, and so do the first tile's two
            // corners at 0.
            const float top = std::max({std::max(row[0], -FLOOR_START), row[1], row[stride], row[stride + 1]});
            floor = std::min(floor, top);
        }
    }
    for (float& h : m_heights)
        h = std::max(h, floor);
}
