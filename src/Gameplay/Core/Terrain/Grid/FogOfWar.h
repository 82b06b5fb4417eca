#pragma once

#include "Gameplay/Core/Terrain/Grid/TierSystem.h"
#include "Gameplay/Core/Terrain/Grid/VisibilityInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

class RTSStream;

// The terrain's fog of war: per-tile records for the local player's vision
// slot (0; other slots keep no layer), a dirty tree per layer listing the
// tiles whose record still fades, and the two minimap trees.
//
// Sight is applied when a viewer changes tile, never recomputed per tick:
// adding a viewer to a tile raises its state, removing one lowers it, and a
// tile whose last viewer left stays visible while it fades back to explored.
class FogOfWar {
public:
    enum { LAYER_COUNT = 1, MAX_MINIMAP_SIZE = TierSystem::SIDE };

    // Sides must be at most 256 tiles (the trees' square).
    FogOfWar(int width, int height);
    FogOfWar(const FogOfWar&) = delete;
    FogOfWar& operator=(const FogOfWar&) = delete;
    ~FogOfWar();

    // Moves a viewer's sight disc of radius tiles from one tile index to
    // another; a negative old index stands for tile 0. Only slot 0 counts.
    void MoveSight(int slot, int radius, int oldIndex, int newIndex);
    // Adds (reveal) or removes one viewer on a disc around tile (x, y).
    void UpdateArea(int x, int y, int radius, int slot, bool reveal);
    // Advances every dirty tile by dtMs and keeps the minimap trees current;
    // nothing happens until the minimap has been set up.
    void Update(int dtMs);

    // No test: the caller passes a tile of the grid and an existing layer.
    VisibilityInfo* TileFromIndex(int index, int slot);
    // Null outside the grid or for a slot without a layer.
    VisibilityInfo* TileFromCoord(int x, int y, int slot);
    const VisibilityInfo* TileFromCoord(int x, int y, int slot) const;
    uint8_t AlphaNoTest(int x, int y, int slot) const;
    // 0, 1 or 2 for a tile of the grid in slot 0; 0 outside it.
    int GetVisibility(int x, int y) const;
    int GetVisibilityFromIndex(int index) const;

    // The minimap: its side in cells (at most 256), the level's map size in
    // tiles and the widget's rectangle in pixels.
    void InitMinimapData(int size);
    void SetMinimapLayout(int mapWidth, int mapHeight, int rectWidth, int rectHeight);
    bool IsMinimapReady() const { return m_minimapReady; }
    int GetMinimapSize() const { return m_minimapSize; }
    const TierSystem& GetUnexploredTree() const { return *m_unexplored; }
    const TierSystem& GetFoggedTree() const { return *m_fogged; }
    const TierSystem& GetDirtyTree(int slot) const { return *m_dirty[size_t(slot)]; }
    void LoadTierSystem(TierSystem* tree) { m_cursor = tree; }

    // Layer count, shifts and minimap size are written by the terrain around
    // the layers; these write and read the rest of the fog's section.
    int GetLayerCount() const { return m_layerCount; }
    void WriteLayers(RTSStream& stream) const;
    // Reads into fresh layers and trees and installs them only when the
    // whole section came through.
    bool ReadLayers(RTSStream& stream, int layerCount, int minimapSize);
    // Takes the layers, trees and minimap size that other read; the minimap's
    // layout and readiness stay this fog's.
    void AdoptLayers(FogOfWar& other);

private:
    bool inGrid(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    void addViewer(int x, int y);
    void removeViewer(int x, int y);
    // Visits the disc of offsets -radius..radius - 1 around (cx, cy) that lie
    // in the grid, and the same offsets around (ox, oy), offset by offset.
    template <class F>
    void forDiscPair(int radius, int cx, int cy, int ox, int oy, F visit);
    void updateMinimapCell(int x, int y, const VisibilityInfo& record);

    int m_width;
    int m_height;
    int m_widthShift;
    int m_layerCount;
    std::vector<std::vector<VisibilityInfo>> m_layers;
    std::vector<std::unique_ptr<TierSystem>> m_dirty;
    int m_minimapSize;
    std::unique_ptr<TierSystem> m_unexplored;
    std::unique_ptr<TierSystem> m_fogged;
    TierSystem* m_cursor;
    bool m_minimapReady;
    int m_mapWidth;
    int m_mapHeight;
    int m_rectWidth;
    int m_rectHeight;
};
