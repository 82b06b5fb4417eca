/*
 * Keeps a battlefield of 200-unit tiles and answers questions about its heights, blocking, routes
 * and free places. The constructor derives height and slope tables from the map arrays, while
 * blocking lives in one Pathfinder that runs both the coarse and the fine searches. Each search
 * leaves its route in that finder, so the route is read before the next search begins. Fine cells
 * are counted from the window that CreateFineMatrix placed last, so that call comes before
 * UpdateUnitPath or Micro_FindFreeSpot. Write and Read carry the blocking matrix, the fog and a
 * log of height edits instead of the height tables.
 */
#include "Gameplay/Core/Terrain/Grid/TerrainGrid.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Terrain/Grid/PathPoint.h"
#include "quarn/core/quarnAssert.h"
#include "quarn/core/quarnMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Conversions from world units multiply by single-precision constants and
// truncate toward zero (never floor): peers must land on the same tile for
// the same float, negative offsets included. Truncation saturates, so a
// position no tile can hold still gives a defined (off-grid) tile.
//
// Off-grid tiles answer as blocked and unbuildable; table lookups that the
// grid's users make with such a tile are kept inside the tables.

using quarn::core::truncateSaturated32;
using quarn::core::vector2df;
using quarn::core::vector2di;
using quarn::core::vector3df;

namespace {

// One over the tile side of 200 units and one over the fine cell side of 25 units, so a tile spans
// 8 by 8 fine cells.
const float kTileScale = 0.005f;
const float kFineScale = 0.04f;
const float kFlatTolerance = 5.0f;
const float kAirClearance = 600.0f;
// Snapshot entries this far outside the fine window are still stamped.
const float kFineStampMargin = 250.0f;
// Look-ahead of the detour search: probes 200 units apart, candidates at
// least 400 units (Manhattan) from the unit.
const float kProbeStep = 200.0f;
const float kProbeSkip = 400.0f;
// Number of cells UpdateUnitPath tries around the destination when the look-ahead has found no
// point to aim for.
const int kDestinationCells = 226;
// The square of 250 units, compared with a squared distance so that no root is needed.
const float kNearDestinationSq = 62500.0f;
// More probes than any route across the largest grid takes (256 tiles of 200
// units, 1024 way points); a route beyond it is given up as unreachable.
const int kMaxProbes = 8192;
const int kFreeSquareTries = 10000;
const int kMicroSpotCells = 1000;

const char* const kGridErrorText[] = {
    "",                                          // E_TERRAIN_GRID_OK
    "it has no tiles",                           // E_TERRAIN_GRID_EMPTY
    "it has more than 16384 tiles",              // E_TERRAIN_GRID_TOO_MANY_TILES
    "a side is longer than 256 tiles",           // E_TERRAIN_GRID_SIDE_TOO_LONG
    "its flags, heights or bounds are missing",  // E_TERRAIN_GRID_MISSING_DATA
};
static_assert(sizeof(kGridErrorText) / sizeof(kGridErrorText[0]) == E_TERRAIN_GRID_ERROR_COUNT,
              "one text per grid error");

int tileOf(float offset) { return truncateSaturated32(offset * kTileScale); }

// Fine cells a footprint radius adds around a stamped square.
int fineGrowth(int radius) { return (truncateSaturated32(1 + float(2LL * radius) * kFineScale) >> 1) + 1; }

} // namespace

// Judges the size after each side is cut to a power of two, as the constructor will use it. A map
// of 300 x 64 counts as 256 x 64, which is exactly 16384 tiles and passes; 256 x 128 gives 32768
// and is refused, although neither side is too long.
E_TERRAIN_GRID_ERROR TerrainGrid::CheckGridSize(int width, int height) {
    // Tested first because the shifts below only make sense for a positive side.
    if (width <= 0 || height <= 0)
        return E_TERRAIN_GRID_EMPTY;
    const int w = 1 << GridShiftFromSize(width);
    const int h = 1 << GridShiftFromSize(height);
    if (w > TierSystem::SIDE || h > TierSystem::SIDE)
        return E_TERRAIN_GRID_SIDE_TOO_LONG;
    if (w * h > MAX_TILES)
        return E_TERRAIN_GRID_TOO_MANY_TILES;
    return E_TERRAIN_GRID_OK;
}

const char* TerrainGrid::GetGridErrorText(E_TERRAIN_GRID_ERROR error) {
    return error >= 0 && error < E_TERRAIN_GRID_ERROR_COUNT ? kGridErrorText[error] : "";
}

// Meant to run before the constructor, which merely asserts the size and reads the three arrays
// without testing the pointers. A size error takes precedence over missing data, and a size that
// gets rounded down only earns a warning.
bool TerrainGrid::Validate(short width, short height, const int* tileFlags, const float* cornerHeights,
                           const float* bounds) {
    E_TERRAIN_GRID_ERROR error = CheckGridSize(width, height);
    if (error == E_TERRAIN_GRID_OK && (!tileFlags || !cornerHeights || !bounds))
        error = E_TERRAIN_GRID_MISSING_DATA;
    if (error != E_TERRAIN_GRID_OK) {
        CGameLog::error("Terrain of %d x %d tiles refused: %s", width, height, GetGridErrorText(error));
        return false;
    }
    if (!quarn::core::isPowerOfTwo(quarn::u32(width)) || !quarn::core::isPowerOfTwo(quarn::u32(height)))
        CGameLog::warning("Terrain of %d x %d tiles used as %d x %d", width, height, 1 << GridShiftFromSize(width),
                          1 << GridShiftFromSize(height));
    return true;
}

// Everything needed from the three arrays is copied or folded into the grid's own tables here, so
// the caller may release them afterwards. The initial path status is "unreachable" until a search
// or a FindPath within one tile sets it.
TerrainGrid::TerrainGrid(short width, short height, const int* tileFlags, const float* cornerHeights, const float* bounds)
    : m_pathfinder(new Pathfinder(width, height)), m_widthShift(GridShiftFromSize(width)),
      m_heightShift(GridShiftFromSize(height)), m_marginX(-1), m_marginY(-1), m_fineWindow{0, 0, 0, 0},
      m_lastNormal(0, 0, 1), m_fog(1 << GridShiftFromSize(width), 1 << GridShiftFromSize(height)),
      m_lastPathStatus(E_PATH_UNREACHABLE) {
    QUARN_ASSERT(CheckGridSize(width, height) == E_TERRAIN_GRID_OK);
    const int w = GetWidth();
    const int h = GetHeight();
    const int tiles = w * h;
    // The caller's arrays keep their own strides; a side that is not a power
    // of two only loses its last columns or rows.
    m_cornerHeights.assign(size_t((w + 1) * (h + 1)), 0.0f);
    for (int y = 0; y <= h; ++y) {
        for (int x = 0; x <= w; ++x)
            m_cornerHeights[size_t(cornerIndex(x, y))] = cornerHeights[x + y * (width + 1)];
    }
    // Six floats per entry, three for each of a tile's two triangles. The table is indexed by
    // corner, not by tile, hence the extra row and column.
    m_planes.assign(size_t((w + 1) * (h + 1) * 6), 0.0f);
    m_airHeight.assign(size_t(tiles), 0.0f);
    m_flatHeight.assign(size_t(tiles), 0.0f);
    m_flat.assign(size_t(tiles), 0);
    // Runs only after all corner heights are in place, because a tile looks at corners up to two
    // tiles away in each direction.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            buildTile(x, y);
    }
    std::copy(bounds, bounds + 6, m_bounds);
    m_pathfinder->InitMicroMatrix(FINE_GRID_SIDE, FINE_GRID_SIDE);
    m_unbuildable.assign(size_t(tiles), 0);
    m_walkableLayer.assign(size_t(tiles), 0);
    m_occupancy.assign(size_t(tiles), 0);
    // The unbuildable and layer tables must have their size by now, since applyFlags writes into
    // them. The stride passed is the caller's width, not the rounded one.
    applyFlags(tileFlags, width);
    SetPlayableSize(w, h);
}

TerrainGrid::~TerrainGrid() = default;

// Fills the ground height, air height and slope entries of one tile. Flat tiles, whose corners
// differ by less than 5 units, get one height halfway between the highest and lowest corner; other
// tiles are split into two triangles that GetGroundUnitZ interpolates over.
void TerrainGrid::buildTile(int x, int y) {
    const int w = GetWidth();
    const int h = GetHeight();
    const int index = tileIndex(x, y);
    const float h00 = heightFromCoord(x, y);
    const float h10 = heightFromCoord(x + 1, y);
    const float h11 = heightFromCoord(x + 1, y + 1);
    const float h01 = heightFromCoord(x, y + 1);
    const float highest = std::max(std::max(h00, h10), std::max(h11, h01));
    const float lowest = std::min(std::min(h00, h10), std::min(h11, h01));
    const bool flat = highest - lowest < kFlatTolerance;
    m_flat[size_t(index)] = flat ? 1 : 0;
    if (flat)
        m_flatHeight[size_t(index)] = (highest + lowest) * 0.5f;

    // Flyers clear the highest corner in the 5 x 5 block around the tile, so their height begins
    // to rise before they reach a hill. Positions outside the tile range are left out of the
    // maximum.
    float air = h00;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            const int cx = x + i;
            const int cy = y + j;
            if (cx >= 0 && cy >= 0 && cx < w && cy < h)
                air = std::max(air, heightFromCoord(cx, cy));
        }
    }
    m_airHeight[size_t(index)] = air + kAirClearance;

    float* plane = &m_planes[size_t(cornerIndex(x, y) * 6)];
    if (flat) {
        const float level[6] = {0, 0, 1, 0, 0, 1};
        std::copy(level, level + 6, plane);
        return;
    }
    // The tile is cut along the diagonal from corner (x, y) to corner (x + 1, y + 1). The first
    // normal belongs to the half where dx >= dy, the second to the other half; each is the cross
    // product of two edges, with 200 * 200 as its z.
    const float a = h10 - h00;
    const float c = h11 - h00;
    const float g = h01 - h00;
    const float normals[2][3] = {{-200.0f * a, 200.0f * a - 200.0f * c, 40000.0f},
                                 {200.0f * g - 200.0f * c, -200.0f * g, 40000.0f}};
    for (int t = 0; t < 2; ++t) {
        const float* n = normals[t];
        const float length = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const float nx = n[0] / length;
        const float ny = n[1] / length;
        const float nz = n[2] / length;
        // Dividing by nz leaves the height change per unit, negated, in the first two values. With
        // corners h00 = 0, h10 = 20 and h11 = 30, the first half stores -0.1 and -0.05. The stored
        // normal therefore has z = 1 and is not of unit length.
        plane[t * 3 + 0] = nx / nz;
        plane[t * 3 + 1] = ny / nz;
        plane[t * 3 + 2] = 1.0f;
    }
}

// Bit 0 blocks the tile, bit 1 forbids building, and the bits above them form the walkable layer.
// A flag of 13 blocks the tile, leaves it buildable and puts it on layer 3. As the byte is signed,
// its top bit is carried into the shift: 0x84 gives layer 225, not 33.
void TerrainGrid::applyFlags(const int* tileFlags, int stride) {
    for (int y = 0; y < GetHeight(); ++y) {
        for (int x = 0; x < GetWidth(); ++x) {
            // One signed byte per tile, widened to int.
            const int flag = int(int8_t(tileFlags[x + y * stride]));
            const int index = tileIndex(x, y);
            if (flag & 1)
                m_pathfinder->SetTerrainPoint(x, y);
            if (flag & 2)
                m_unbuildable[size_t(index)] = 1;
            if (flag & 0xFC)
                m_walkableLayer[size_t(index)] = uint8_t(flag >> 2);
        }
    }
}

// The margins count the border tiles on each side, less one. A 128-tile side with 96 playable
// gives 15; a fully playable side gives -1, the value the constructor ends with.
// GetPointInVisibleMap depends on this offset of one.
void TerrainGrid::SetPlayableSize(int playableWidth, int playableHeight) {
    m_marginX = (GetWidth() - playableWidth) / 2 - 1;
    m_marginY = (GetHeight() - playableHeight) / 2 - 1;
}

// ---------------------------------------------------------------- geometry

int TerrainGrid::toTileX(float x) const { return tileOf(x - m_bounds[0]); }

int TerrainGrid::toTileY(float y) const { return tileOf(y - m_bounds[1]); }

// Caps the point at the maximum edge but not at the minimum one, so negative tiles can come out. A
// point on the maximum edge can also give a tile equal to the width or height, one past the last.
// Callers that index a table clamp the result or ask a query that checks it.
void TerrainGrid::GetCoordFromPos(float x, float y, int& tx, int& ty) const {
    tx = tileOf(std::min(x, m_bounds[3]) - m_bounds[0]);
    ty = tileOf(std::min(y, m_bounds[4]) - m_bounds[1]);
}

bool TerrainGrid::IsPointInMap(float x, float y) const {
    return m_bounds[0] <= x && x < m_bounds[3] && m_bounds[1] <= y && y < m_bounds[4];
}

namespace {

// v in [lo, hi): NaN and what lies below go to lo, what lies at or above hi
// to the last float below it.
float clampCoordinate(float v, float lo, float hi) {
    // The comparison is negated so that NaN, for which every comparison is false, takes this
    // branch. An empty range ends here too, which keeps nextafter from stepping below lo.
    if (!(v > lo) || !(hi > lo))
        return lo;
    const float top = std::nextafter(hi, lo);
    return v < top ? v : top;
}

} // namespace

vector2df TerrainGrid::ClampPointToMap(float x, float y) const {
    return vector2df(clampCoordinate(x, m_bounds[0], m_bounds[3]), clampCoordinate(y, m_bounds[1], m_bounds[4]));
}

// Always yields an index inside the tile tables, using the nearest edge tile for points off the
// map.
int TerrainGrid::clampedTileIndex(float x, float y) const {
    const int tx = std::max(0, std::min(toTileX(x), GetWidth() - 1));
    const int ty = std::max(0, std::min(toTileY(y), GetHeight() - 1));
    return tileIndex(tx, ty);
}

// Computed in 64 bits because a saturated tile row times the width overflows an int. The result is
// clamped to the range of int, not to the grid, so it can lie outside the tables; SetEntityInTile
// and GetOccupancy test for that.
int TerrainGrid::GetTileIndexFromPos(float x, float y) const {
    const long long index = (long long)toTileX(x) + (long long)toTileY(y) * GetWidth();
    return int(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, index)));
}

vector2df TerrainGrid::GetTileCentre(int tx, int ty) const {
    return vector2df(m_bounds[0] + float(tx * TILE_SIZE) + 100.0f, m_bounds[1] + float(ty * TILE_SIZE) + 100.0f);
}

// Moves a tile inside the playable border. The tile is first brought onto the grid, because its
// air height is looked up before the right-hand limit is known.
vector2di TerrainGrid::GetPointInVisibleMap(int tx, int ty) const {
    const int w = GetWidth();
    const int h = GetHeight();
    int x = std::max(std::max(m_marginX, 0), std::min(tx, w - 1));
    int y = std::max(0, std::min(ty, h - 1));
    // High ground near the right edge pushes the limit further in.
    const float r = m_airHeight[size_t(tileIndex(std::max(0, x), y))];
    // Each threshold passed adds to the inset. With a width of 128, a margin of 15 and an air
    // height of 1600, the inset is 15 + 2 + 2 + 1 = 20, so x ends at 107 or less. The air height
    // already contains the 600-unit clearance, so ground at height 0 passes the first threshold.
    const int limit =
        w - (m_marginX + 2 * (r > 500.0f) + 2 * (r > 1300.0f) + (r > 1500.0f) + (r > 1700.0f));
    x = std::min(x, limit - 1);
    if (y < m_marginY)
        y = m_marginY + 1;
    y = std::min(y, h - m_marginY - 1);
    return vector2di(x, y);
}

vector2df TerrainGrid::GetPointInVisibleMap(float x, float y) const {
    const vector2di tile = GetPointInVisibleMap(toTileX(x), toTileY(y));
    return GetTileCentre(tile.X, tile.Y);
}

// Finds the tiles a footprint covers and slides both the rectangle and pos by whole tiles until it
// fits. A span of -2 to 1 becomes 0 to 3 and pos.X grows by 400, which keeps the position within
// its tile. The right and bottom edges are handled last, so for a footprint larger than the grid
// they win and the first tile can end up negative.
void TerrainGrid::GetEntityRect(vector3df& pos, int* rect, int halfWidth, int halfHeight) const {
    rect[0] = toTileX(pos.X - float(halfWidth));
    rect[1] = toTileY(pos.Y - float(halfHeight));
    rect[2] = toTileX(pos.X + float(halfWidth));
    rect[3] = toTileY(pos.Y + float(halfHeight));
    if (rect[0] < 0) {
        pos.X += float(-rect[0] * TILE_SIZE);
        rect[2] -= rect[0];
        rect[0] = 0;
    }
    if (rect[1] < 0) {
        pos.Y += float(-rect[1] * TILE_SIZE);
        rect[3] -= rect[1];
        rect[1] = 0;
    }
    const int dx = rect[2] - GetWidth() + 1;
    if (dx > 0) {
        pos.X -= float(dx * TILE_SIZE);
        rect[0] -= dx;
        rect[2] -= dx;
    }
    const int dy = rect[3] - GetHeight() + 1;
    if (dy > 0) {
        pos.Y -= float(dy * TILE_SIZE);
        rect[1] -= dy;
        rect[3] -= dy;
    }
}

// ----------------------------------------------------------------- heights

float TerrainGrid::heightFromCoord(int x, int y) const {
    // These are corners, not tiles, so x equal to the width and y equal to the height are valid.
    QUARN_ASSERT(x >= 0 && y >= 0 && x <= GetWidth() && y <= GetHeight());
    return m_cornerHeights[size_t(cornerIndex(x, y))];
}

bool TerrainGrid::IsTileFlat(int x, int y) const { return inGrid(x, y) && m_flat[size_t(tileIndex(x, y))] != 0; }

// Also leaves the slope at the point in m_lastNormal, which is why it is not const. Off the map
// and on flat tiles the normal stays straight up, and off the map the height is 0.
float TerrainGrid::GetGroundUnitZ(float x, float y) {
    m_lastNormal.set(0, 0, 1);
    if (!IsPointInMap(x, y))
        return 0.0f;
    // A point just below the maximum edge can still round onto the next tile.
    const int tx = std::min(toTileX(x), GetWidth() - 1);
    const int ty = std::min(toTileY(y), GetHeight() - 1);
    const int index = tileIndex(tx, ty);
    if (m_flat[size_t(index)])
        return m_flatHeight[size_t(index)];
    const float cornerX = m_bounds[0] + float(tx * TILE_SIZE);
    const float cornerY = m_bounds[1] + float(ty * TILE_SIZE);
    const float dx = x - cornerX;
    const float dy = y - cornerY;
    // Picks the triangle by the same diagonal buildTile used. With the stored -0.1 and -0.05 and a
    // corner height of 0, the point dx = 100, dy = 50 gets 0 + 10 + 2.5 = 12.5.
    const float* plane = &m_planes[size_t(cornerIndex(tx, ty) * 6 + (dx >= dy ? 0 : 3))];
    m_lastNormal.set(plane[0], plane[1], plane[2]);
    return heightFromCoord(tx, ty) - plane[0] * dx - plane[1] * dy;
}

float TerrainGrid::GetAirUnitZ(float x, float y) const { return m_airHeight[size_t(clampedTileIndex(x, y))]; }

// Mode 0 levels the ground under the box and marks it flat, so the slope planes of those tiles are
// no longer consulted; any other mode sets only the flying height. The new height is max.Z cut to
// whole units, and min.Z is not used. With record set, the edit joins the log that Write saves.
void TerrainGrid::SetHeight(const vector3df& min, const vector3df& max, int mode, bool record) {
    if (record)
        m_heightLog.push_back(HeightCommand{min, max, mode});
    const float value = float(truncateSaturated32(max.Z));
    const int x0 = std::max(0, toTileX(min.X));
    const int x1 = std::min(GetWidth() - 1, toTileX(max.X));
    const int y0 = std::max(0, toTileY(min.Y));
    const int y1 = std::min(GetHeight() - 1, toTileY(max.Y));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const size_t index = size_t(tileIndex(x, y));
            if (mode != 0) {
                m_airHeight[index] = value;
            } else {
                m_flatHeight[index] = value;
                m_flat[index] = 1;
            }
        }
    }
}

// ------------------------------------------------------------ tile queries

bool TerrainGrid::CheckTileEmptyFromPos(float x, float y) const {
    if (x < m_bounds[0] || y < m_bounds[1] || x > m_bounds[3] || y > m_bounds[4])
        return true;
    int tx, ty;
    GetCoordFromPos(x, y, tx, ty);
    return m_pathfinder->TerrainTileEmpty(tx, ty);
}

bool TerrainGrid::TerrainTileEmptyNoEntity(int x, int y) const {
    // TerrainTileEmpty refuses every index outside the tables.
    return m_pathfinder->TerrainTileEmpty(x, y) && m_occupancy[size_t(tileIndex(x, y))] == 0;
}

bool TerrainGrid::IsTerrainTileBuildable(int x, int y) const {
    return inGrid(x, y) && m_unbuildable[size_t(tileIndex(x, y))] == 0;
}

// Off the map this answers with the layer of the nearest edge tile, whereas tileLayer gives 0.
uint8_t TerrainGrid::GetWalkableLayer(const vector3df& pos) const {
    int tx, ty;
    GetCoordFromPos(pos.X, pos.Y, tx, ty);
    tx = std::max(0, std::min(tx, GetWidth() - 1));
    ty = std::max(0, std::min(ty, GetHeight() - 1));
    return m_walkableLayer[size_t(tileIndex(tx, ty))];
}

// Walks a Bresenham line and tests both end tiles as well. Steep lines are walked with x and y
// exchanged, and the end points are put in rising order, so a line gives the same answer in both
// directions. From (0, 0) to (3, 1) it tests (0, 0), (1, 0), (2, 1) and (3, 1); tiles that only
// touch the line at a diagonal step are not tested.
bool TerrainGrid::CheckLine(int x0, int y0, int x1, int y1) const {
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int dx = x1 - x0;
    const int dy = std::abs(y1 - y0);
    const int yStep = y0 < y1 ? 1 : -1;
    int error = dx / 2;
    int y = y0;
    for (int x = x0; x <= x1; ++x) {
        const bool free = steep ? m_pathfinder->TerrainTileEmpty(y, x) : m_pathfinder->TerrainTileEmpty(x, y);
        if (!free)
            return false;
        error -= dy;
        if (error < 0) {
            y += yStep;
            error += dx;
        }
    }
    return true;
}

bool TerrainGrid::CheckFreeSpot(const vector2df&, int) const { return true; }

// --------------------------------------------------------------- occupancy

void TerrainGrid::ResetEntityMatrix() { std::fill(m_occupancy.begin(), m_occupancy.end(), uint8_t(0)); }

// Indexes off the grid are ignored, so the result of GetTileIndexFromPos can be passed in as it
// is.
void TerrainGrid::SetEntityInTile(int index) {
    if (index < 0 || index >= GetWidth() * GetHeight())
        return;
    // A tile counts at most 255 entities; more still read as occupied.
    if (m_occupancy[size_t(index)] != 0xFF)
        ++m_occupancy[size_t(index)];
}

int TerrainGrid::GetOccupancy(int index) const {
    if (index < 0 || index >= GetWidth() * GetHeight())
        return 0;
    return m_occupancy[size_t(index)];
}

// ---------------------------------------------------------------- blocking

void TerrainGrid::setTileBlock(int tx, int ty, bool block) {
    if (block)
        m_pathfinder->SetTerrainPoint(tx, ty);
    else
        m_pathfinder->ClearTerrainPoint(tx, ty);
}

// Every tile from the one holding the low edge to the one holding the high edge is changed, even
// if the square only partly covers it.
void TerrainGrid::BurnTerrainUnderUnit(const vector3df& centre, int radius, bool block) {
    // Tiles off the grid are ignored, so the loops stop at its edges.
    const int x0 = std::max(0, toTileX(centre.X - float(radius)));
    const int x1 = std::min(GetWidth() - 1, toTileX(centre.X + float(radius)));
    const int y0 = std::max(0, toTileY(centre.Y - float(radius)));
    const int y1 = std::min(GetHeight() - 1, toTileY(centre.Y + float(radius)));
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y)
            setTileBlock(x, y, block);
    }
}

void TerrainGrid::BurnRectangle(const vector3df& min, const vector3df& max, bool block) {
    int x0, y0, x1, y1;
    GetCoordFromPos(min.X, min.Y, x0, y0);
    GetCoordFromPos(max.X, max.Y, x1, y1);
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(GetWidth() - 1, x1);
    y1 = std::min(GetHeight() - 1, y1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x)
            setTileBlock(x, y, block);
    }
}

void TerrainGrid::BlockAllTiles() {
    for (int y = 0; y < GetHeight(); ++y) {
        for (int x = 0; x < GetWidth(); ++x)
            m_pathfinder->SetTerrainPoint(x, y);
    }
}

// ------------------------------------------------------------------- paths

template <class F, class G>
void TerrainGrid::straightenRoute(const Pathfinder& finder, F isFree, G centreOf, PathPoint* out) {
    const int n = finder.GetPathLength();
    int i = 0;
    while (i < n - 1) {
        const SPathCell& first = finder.GetPathCell(i);
        int x0 = first.x, x1 = first.x, y0 = first.y, y1 = first.y;
        // Starts one cell ahead so that each round advances, even when the very next cell tests as
        // blocked; otherwise the outer loop would not end.
        int last = i + 1;
        bool blocked = false;
        for (int j = i + 1; !blocked; ++j) {
            const SPathCell& c = finder.GetPathCell(j);
            // Route cells are 4-connected: each one widens the box by at most
            // one column or one row, and only that strip is tested.
            if (c.x < x0 || c.x > x1) {
                for (int y = y0; y <= y1 && !blocked; ++y)
                    blocked = !isFree(c.x, y);
                if (!blocked)
                    (c.x < x0 ? x0 : x1) = c.x;
            }
            if (!blocked && (c.y < y0 || c.y > y1)) {
                for (int x = x0; x <= x1 && !blocked; ++x)
                    blocked = !isFree(x, c.y);
                if (!blocked)
                    (c.y < y0 ? y0 : y1) = c.y;
            }
            if (blocked)
                break;
            last = j;
            if (j >= n - 1)
                break;
        }
        // Take the route (0, 0), (1, 0), (2, 0), (2, 1), (2, 2) with (0, 1) blocked. Adding row 1
        // to the box fails, so (2, 0) becomes a way point; the box from there reaches the final
        // cell and nothing more is written.
        if (blocked && last < n - 1) {
            const vector2df centre = centreOf(finder.GetPathCell(last));
            out->InsertBack(centre.X, centre.Y);
        }
        i = last;
    }
}

void TerrainGrid::runSearch(int fromX, int fromY, int toX, int toY, bool smart) {
    // The destination is the search's start and the traveller its goal, so
    // the path comes out in travel order.
    m_pathfinder->SetStartPoint(toX, toY);
    m_pathfinder->SetEndPoint(fromX, fromY);
    m_lastPathStatus = smart ? m_pathfinder->smartASTAR(5, false) : m_pathfinder->niceASTAR();
}

// The old path is dropped before anything else, so after a failure it is empty. On success the
// path ends at the exact point asked for, not at the centre of its tile.
bool TerrainGrid::FindPath(const vector2df& from, const vector2df& to, PathPoint* path, bool smart) {
    int fx, fy, tx, ty;
    GetCoordFromPos(to.X, to.Y, tx, ty);
    GetCoordFromPos(from.X, from.Y, fx, fy);
    path->ClearPath();
    // Within one tile there is nothing to search, but the status is still set so that it describes
    // this call.
    if (fx == tx && fy == ty) {
        m_lastPathStatus = E_PATH_FOUND;
        path->InsertBack(to.X, to.Y);
        return true;
    }
    runSearch(fx, fy, tx, ty, smart);
    if (m_lastPathStatus != E_PATH_FOUND)
        return false;
    const Pathfinder& finder = *m_pathfinder;
    straightenRoute(
        finder, [&finder](int x, int y) { return finder.TerrainTileEmpty(x, y); },
        [this](const SPathCell& c) { return GetTileCentre(c.x, c.y); }, path);
    path->InsertBack(to.X, to.Y);
    return true;
}

// Leaves its route in the pathfinder, where DivideTripIntoSteps reads the cells. It also replaces
// the last path status, just as FindPath does.
int TerrainGrid::EstimateTripSteps(const vector2df& a, const vector2df& b) {
    int ax, ay, bx, by;
    GetCoordFromPos(a.X, a.Y, ax, ay);
    GetCoordFromPos(b.X, b.Y, bx, by);
    runSearch(ax, ay, bx, by, false);
    return m_pathfinder->GetPathLength();
}

// Appends the centre of every n-th route cell and of the last one, without clearing out first. A
// route of 8 cells with n = 3 gives cells 0, 3, 6 and 7. A step below 1 is refused, since i % n
// with n = 0 is undefined.
void TerrainGrid::DivideTripIntoSteps(const vector2df& a, const vector2df& b, int n, std::vector<vector2df>& out) {
    if (n < 1) {
        CGameLog::warning("Trip not divided: a step of %d tiles", n);
        return;
    }
    const int length = EstimateTripSteps(a, b);
    for (int i = 0; i < length; ++i) {
        if (i % n == 0 || i == length - 1) {
            const SPathCell& c = m_pathfinder->GetPathCell(i);
            out.push_back(GetTileCentre(c.x, c.y));
        }
    }
}

// -------------------------------------------------------------- free spots

template <class F>
bool TerrainGrid::walkSpiral(int sx, int sy, F free, int& outX, int& outY) {
    // The square around the start that reaches every tile of the grid; a
    // start far off the grid is refused rather than walked towards it.
    const int reach = std::max(std::max(std::abs(sx), std::abs(sx - (GetWidth() - 1))),
                               std::max(std::abs(sy), std::abs(sy - (GetHeight() - 1))));
    if (reach > 2 * std::max(GetWidth(), GetHeight()))
        return false;
    const long long cells = (2LL * reach + 1) * (2LL * reach + 1);
    m_walker.Start(sx, sy);
    for (long long i = 0; i < cells; ++i) {
        m_walker.NextPoint(outX, outY, 1);
        if (free(outX, outY))
            return true;
    }
    return false;
}

// The result is a tile centre, also when the point's own tile is free. If no tile is free, the
// centre of the original tile is returned with only a logged warning, so the caller cannot tell
// from the value.
vector2df TerrainGrid::GetClosestFreeSpot(const vector3df& p) {
    const int sx = toTileX(p.X);
    const int sy = toTileY(p.Y);
    const Pathfinder& finder = *m_pathfinder;
    if (finder.TerrainTileEmpty(sx, sy))
        return GetTileCentre(sx, sy);
    int x, y;
    if (walkSpiral(sx, sy, [&finder](int cx, int cy) { return finder.TerrainTileEmpty(cx, cy); }, x, y))
        return GetTileCentre(x, y);
    CGameLog::warning("No free tile found around tile (%d, %d)", sx, sy);
    return GetTileCentre(sx, sy);
}

// Looks for an n by n block of free tiles that extends from the walked tile towards higher x and
// y. On failure out still receives a value, the centre of the last tile tried, so the return value
// has to be checked.
bool TerrainGrid::FindFreeSpotFromTile(int tx, int ty, int n, vector2df& out) {
    const Pathfinder& finder = *m_pathfinder;
    m_walker.Start(tx, ty);
    int px = tx, py = ty;
    // The first point of the walk is taken and dropped, so the blocks tried begin with the second
    // one.
    m_walker.NextPoint(px, py, 1);
    bool found = false;
    for (int attempt = 0; attempt < kFreeSquareTries && !found; ++attempt) {
        m_walker.NextPoint(px, py, 1);
        found = true;
        for (int i = 0; i < n && found; ++i) {
            for (int j = 0; j < n && found; ++j)
                found = finder.TerrainTileEmpty(px + i, py + j);
        }
    }
    RestoreMatrix();
    if (!found) {
        out = GetTileCentre(px, py);
        return false;
    }
    // For n = 3 this is the middle tile; for an even n it is the tile just past the middle, px + 1
    // for n = 2.
    out = GetTileCentre(px + n / 2, py + n / 2);
    return true;
}

void TerrainGrid::GetClosestPositionFromPoints(const vector2df& mover, const vector2df& target, vector2df& out) const {
    // The offsets are truncated to whole units before they become tiles.
    const auto tile = [](float v, float min) { return tileOf(float(truncateSaturated32(v - min))); };
    const int tx = tile(target.X, m_bounds[0]);
    const int ty = tile(target.Y, m_bounds[1]);
    const int mx = tile(mover.X, m_bounds[0]);
    const int my = tile(mover.Y, m_bounds[1]);
    const int reach = std::max(std::max(std::abs(tx), std::abs(tx - (GetWidth() - 1))),
                               std::max(std::abs(ty), std::abs(ty - (GetHeight() - 1))));
    // The square around the target grows by one tile per round, and the first round with a free
    // tile decides. Its inner tiles were already found blocked in earlier rounds, so only the new
    // ring can contribute. Among those tiles the one closest to the mover wins, and on a tie the
    // first one visited stays.
    if (reach <= 2 * std::max(GetWidth(), GetHeight())) {
        for (int r = 0; r <= reach; ++r) {
            bool found = false;
            long long best = 0;
            int bx = 0, by = 0;
            for (int x = tx - r; x <= tx + r; ++x) {
                for (int y = ty - r; y <= ty + r; ++y) {
                    if (!m_pathfinder->TerrainTileEmpty(x, y))
                        continue;
                    const long long d = (long long)(mx - x) * (mx - x) + (long long)(my - y) * (my - y);
                    if (!found || d < best) {
                        found = true;
                        best = d;
                        bx = x;
                        by = y;
                    }
                }
            }
            if (found) {
                out = GetTileCentre(bx, by);
                return;
            }
        }
    }
    CGameLog::warning("No free tile found near tile (%d, %d)", tx, ty);
    out = GetTileCentre(tx, ty);
}

// --------------------------------------------------------------- fine grid

void TerrainGrid::GetFineCell(float x, float y, int& cx, int& cy) const {
    cx = truncateSaturated32((x - m_fineWindow[0]) * kFineScale);
    cy = truncateSaturated32((y - m_fineWindow[1]) * kFineScale);
}

vector2df TerrainGrid::GetFineCellCentre(int cx, int cy) const {
    return vector2df(m_fineWindow[0] + float(cx * FINE_CELL_SIZE) + 12.5f,
                     m_fineWindow[1] + float(cy * FINE_CELL_SIZE) + 12.5f);
}

// Takes 64-bit limits because callers add a radius to cell numbers that may already be saturated.
void TerrainGrid::blockFineRect(long long x0, long long y0, long long x1, long long y1) {
    // Cells off the fine grid are ignored, so the loops stop at its edges.
    const int fromX = int(std::max(0LL, x0));
    const int fromY = int(std::max(0LL, y0));
    const int toX = int(std::min<long long>(m_pathfinder->GetMicroWidth() - 1, x1));
    const int toY = int(std::min<long long>(m_pathfinder->GetMicroHeight() - 1, y1));
    m_pathfinder->SetMicroRect(fromX, fromY, toX, toY);
}

// Rebuilds the fine matrix around one unit: a window of 16 x 16 tiles, or 128 x 128 fine cells,
// with the unit's tile at position 8. Units and landing circles are stamped as squares, then
// blocked tiles are added. The window must be set before the circles, which go through
// GetFineCell.
int TerrainGrid::CreateFineMatrix(const vector3df& centre, int radius, int selfIndex, const STerrainUnitSnapshot* units,
                              int unitCount, const STerrainLandingCircle* circles, int circleCount) {
    m_pathfinder->ResetMicroMatrix();
    int tx, ty;
    GetCoordFromPos(centre.X, centre.Y, tx, ty);
    m_fineWindow[0] = m_bounds[0] + float((tx - 8) * TILE_SIZE);
    m_fineWindow[1] = m_bounds[1] + float((ty - 8) * TILE_SIZE);
    m_fineWindow[2] = m_bounds[0] + float((tx + 8) * TILE_SIZE);
    m_fineWindow[3] = m_bounds[1] + float((ty + 8) * TILE_SIZE);
    // Obstacles are widened by the traveller's own radius so that the search can treat it as a
    // single point. A radius of 60 gives 1 + 4.8, cut to 5, halved to 2, plus 1, so 3 cells.
    const int grow = fineGrowth(radius);

    for (int j = 0; j < unitCount; ++j) {
        const STerrainUnitSnapshot& unit = units[j];
        // The traveller must not stamp itself, or its own cell would be blocked.
        if (j == selfIndex)
            continue;
        if (unit.x < m_fineWindow[0] - kFineStampMargin || unit.x > m_fineWindow[2] + kFineStampMargin ||
            unit.y < m_fineWindow[1] - kFineStampMargin || unit.y > m_fineWindow[3] + kFineStampMargin)
            continue;
        // Snapshot cells are absolute, so the window's first cell is subtracted. With tx = 20 the
        // window starts at cell 96, and a unit at fine cell 150 lands on cell 54.
        const int mx = truncateSaturated32(unit.fineX - float((tx - 8) * 8));
        const int my = truncateSaturated32(unit.fineY - float((ty - 8) * 8));
        const long long r = (long long)grow + unit.fineHalfSize;
        blockFineRect(mx - r, my - r, mx + r, my + r);
    }
    for (int k = 0; k < circleCount; ++k) {
        const STerrainLandingCircle& circle = circles[k];
        const long long r = (long long)grow + fineGrowth(circle.radius);
        int mx, my;
        GetFineCell(circle.x, circle.y, mx, my);
        blockFineRect(mx - r, my - r, mx + r, my + r);
    }
    for (int j = 0; j < 16; ++j) {
        for (int i = 0; i < 16; ++i) {
            // Window tiles that lie off the map test as blocked too, so a detour cannot leave the
            // grid. Terrain is stamped at its exact size, without the growth used for units.
            if (!m_pathfinder->TerrainTileEmpty(tx - 8 + i, ty - 8 + j))
                blockFineRect(8 * i, 8 * j, 8 * i + 7, 8 * j + 7);
        }
    }
    return 0;
}

bool TerrainGrid::fineCellFree(const vector2df& p) const {
    // The window is tested in world units because truncation would move a point slightly below its
    // minimum edge into cell 0.
    if (p.X < m_fineWindow[0] || p.X > m_fineWindow[2] || p.Y < m_fineWindow[1] || p.Y > m_fineWindow[3])
        return false;
    int cx, cy;
    GetFineCell(p.X, p.Y, cx, cy);
    return m_pathfinder->MicroTileEmpty(cx, cy);
}

// Walks along the route in steps of up to 200 units and picks a free point for the unit to aim
// for. The path itself is not changed; consumed tells the caller how many way points lie behind
// the chosen point. It returns false when the route ends, or the probe limit is hit, without a
// free candidate.
bool TerrainGrid::lookAhead(PathPoint* path, const vector2df& unit, vector2df& chosen, int& consumed) const {
    vector2df cur = unit;
    consumed = 0;
    const PathPoint::SNode* next = path->GetHead();
    for (int probes = 0; next; ++probes) {
        const vector2df node(next->x, next->y);
        if (probes == kMaxProbes) {
            CGameLog::warning("Detour look-ahead stopped after %d probes", kMaxProbes);
            return false;
        }
        vector2df d = node - cur;
        const float lengthSq = d.X * d.X + d.Y * d.Y;
        vector2df probe;
        // A way point more than 200 units away is approached by one step; a nearer one is taken as
        // the probe itself and counted as passed.
        if (truncateSaturated32(lengthSq) > 40000) {
            const float length = sqrtf(lengthSq);
            d = vector2df(d.X / length, d.Y / length);
            probe = cur + d * kProbeStep;
        } else {
            probe = node;
            ++consumed;
            next = next->next;
        }
        // For a unit at (0, 0) heading along x, the probe at 200 is skipped and the one at 400 is
        // used. If all five candidates are free there, (400, 400) is chosen.
        if (std::fabs(probe.X - unit.X) + std::fabs(probe.Y - unit.Y) < kProbeSkip) {
            cur = probe;
            continue;
        }
        // Straight on, then 200 and 400 units to either side; the last free
        // one wins, so a wider sidestep is preferred.
        const vector2df side(d.Y, -d.X);
        const vector2df candidates[5] = {probe, probe + side * 200.0f, probe - side * 200.0f,
                                         probe + side * 400.0f, probe - side * 400.0f};
        bool found = false;
        for (const vector2df& candidate : candidates) {
            if (fineCellFree(candidate)) {
                chosen = candidate;
                found = true;
            }
        }
        if (found)
            return true;
        cur = probe;
    }
    return false;
}

// Routes the unit around obstacles on the fine grid and splices that detour in front of its
// remaining route. The route is altered only after a search has succeeded, or cleared when the
// unit is already near a crowded destination; the other failures leave it as it was. The last path
// status is not touched by this search.
E_DETOUR_RESULT TerrainGrid::UpdateUnitPath(PathPoint* path, const vector2df& unitPos) {
    vector2df chosen;
    int consumed = 0;
    if (!lookAhead(path, unitPos, chosen, consumed)) {
        vector2df destination;
        if (!path->GetDestination(destination.X, destination.Y))
            return E_DETOUR_ROUTE_CLEARED;
        int dx, dy;
        GetFineCell(destination.X, destination.Y, dx, dy);
        Melc walker;
        walker.Start(dx, dy);
        bool found = false;
        for (int i = 0; i < kDestinationCells && !found; ++i) {
            int cx, cy;
            walker.NextPoint(cx, cy, 1);
            if (m_pathfinder->MicroTileEmpty(cx, cy)) {
                found = true;
                chosen = vector2df(m_fineWindow[0] + float(cx * FINE_CELL_SIZE),
                                   m_fineWindow[1] + float(cy * FINE_CELL_SIZE));
            }
        }
        if (!found) {
            // No free cell around the destination and less than 250 units to go: the unit counts
            // as close enough and its route ends. Farther away the route is kept, so the caller
            // can try again.
            if ((destination - unitPos).getLengthSQ() < kNearDestinationSq) {
                path->ClearPath();
                return E_DETOUR_ROUTE_CLEARED;
            }
            return E_DETOUR_NO_FREE_CELL;
        }
    }
    int sx, sy, gx, gy;
    GetFineCell(chosen.X, chosen.Y, sx, sy);
    GetFineCell(unitPos.X, unitPos.Y, gx, gy);
    // Start and goal are exchanged as in runSearch, so the cells come out from the unit towards
    // the chosen point.
    m_pathfinder->SetStartPoint(sx, sy);
    m_pathfinder->SetEndPoint(gx, gy);
    if (m_pathfinder->smartASTAR(5, true) != E_PATH_FOUND)
        return E_DETOUR_NO_WAY;
    // The passed way points are removed before the detour goes in front; otherwise the unit would
    // turn back to them afterwards.
    for (int i = 0; i < consumed; ++i)
        path->ClearFirstPoint();
    PathPoint* detour = new PathPoint;
    const Pathfinder& finder = *m_pathfinder;
    straightenRoute(
        finder, [&finder](int x, int y) { return finder.MicroTileEmpty(x, y); },
        [this](const SPathCell& c) { return GetFineCellCentre(c.x, c.y); }, detour);
    detour->InsertBack(chosen.X, chosen.Y);
    path->InsertPathAtStart(detour);
    return E_DETOUR_SPLICED;
}

// Looks for a free fine cell near the middle of the window, in the same quadrant as the target.
// With the centre at (64, 64) and the target in cell (100, 30), only cells with x above 64 and y
// below 64 qualify. A target level with the centre on either axis matches no cell, and out is left
// unchanged on failure.
bool TerrainGrid::Micro_FindFreeSpot(vector2df& out, const vector2df& target) {
    const int cx = m_pathfinder->GetMicroWidth() / 2;
    const int cy = m_pathfinder->GetMicroHeight() / 2;
    int gx, gy;
    GetFineCell(target.X, target.Y, gx, gy);
    const auto sameSide = [](int v, int goal, int centre) {
        return (v > centre && goal > centre) || (v < centre && goal < centre);
    };
    Melc walker;
    walker.Start(cx, cy);
    for (int i = 0; i < kMicroSpotCells; ++i) {
        int x, y;
        walker.NextPoint(x, y, 1);
        // Leaving the matrix ends the whole walk instead of skipping the cell.
        if (x < 0 || y < 0 || x >= m_pathfinder->GetMicroWidth() || y >= m_pathfinder->GetMicroHeight())
            return false;
        if (m_pathfinder->MicroTileEmpty(x, y) && sameSide(x, gx, cx) && sameSide(y, gy, cy)) {
            out = GetFineCellCentre(x, y);
            return true;
        }
    }
    return false;
}

// GetPositions asks only after TerrainTileEmpty has accepted the tile, which rules out an x past
// the right edge. Here only negative coordinates and indexes past the end of the table give 0.
uint8_t TerrainGrid::tileLayer(int x, int y) const {
    if (x < 0 || y < 0)
        return 0;
    const long long index = (long long)x + ((long long)y << m_widthShift);
    return index < (long long)m_walkableLayer.size() ? m_walkableLayer[size_t(index)] : 0;
}

// Writes one position per member, in the order of members, so the two lists can be matched by
// index; a member of no kind still takes a (0, 0) entry. Ground members share tiles in threes and
// flyers gather around the start tile. The goal's offset inside its tile is added to each of these
// positions.
void TerrainGrid::GetPositions(const std::vector<STerrainGroupMember>& members, const vector2df& goal,
                               std::vector<vector2df>& out) {
    out.clear();
    // Tiles are counted in ints: a point far off the map (or not a number)
    // comes onto it first.
    const vector2df target = ClampPointToMap(goal.X, goal.Y);
    const int tx = toTileX(target.X);
    const int ty = toTileY(target.Y);
    const float ox = target.X - (m_bounds[0] + float(tx * TILE_SIZE));
    const float oy = target.Y - (m_bounds[1] + float(ty * TILE_SIZE));
    const vector2di start = GetPointInVisibleMap(tx, ty);
    m_walker.Start(start.X, start.Y);
    // Begins at the full count so that the first ground member looks for a tile. Seven ground
    // members then use three tiles, holding 3, 3 and 1.
    int shared = 3;
    int cx = start.X, cy = start.Y;
    // A walk ends once it has covered every tile of the grid twice over.
    const long long side = 4LL * std::max(GetWidth(), GetHeight()) + 1;
    const Pathfinder& finder = *m_pathfinder;
    for (const STerrainGroupMember& member : members) {
        if (member.kind == STerrainGroupMember::E_KIND_NONE) {
            out.push_back(vector2df(0.f, 0.f));
            continue;
        }
        if (member.kind == STerrainGroupMember::E_KIND_FLYER) {
            out.push_back(vector2df(m_bounds[0] + float(start.X * TILE_SIZE) + ox + float(member.scatterX) - 80.f,
                                    m_bounds[1] + float(start.Y * TILE_SIZE) + oy + float(member.scatterY) - 80.f));
            continue;
        }
        // The walk is not restarted here, so each group of three continues from where the last one
        // stopped. Layer and size come from the member that opens the tile; the two that follow
        // take it without a test of their own.
        if (shared == 3) {
            const uint8_t layer = member.walkableLayer;
            // Only the first move of a search uses the wide step, which keeps large units apart;
            // after that the walk goes on by single steps. A half size of 150 gives 1 + 1.5, cut
            // to 2, so a step of 4.
            int step = 2 * truncateSaturated32(1 + float(member.halfSize) * 2.f * kTileScale);
            bool found = false;
            for (long long i = 0; i < side * side && !found; ++i) {
                m_walker.NextPoint(cx, cy, step);
                step = 1;
                found = finder.TerrainTileEmpty(cx, cy) && tileLayer(cx, cy) == layer;
            }
            if (!found) {
                CGameLog::warning("No free tile of layer %d for a group near tile (%d, %d)", int(layer), start.X,
                                  start.Y);
                cx = start.X;
                cy = start.Y;
            }
            shared = 0;
        }
        out.push_back(vector2df(m_bounds[0] + float(cx * TILE_SIZE) + ox, m_bounds[1] + float(cy * TILE_SIZE) + oy));
        ++shared;
    }
}

// -------------------------------------------------------------- saved game

void TerrainGrid::Write(RTSStream& stream) const {
    stream << *m_pathfinder;
    stream << uint32_t(m_fog.GetLayerCount()) << uint32_t(m_widthShift) << uint32_t(m_heightShift)
           << uint32_t(m_fog.GetMinimapSize());
    m_fog.WriteLayers(stream);
    stream << m_heightLog;
}

// Reads the whole section into local objects and changes the grid only once everything has arrived
// intact. A refused or truncated save therefore leaves the terrain as it was.
bool TerrainGrid::Read(RTSStream& stream) {
    // The matrix comes first; it is kept aside until the sizes after it
    // prove the section belongs to this grid.
    Pathfinder matrix(GetWidth(), GetHeight());
    stream >> matrix;
    uint32_t layers = 0, widthShift = 0, heightShift = 0, minimapSize = 0;
    stream >> layers >> widthShift >> heightShift >> minimapSize;
    if (stream.HasError() || int(widthShift) != m_widthShift || int(heightShift) != m_heightShift) {
        CGameLog::error("Saved terrain refused: a grid of shifts %u x %u, not %d x %d",
                                 widthShift, heightShift, m_widthShift, m_heightShift);
        return false;
    }
    FogOfWar fog(GetWidth(), GetHeight());
    // The counts are unsigned in the stream; capping them keeps a huge value from turning negative
    // as an int.
    if (!fog.ReadLayers(stream, int(std::min<uint32_t>(layers, 0x7FFFFFFF)),
                        int(std::min<uint32_t>(minimapSize, 0x7FFFFFFF))))
        return false;
    std::vector<HeightCommand> log;
    stream >> log;
    if (stream.HasError()) {
        CGameLog::error("Saved terrain's height edits are cut short");
        return false;
    }
    for (int i = 0; i < matrix.GetMatrixByteCount(); ++i)
        m_pathfinder->SetMatrixByte(i, matrix.GetMatrixByte(i));
    // The search state and the occupancy are not saved: the next tick
    // rebuilds the occupancy from the entities read.
    m_pathfinder->ForgetSearches();
    ResetEntityMatrix();
    m_fog.AdoptLayers(fog);
    // Edits are replayed in their recorded order, because a later one overrides an earlier one on
    // the same tile. They are not recorded again, since the log is taken over whole on the next
    // line.
    for (const HeightCommand& command : log)
        SetHeight(command.min, command.max, command.mode, false);
    m_heightLog = log;
    return true;
}

RTSStream& operator<<(RTSStream& stream, const TerrainGrid& terrain) {
    terrain.Write(stream);
    return stream;
}

// The result of Read is not passed on here; a caller that has to know whether the terrain was
// accepted calls Read itself.
RTSStream& operator>>(RTSStream& stream, TerrainGrid& terrain) {
    terrain.Read(stream);
    return stream;
}
