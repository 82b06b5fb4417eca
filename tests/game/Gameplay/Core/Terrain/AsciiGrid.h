#pragma once

#include "Gameplay/Core/Terrain/Terrain.h"

#include <memory>
#include <string>
#include <vector>

namespace terraintest {

// A terrain built from rows of text, row 0 first: '#' a blocked tile, any
// other character a free one. The grid is centred on the world origin with
// flat ground at height 0; the path finder's border ring is blocked as usual.
struct AsciiGrid {
    std::vector<int> flags;
    std::vector<float> heights;
    float bounds[6];
    int width = 0;
    int height = 0;

    explicit AsciiGrid(const std::vector<std::string>& rows) {
        height = int(rows.size());
        width = int(rows[0].size());
        for (const std::string& row : rows)
            for (char c : row)
                flags.push_back(c == '#' ? 1 : 0);
        heights.assign(size_t((width + 1) * (height + 1)), 0.0f);
        const float halfW = float(width * 100), halfH = float(height * 100);
        const float b[6] = {-halfW, -halfH, 0.0f, halfW, halfH, 0.0f};
        std::copy(b, b + 6, bounds);
    }

    std::unique_ptr<Terrain> build() const {
        return std::unique_ptr<Terrain>(
            new Terrain(short(width), short(height), flags.data(), heights.data(), bounds));
    }
};

inline std::unique_ptr<Terrain> makeTerrain(const std::vector<std::string>& rows) { return AsciiGrid(rows).build(); }

// The world centre of tile (x, y) of a terrain.
inline quarn::core::vector2df centreOf(const Terrain& terrain, int x, int y) { return terrain.GetTileCentre(x, y); }

// The last route of the path finder drawn onto the map: '*' route cells,
// 'S' the search's start (the destination) and 'G' its goal (the traveller).
inline std::vector<std::string> drawRoute(const Pathfinder& finder, std::vector<std::string> rows) {
    const int n = finder.GetPathLength();
    for (int i = 0; i < n; ++i) {
        const SPathCell& c = finder.GetPathCell(i);
        rows[size_t(c.y)][size_t(c.x)] = i == 0 ? 'G' : (i == n - 1 ? 'S' : '*');
    }
    return rows;
}

} // namespace terraintest
