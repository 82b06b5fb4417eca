#pragma once

#include "Gameplay/Core/Terrain/Grid/FogOfWar.h"
#include "Gameplay/Core/Terrain/Grid/HeightCommand.h"
#include "Gameplay/Core/Terrain/Grid/Melc.h"
#include "Gameplay/Core/Terrain/Grid/Pathfinder.h"
#include "Gameplay/Core/Terrain/Grid/STerrainUnitSnapshot.h"
#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"

#include <cstdint>
#include <memory>
#include <vector>

class PathPoint;
class RTSStream;

// A landing circle reserved by a jumping unit (world units).
struct STerrainLandingCircle {
    float x;
    float y;
    int radius;
};

// One member of a group order as the formation search reads it, in list
// order: none (no entity, or a building) gets (0, 0), a flyer a point
// scattered by its two draws (each 0..159), a ground member free tiles of its
// walkable layer.
struct STerrainGroupMember {
    enum E_KIND { E_KIND_NONE = 0, E_KIND_FLYER, E_KIND_GROUND };
    E_KIND kind;
    int scatterX;
    int scatterY;
    uint8_t walkableLayer;
    int halfSize;
};

// Why a grid was refused.
enum E_TERRAIN_GRID_ERROR {
    E_TERRAIN_GRID_OK = 0,
    E_TERRAIN_GRID_EMPTY,
    E_TERRAIN_GRID_TOO_MANY_TILES,
    E_TERRAIN_GRID_SIDE_TOO_LONG,
    E_TERRAIN_GRID_MISSING_DATA,
    E_TERRAIN_GRID_ERROR_COUNT
};

// Result codes of UpdateUnitPath.
enum E_DETOUR_RESULT {
    // No destination, or none reachable near it while the unit is close: the
    // route was cleared.
    E_DETOUR_ROUTE_CLEARED = 0,
    // No free cell near the destination while the unit is still far from it.
    E_DETOUR_NO_FREE_CELL = 1,
    // A free point was chosen but no way to it was found.
    E_DETOUR_NO_WAY = 2,
    // A detour was put in front of the route.
    E_DETOUR_SPLICED = 3
};

// The logical ground of the running level: square tiles of 200 world units
// with the heights of their corners, the level's tile flags, the per-tick
// count of ground entities per tile, the blocked-tile matrix and fine grid
// (in the path finder), and the fog of war. Every answer is deterministic:
// lockstep peers must compute the same grid.
//
// This is the grid's core: values in, values out. It knows no entity and no
// match; Terrain adds the operations that read them, so this library builds
// and links without the entity code.
//
// World points map to tiles by subtracting the minimum corner, multiplying
// by the single-precision constant 0.005 and truncating toward zero, so a
// point less than a tile below the minimum corner maps to tile 0. Tile (x, y)
// has the index x + (y << width shift). Lookups that the grid's users make
// with a point on or beyond the maximum edge are kept inside the tables.
class TerrainGrid {
public:
    enum { TILE_SIZE = 200, FINE_CELL_SIZE = 25, FINE_GRID_SIDE = 128, MAX_TILES = Pathfinder::MAX_CELLS };

    // The grid the level describes, checked before a grid is built; sides
    // are rounded down to powers of two and the fog's trees hold at most 256
    // tiles a side.
    static E_TERRAIN_GRID_ERROR CheckGridSize(int width, int height);
    // Why a grid of that error cannot be built ("" for none).
    static const char* GetGridErrorText(E_TERRAIN_GRID_ERROR error);
    // False, with a logged reason, for a grid that cannot be built from the
    // arguments; logs a warning for a side that is not a power of two.
    static bool Validate(short width, short height, const int* tileFlags, const float* cornerHeights,
                         const float* bounds);

    // width x height flags (row stride width), (width + 1) x (height + 1)
    // corner heights and six bounds (min x, y, z, max x, y, z); the arrays
    // stay the caller's. The sizes must have passed CheckGridSize.
    TerrainGrid(short width, short height, const int* tileFlags, const float* cornerHeights, const float* bounds);
    TerrainGrid(const TerrainGrid&) = delete;
    TerrainGrid& operator=(const TerrainGrid&) = delete;
    virtual ~TerrainGrid();

    int GetWidth() const { return 1 << m_widthShift; }
    int GetHeight() const { return 1 << m_heightShift; }
    int GetWidthShift() const { return m_widthShift; }
    int GetHeightShift() const { return m_heightShift; }
    const float* GetBounds() const { return m_bounds; }
    Pathfinder& GetPathfinder() { return *m_pathfinder; }
    const Pathfinder& GetPathfinder() const { return *m_pathfinder; }
    FogOfWar& GetFog() { return m_fog; }
    const FogOfWar& GetFog() const { return m_fog; }

    // The playable size in tiles from the level's terrain record; sets the
    // margins the playable-area clamp keeps to.
    void SetPlayableSize(int playableWidth, int playableHeight);
    int GetMarginX() const { return m_marginX; }
    int GetMarginY() const { return m_marginY; }

    // Geometry.
    void GetCoordFromPos(float x, float y, int& tx, int& ty) const;
    bool IsPointInMap(float x, float y) const;
    // The point taken into the map (IsPointInMap holds for it): a coordinate
    // beyond an edge moves onto it, a non-finite one onto the lower edge.
    quarn::core::vector2df ClampPointToMap(float x, float y) const;
    quarn::core::vector2di GetPointInVisibleMap(int tx, int ty) const;
    quarn::core::vector2df GetPointInVisibleMap(float x, float y) const;
    void GetEntityRect(quarn::core::vector3df& pos, int* rect, int halfWidth, int halfHeight) const;
    quarn::core::vector2df GetTileCentre(int tx, int ty) const;

    // Heights.
    float GetGroundUnitZ(float x, float y);
    const quarn::core::vector3df& GetLastNormal() const { return m_lastNormal; }
    float GetAirUnitZ(float x, float y) const;
    float heightFromCoord(int x, int y) const;
    void SetHeight(const quarn::core::vector3df& min, const quarn::core::vector3df& max, int mode, bool record);
    const std::vector<HeightCommand>& GetHeightLog() const { return m_heightLog; }
    bool IsTileFlat(int x, int y) const;

    // Tile queries.
    bool CheckTileEmptyFromCoord(int x, int y) const { return m_pathfinder->TerrainTileEmpty(x, y); }
    bool CheckTileEmptyFromPos(float x, float y) const;
    bool TerrainTileEmptyNoEntity(int x, int y) const;
    bool IsTerrainTileBuildable(int x, int y) const;
    uint8_t GetWalkableLayer(const quarn::core::vector3df& pos) const;
    bool CheckLine(int x0, int y0, int x1, int y1) const;
    bool CheckFineTileEmptyFromCoord(int x, int y) const { return m_pathfinder->MicroTileEmpty(x, y); }
    // The computer player's fixed-position placement asks it; any spot will do.
    bool CheckFreeSpot(const quarn::core::vector2df& pos, int size) const;

    // Occupancy, rebuilt every tick.
    void ResetEntityMatrix();
    void SetEntityInTile(int index);
    int GetOccupancy(int index) const;
    // The tile index of a point without clamping (an entity's stored tile).
    int GetTileIndexFromPos(float x, float y) const;

    // Blocking.
    void BurnTerrainUnderUnit(const quarn::core::vector3df& centre, int radius, bool block);
    void BurnRectangle(const quarn::core::vector3df& min, const quarn::core::vector3df& max, bool block);
    void BlockAllTiles();
    void SaveMatrix() { m_pathfinder->SaveTerrainMatrix(); }
    void RestoreMatrix() { m_pathfinder->RestoreTerrainMatrix(); }

    // Paths between world points; the route reads in travel order.
    bool FindPath(const quarn::core::vector2df& from, const quarn::core::vector2df& to, PathPoint* path, bool smart);
    E_PATH_STATUS GetLastPathStatus() const { return m_lastPathStatus; }
    int EstimateTripSteps(const quarn::core::vector2df& a, const quarn::core::vector2df& b);
    void DivideTripIntoSteps(const quarn::core::vector2df& a, const quarn::core::vector2df& b, int n,
                             std::vector<quarn::core::vector2df>& out);

    // Free-spot searches. Each walk is bounded by the square around its start
    // that covers the whole grid; a walk that finds nothing there logs it and
    // answers its start tile.
    quarn::core::vector2df GetClosestFreeSpot(const quarn::core::vector3df& p);
    // n x n free tiles near tile (tx, ty), the matrix being restored after.
    bool FindFreeSpotFromTile(int tx, int ty, int n, quarn::core::vector2df& out);
    void GetClosestPositionFromPoints(const quarn::core::vector2df& mover, const quarn::core::vector2df& target,
                                      quarn::core::vector2df& out) const;
    Melc& GetWalker() { return m_walker; }
    // One target point per member, in member order (see STerrainGroupMember):
    // ground members share a free tile three at most.
    void GetPositions(const std::vector<STerrainGroupMember>& members, const quarn::core::vector2df& target,
                      std::vector<quarn::core::vector2df>& out);

    // Fine grid around a unit (16 x 16 tiles, 8 x 8 cells a tile).
    int CreateFineMatrix(const quarn::core::vector3df& centre, int radius, int selfIndex,
                         const STerrainUnitSnapshot* units, int unitCount, const STerrainLandingCircle* circles,
                         int circleCount);
    E_DETOUR_RESULT UpdateUnitPath(PathPoint* path, const quarn::core::vector2df& unitPos);
    bool Micro_FindFreeSpot(quarn::core::vector2df& out, const quarn::core::vector2df& target);
    // origin x, origin y, far x, far y of the current fine grid.
    const float* GetFineWindow() const { return m_fineWindow; }
    void GetFineCell(float x, float y, int& cx, int& cy) const;
    quarn::core::vector2df GetFineCellCentre(int cx, int cy) const;

    // Fog of war (slot 0 only is kept).
    void UpdateEntitySight(int slot, int sightRadius, int oldIndex, int newIndex) {
        m_fog.MoveSight(slot, sightRadius, oldIndex, newIndex);
    }
    void UpdateAreaVisibility(int x, int y, int radius, int slot, bool reveal) {
        m_fog.UpdateArea(x, y, radius, slot, reveal);
    }
    void UpdateVisibility(int dtMs) { m_fog.Update(dtMs); }
    VisibilityInfo* visibilityTileFromIndex(int index, int slot) { return m_fog.TileFromIndex(index, slot); }
    VisibilityInfo* visibilityTileFromCoord(int x, int y, int slot) { return m_fog.TileFromCoord(x, y, slot); }
    uint8_t visibilityTileFromCoordNoTest(int x, int y, int slot) const { return m_fog.AlphaNoTest(x, y, slot); }
    void InitMinimapData(int size) { m_fog.InitMinimapData(size); }
    void LoadTierSystem(TierSystem* tree) { m_fog.LoadTierSystem(tree); }

    // The saved-game section. Reading trusts sizes only as far as this grid
    // holds them: a stream whose counts do not fit is refused.
    void Write(RTSStream& stream) const;
    bool Read(RTSStream& stream);

protected:
    // The tile column or row of a world coordinate, not clamped.
    int toTileX(float x) const;
    int toTileY(float y) const;

private:
    int tileIndex(int tx, int ty) const { return tx + (ty << m_widthShift); }
    bool inGrid(int tx, int ty) const { return tx >= 0 && ty >= 0 && tx < GetWidth() && ty < GetHeight(); }
    // The tile of a point, kept inside the grid.
    int clampedTileIndex(float x, float y) const;
    int cornerIndex(int x, int y) const { return x + y * (GetWidth() + 1); }
    void buildTile(int x, int y);
    void applyFlags(const int* tileFlags, int stride);
    void setTileBlock(int tx, int ty, bool block);
    // Walks the spiral from (sx, sy) until free(x, y); false when the grid is
    // exhausted.
    template <class F>
    bool walkSpiral(int sx, int sy, F free, int& outX, int& outY);
    // Appends the way points of a found route, straightened through boxes of
    // free cells.
    template <class F, class G>
    static void straightenRoute(const Pathfinder& finder, F isFree, G centreOf, PathPoint* out);
    bool lookAhead(PathPoint* path, const quarn::core::vector2df& unit, quarn::core::vector2df& chosen,
                   int& consumed) const;
    bool fineCellFree(const quarn::core::vector2df& p) const;
    void blockFineRect(long long x0, long long y0, long long x1, long long y1);
    void runSearch(int fromX, int fromY, int toX, int toY, bool smart);
    // The walkable layer of a tile as TerrainTileEmpty addresses it, 0 off the tables.
    uint8_t tileLayer(int x, int y) const;

    std::unique_ptr<Pathfinder> m_pathfinder;
    std::vector<HeightCommand> m_heightLog;
    int m_widthShift;
    int m_heightShift;
    float m_bounds[6];
    int m_marginX;
    int m_marginY;
    float m_fineWindow[4];
    std::vector<float> m_cornerHeights;
    std::vector<float> m_planes;
    std::vector<float> m_airHeight;
    std::vector<float> m_flatHeight;
    std::vector<uint8_t> m_unbuildable;
    std::vector<uint8_t> m_walkableLayer;
    std::vector<uint8_t> m_occupancy;
    quarn::core::vector3df m_lastNormal;
    std::vector<uint8_t> m_flat;
    FogOfWar m_fog;
    Melc m_walker;
    E_PATH_STATUS m_lastPathStatus;
};

RTSStream& operator<<(RTSStream& stream, const TerrainGrid& terrain);
RTSStream& operator>>(RTSStream& stream, TerrainGrid& terrain);
