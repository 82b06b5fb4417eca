#pragma once

#include "writers/LevelFileWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvwriters {

// The sample levels' ground and the files that give it its look.
//
// The ground of a side x side terrain (render grid = logical grid, tiles of
// 200 units centred on the origin, every corner at height): each render tile
// has four vertices of its own and one record of two triangles. Blocked
// tiles (flag bit 0) are rock, drawn from mesh 2 with one texture; every
// seventh diagonal is sand over grass, drawn from mesh 2 blending two
// textures by the vertex colour (red weighs texture 0, green texture 1);
// the rest is grass, drawn from mesh 1. Chunks of 8 x 8 tiles with their
// boxes.
enum E_SAMPLE_GROUND_GROUP { GROUND_GRASS = 0, GROUND_ROCK = 1, GROUND_SAND = 2, GROUND_GROUP_COUNT };
extern const char* const SAMPLE_GROUND_TEXTURES[3]; // grass, sand, rock
extern const uint32_t SAMPLE_GROUND_COLOURS[3];     // 0xAARRGGBB of each texture
// The sand tiles' weights: grass in red, sand in green.
enum { SAND_GRASS_WEIGHT = 64, SAND_WEIGHT = 191, GROUND_CHUNK_SIDE = 8 };
// The placement grid's texture halves: free (left) and blocked (right).
extern const uint32_t PLACEMENT_FREE_COLOUR;
extern const uint32_t PLACEMENT_BLOCKED_COLOUR;

int SampleGroundGroupOf(int x, int y, const std::vector<signed char>& flags, int side);
STerrainBlock BuildSampleGround(int side, const std::vector<signed char>& flags, float height);

// "TerrainEffects.bdae" (effect 0 with the techniques "single" and, second,
// "blend4" over four textures; effect 1 with "diff_vtxcol_opaque"),
// "blinn.bdae" (one effect with "diff_vtxcol_opaque"), their GLSL files,
// the ground's textures and "build_grid_nopvrtc.tga".
std::vector<std::pair<std::string, std::vector<unsigned char>>> SampleGroundFiles();

} // namespace kvwriters
