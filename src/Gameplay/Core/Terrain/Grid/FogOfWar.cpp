/*
 * Counts how many viewers see each tile, fades the tiles whose sight changed and carries the
 * settled result over to two minimap trees. MoveSight and UpdateArea walk a disc through
 * forDiscPair and change the counts, marking tiles in the dirty tree m_cursor points at. Update
 * later drains those trees, and a tile reaches the minimap only once its fade is done.
 * InitMinimapData has to run before Update does anything; running it after ReadLayers or
 * AdoptLayers discards the minimap trees they brought in.
 */
#include "Gameplay/Core/Terrain/Grid/FogOfWar.h"

#include "Application/Data/RTSStream.h"
#include "Gameplay/Core/Terrain/Grid/Pathfinder.h"
#include "Application/Log/CGameLog.h"
#include "quarn/core/quarnAssert.h"
#include "quarn/core/quarnMath.h"

#include <algorithm>

// Tile states: 0 never seen, 1 explored, 2 just left sight, n >= 3 seen by
// n - 2 viewers. Only the changes that start a fade mark a tile dirty; the
// tick update then works off the dirty tree and drops each tile once its
// record has settled. A disc spans the offsets -R..R - 1 on each axis with
// dx * dx + dy * dy <= R * R, visited row by row, and every offset touches
// the new tile before the old one, so the marks come out the same on every
// peer.

namespace {

// The tree goes out as BYTE_COUNT bytes in index order, with no length or tag before them, so
// readTree has to ask for exactly the same count.
void writeTree(RTSStream& stream, const TierSystem& tree) {
    quarn::u8* bytes = stream.Lock(TierSystem::BYTE_COUNT);
    for (int i = 0; i < TierSystem::BYTE_COUNT; ++i)
        bytes[i] = tree.GetByte(i);
    stream.Unlock();
}

void readTree(RTSStream& stream, TierSystem& tree) {
    const quarn::u8* bytes = stream.Lock(TierSystem::BYTE_COUNT);
    for (int i = 0; i < TierSystem::BYTE_COUNT; ++i)
        tree.SetByte(i, bytes[i]);
    stream.Unlock();
}

} // namespace

FogOfWar::FogOfWar(int width, int height)
    : m_width(width), m_height(height), m_widthShift(GridShiftFromSize(width)), m_layerCount(LAYER_COUNT),
      m_minimapSize(0), m_unexplored(new TierSystem), m_fogged(new TierSystem), m_cursor(nullptr),
      m_minimapReady(false), m_mapWidth(width), m_mapHeight(height), m_rectWidth(0), m_rectHeight(0) {
    // Tiles are marked in the dirty trees by their own x and y, so a grid side beyond SIDE would
    // have no bit to mark.
    QUARN_ASSERT(width <= TierSystem::SIDE && height <= TierSystem::SIDE);
    const VisibilityInfo unseen = {0, VisibilityInfo::s_alphaBlack};
    // Records are found at x + (y << m_widthShift), which matches width * height records only
    // while 1 << m_widthShift equals the width.
    m_layers.assign(size_t(m_layerCount), std::vector<VisibilityInfo>(size_t(width * height), unseen));
    for (int i = 0; i < m_layerCount; ++i)
        m_dirty.emplace_back(new TierSystem);
    // m_cursor owns nothing; it has to be set again whenever the trees in m_dirty are exchanged.
    m_cursor = m_dirty[0].get();
}

FogOfWar::~FogOfWar() = default;

void FogOfWar::addViewer(int x, int y) {
    VisibilityInfo& record = m_layers[0][size_t(x + (y << m_widthShift))];
    // A tile in state 0 or 1 jumps straight to 3 and is marked. One in state 2 takes the increment
    // below instead and reaches 3 without a new mark.
    if (record.state <= VisibilityInfo::STATE_EXPLORED) {
        record.state = VisibilityInfo::STATE_ONE_VIEWER;
        m_cursor->Mark(x, y);
    } else if (record.state < VisibilityInfo::MAX_STATE) {
        // A byte holds at most 253 viewers; more leave the tile in sight.
        ++record.state;
    }
}

void FogOfWar::removeViewer(int x, int y) {
    VisibilityInfo& record = m_layers[0][size_t(x + (y << m_widthShift))];
    // State 4 drops to 3 and stays in sight; 3 drops to 2 and is marked. States 0 and 1 pass both
    // tests untouched, so removing a viewer that was never counted cannot wrap the byte below
    // zero.
    if (record.state > VisibilityInfo::STATE_LEFT_SIGHT)
        --record.state;
    if (record.state == VisibilityInfo::STATE_LEFT_SIGHT)
        m_cursor->Mark(x, y);
}

template <class F>
void FogOfWar::forDiscPair(int radius, int cx, int cy, int ox, int oy, F visit) {
    // Offsets whose two tiles both lie off the grid change nothing; leaving
    // them out keeps a huge radius from costing more than the grid.
    const long long r2 = (long long)radius * radius;
    // The bounds cover the offsets that can reach the grid from either centre. With height 64,
    // radius 5 and both centres at y = 60, dy runs from -5 to min(4, 3) = 3. With two different
    // centres an offset may still miss the grid for one of them, so the visitor has to test each
    // tile itself. Radius 0 gives an empty range and visits nothing.
    const int dyFrom = std::max(-radius, std::min(-cy, -oy));
    const int dyTo = std::min(radius - 1, std::max(m_height - 1 - cy, m_height - 1 - oy));
    const int dxFrom = std::max(-radius, std::min(-cx, -ox));
    const int dxTo = std::min(radius - 1, std::max(m_width - 1 - cx, m_width - 1 - ox));
    for (int dy = dyFrom; dy <= dyTo; ++dy) {
        for (int dx = dxFrom; dx <= dxTo; ++dx) {
            if ((long long)dx * dx + (long long)dy * dy <= r2)
                visit(dx, dy);
        }
    }
}

void FogOfWar::MoveSight(int slot, int radius, int oldIndex, int newIndex) {
    if (slot != 0)
        return;
    // addViewer and removeViewer mark through m_cursor, which LoadTierSystem lets a caller point
    // at another tree, so it is set back to layer 0's tree first.
    LoadTierSystem(m_dirty[0].get());
    if (oldIndex < 0)
        oldIndex = 0;
    // Splits an index into column and row: with a shift of 6, index 130 is column 130 & 63 = 2 and
    // row 130 >> 6 = 2.
    const int mask = (1 << m_widthShift) - 1;
    const int nx = newIndex & mask;
    const int ny = newIndex >> m_widthShift;
    const int ox = oldIndex & mask;
    const int oy = oldIndex >> m_widthShift;
    // Whether a tile in both discs gets marked depends on the direction of the move. Going from x
    // = 10 to 11, tile 12 in the centre row is added at dx 1 and removed at dx 2: 3, 4, 3, no
    // mark. Going from 11 to 10 it is removed first: 3, 2 with a mark, 3. Changing the visiting
    // order changes the dirty tree.
    forDiscPair(radius, nx, ny, ox, oy, [&](int dx, int dy) {
        if (inGrid(nx + dx, ny + dy))
            addViewer(nx + dx, ny + dy);
        if (inGrid(ox + dx, oy + dy))
            removeViewer(ox + dx, oy + dy);
    });
}

void FogOfWar::UpdateArea(int x, int y, int radius, int slot, bool reveal) {
    if (slot != 0)
        return;
    LoadTierSystem(m_dirty[0].get());
    forDiscPair(radius, x, y, x, y, [&](int dx, int dy) {
        if (!inGrid(x + dx, y + dy))
            return;
        if (reveal)
            addViewer(x + dx, y + dy);
        else
            removeViewer(x + dx, y + dy);
    });
}

void FogOfWar::Update(int dtMs) {
    // Marks made before the minimap is ready stay in the dirty trees, and their fades start with
    // the first Update after it.
    if (!m_minimapReady)
        return;
    for (int j = 0; j < m_layerCount; ++j) {
        std::vector<VisibilityInfo>& layer = m_layers[size_t(j)];
        m_dirty[size_t(j)]->Drain([&](int x, int y) {
            // Only tiles of the grid are ever marked; a loaded tree may say
            // otherwise, and such a bit is simply dropped.
            if (!inGrid(x, y))
                return true;
            VisibilityInfo& record = layer[size_t(x + (y << m_widthShift))];
            const bool settled = record.UpdateVisibility(dtMs);
            if (settled && j == 0)
                updateMinimapCell(x, y, record);
            return settled;
        });
    }
}

void FogOfWar::updateMinimapCell(int x, int y, const VisibilityInfo& record) {
    // Both sides serve as divisors below.
    if (m_mapWidth <= 0 || m_mapHeight <= 0)
        return;
    const int rectW = m_rectWidth > 0 ? m_rectWidth : m_minimapSize;
    const int rectH = m_rectHeight > 0 ? m_rectHeight : m_minimapSize;
    // The longer side of the map spans the minimap; the shorter is centred.
    const int mx = x + ((m_mapWidth - m_width) >> 1);
    const int my = y + ((m_mapHeight - m_height) >> 1);
    int cx, cy;
    if (m_mapWidth > m_mapHeight) {
        const float scale = 1.0f / float(m_mapWidth);
        // When the minimap has fewer cells than the map has tiles, several tiles share a cell and
        // the last to settle decides it: at 256 tiles on 128 cells, tiles 10 and 11 both land in
        // cell 5.
        cx = quarn::core::truncateSaturated32(float(mx) * (float(rectW) * scale));
        const float centring = float(m_mapWidth - m_mapHeight) * float(rectH) / float(2 * m_mapWidth);
        // On a 128 x 64 map with a 128 x 128 rectangle, centring is 64 * 128 / 256 = 32, so row 10
        // lands in cell 42. The scaled row is cut to a whole cell before centring is added: 1.6
        // and 0.5 give cell 1, where a single cut of the sum would give 2.
        cy = quarn::core::truncateSaturated32(
            float(quarn::core::truncateSaturated32(float(my) * (float(rectH) * scale))) + centring);
    } else {
        const float scale = 1.0f / float(m_mapHeight);
        const float centring = float(m_mapHeight - m_mapWidth) * float(rectW) / float(2 * m_mapHeight);
        cx = quarn::core::truncateSaturated32(
            float(quarn::core::truncateSaturated32(float(mx) * (float(rectW) * scale))) + centring);
        cy = quarn::core::truncateSaturated32(float(my) * (float(rectH) * scale));
    }
    // The rectangle can be larger than the minimap's side in cells, so a computed cell may fall
    // outside the square the trees use.
    if (cx < 0 || cy < 0 || cx >= m_minimapSize || cy >= m_minimapSize)
        return;
    switch (record.GetVisibility()) {
    case VisibilityInfo::VISIBILITY_VISIBLE:
        m_unexplored->ClearCell(cx, cy);
        m_fogged->ClearCell(cx, cy);
        break;
    case VisibilityInfo::VISIBILITY_EXPLORED:
        m_fogged->SetFull(cx, cy);
        break;
    default:
        m_unexplored->SetFull(cx, cy);
        break;
    }
}

VisibilityInfo* FogOfWar::TileFromIndex(int index, int slot) {
    QUARN_ASSERT(slot >= 0 && slot < m_layerCount && index >= 0 && index < m_width * m_height);
    return &m_layers[size_t(slot)][size_t(index)];
}

VisibilityInfo* FogOfWar::TileFromCoord(int x, int y, int slot) {
    if (!inGrid(x, y) || slot < 0 || slot >= m_layerCount)
        return nullptr;
    return &m_layers[size_t(slot)][size_t(x + (y << m_widthShift))];
}

const VisibilityInfo* FogOfWar::TileFromCoord(int x, int y, int slot) const {
    // The cast only shares the lookup; the other overload changes nothing in the fog.
    return const_cast<FogOfWar*>(this)->TileFromCoord(x, y, slot);
}

uint8_t FogOfWar::AlphaNoTest(int x, int y, int slot) const {
    QUARN_ASSERT(inGrid(x, y) && slot >= 0 && slot < m_layerCount);
    return m_layers[size_t(slot)][size_t(x + (y << m_widthShift))].alpha;
}

int FogOfWar::GetVisibility(int x, int y) const {
    const VisibilityInfo* record = TileFromCoord(x, y, 0);
    return record ? record->GetVisibility() : 0;
}

int FogOfWar::GetVisibilityFromIndex(int index) const {
    if (index < 0 || index >= m_width * m_height)
        return 0;
    return m_layers[0][size_t(index)].GetVisibility();
}

void FogOfWar::InitMinimapData(int size) {
    if (size < 0 || size > MAX_MINIMAP_SIZE) {
        CGameLog::warning("Minimap of %d cells a side kept to %d", size,
                                 int(MAX_MINIMAP_SIZE));
        size = std::max(0, std::min(size, int(MAX_MINIMAP_SIZE)));
    }
    m_minimapSize = size;
    // Every cell inside the size x size square starts as unexplored, whatever the tile records
    // say; later changes come only from tiles that settle in Update. Cells beyond the square are
    // cleared, as updateMinimapCell never touches them.
    m_unexplored->Fill();
    m_fogged->Clear();
    for (int y = 0; y < TierSystem::SIDE; ++y) {
        for (int x = 0; x < TierSystem::SIDE; ++x) {
            if (x >= size || y >= size)
                m_unexplored->ClearCell(x, y);
        }
    }
    m_minimapReady = true;
}

void FogOfWar::SetMinimapLayout(int mapWidth, int mapHeight, int rectWidth, int rectHeight) {
    m_mapWidth = mapWidth;
    m_mapHeight = mapHeight;
    m_rectWidth = rectWidth;
    m_rectHeight = rectHeight;
}

void FogOfWar::WriteLayers(RTSStream& stream) const {
    for (int j = 0; j < m_layerCount; ++j) {
        for (const VisibilityInfo& record : m_layers[size_t(j)]) {
            // Viewers are not saved: they add their sight again after loading.
            stream << uint8_t(std::min<int>(record.state, VisibilityInfo::STATE_LEFT_SIGHT)) << record.alpha;
        }
        writeTree(stream, *m_dirty[size_t(j)]);
    }
    writeTree(stream, *m_unexplored);
    writeTree(stream, *m_fogged);
}

bool FogOfWar::ReadLayers(RTSStream& stream, int layerCount, int minimapSize) {
    // The layer count must match exactly, since the code after it relies on m_dirty[0] being
    // there.
    if (layerCount != LAYER_COUNT || minimapSize < 0 || minimapSize > MAX_MINIMAP_SIZE) {
        CGameLog::error("Saved fog refused: %d layers, minimap of %d cells", layerCount,
                                 minimapSize);
        return false;
    }
    // Everything is read into locals, so a refused section leaves the current fog as it was.
    std::vector<std::vector<VisibilityInfo>> layers;
    layers.resize(size_t(layerCount));
    std::vector<std::unique_ptr<TierSystem>> dirty;
    for (int j = 0; j < layerCount; ++j) {
        layers[size_t(j)].resize(size_t(m_width * m_height));
        for (VisibilityInfo& record : layers[size_t(j)]) {
            stream >> record.state >> record.alpha;
            // Clamped again on reading: a stored 200 would otherwise stand for 198 viewers that
            // nobody will ever remove.
            record.state = uint8_t(std::min<int>(record.state, VisibilityInfo::STATE_LEFT_SIGHT));
        }
        dirty.emplace_back(new TierSystem);
        readTree(stream, *dirty.back());
    }
    std::unique_ptr<TierSystem> unexplored(new TierSystem);
    std::unique_ptr<TierSystem> fogged(new TierSystem);
    readTree(stream, *unexplored);
    readTree(stream, *fogged);
    if (stream.HasError()) {
        CGameLog::error("Saved fog refused: the section is cut short");
        return false;
    }
    m_layerCount = layerCount;
    m_layers.swap(layers);
    m_dirty.swap(dirty);
    m_unexplored.swap(unexplored);
    m_fogged.swap(fogged);
    // The previous trees now sit in the local vector and die on return, so the cursor has to move
    // to the new one. Record pointers handed out by TileFromIndex or TileFromCoord end with the
    // old layers too.
    m_cursor = m_dirty[0].get();
    m_minimapSize = minimapSize;
    return true;
}

void FogOfWar::AdoptLayers(FogOfWar& other) {
    // Both fogs index their records by their own width and shift, so swapped layers only fit when
    // the sizes agree.
    QUARN_ASSERT(other.m_width == m_width && other.m_height == m_height);
    m_layerCount = other.m_layerCount;
    m_layers.swap(other.m_layers);
    m_dirty.swap(other.m_dirty);
    m_unexplored.swap(other.m_unexplored);
    m_fogged.swap(other.m_fogged);
    // The swap hands each fog the other's trees, so both cursors are set again; otherwise each fog
    // would mark tiles in a tree the other one owns.
    m_cursor = m_dirty[0].get();
    other.m_cursor = other.m_dirty[0].get();
    m_minimapSize = other.m_minimapSize;
}
